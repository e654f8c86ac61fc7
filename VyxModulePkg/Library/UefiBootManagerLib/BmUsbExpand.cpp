// Short-form USB paths: a USB class or USB WWID node stands for every device that matches it, wherever it is.
#include "BmInternal.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Protocol/UsbIo.h>

namespace {

// Finds the USB devices a short-form node can stand for and expands the rest of the path behind
// them. Candidates are the handles with USB I/O whose own path begins with the nodes in front of
// the short node and whose descriptors match it. The path of such a device replaces everything up
// to and including the short node, and the joined path is expanded further. FullPath goes into the
// object that decides which of these expansions is returned.
constexpr UINT16 AnyId = 0xFFFF;
constexpr UINT8 AnyClass = 0xFF;
constexpr UINTN ClassNodeSize = 11, WwidSerialAt = 10;

// The wildcard works on the wanted side alone; a device reporting 0xFFFF gets no special
// treatment.
bool Wildcard16(UINT16 Wanted, UINT16 Found) {
  return Wanted == AnyId || Wanted == Found;
}
bool Wildcard8(UINT8 Wanted, UINT8 Found) {
  return Wanted == AnyClass || Wanted == Found;
}

bool MatchesClass(EFI_USB_IO_PROTOCOL *UsbIo, const UINT8 *Node) {
  EFI_USB_DEVICE_DESCRIPTOR Device{};
  EFI_USB_INTERFACE_DESCRIPTOR Interface{};
  // The node is read at byte offsets because its fields need not be aligned. The last one read is
  // the byte at 10, hence the minimum of 11 bytes.
  if (DevicePathNodeSize(Node) < ClassNodeSize || EFI_ERROR(UsbIo->UsbGetDeviceDescriptor(UsbIo, &Device)) ||
      EFI_ERROR(UsbIo->UsbGetInterfaceDescriptor(UsbIo, &Interface))) {
    return false;
  }
  // Device class 0 means the class is declared per interface, so all three values then come from
  // the interface descriptor. A stick with device class 0 and interface class 8 thus matches a
  // node asking for class 8.
  const bool FromDevice = Device.DeviceClass != 0;
  return Wildcard16(UnalignedRead16(Node + 4), Device.IdVendor) &&
         Wildcard16(UnalignedRead16(Node + 6), Device.IdProduct) &&
         Wildcard8(Node[8], FromDevice ? Device.DeviceClass : Interface.InterfaceClass) &&
         Wildcard8(Node[9], FromDevice ? Device.DeviceSubClass : Interface.InterfaceSubClass) &&
         Wildcard8(Node[10], FromDevice ? Device.DeviceProtocol : Interface.InterfaceProtocol);
}

// TRUE when the device's serial number, in one of its languages, ends with the node's serial number.
bool SerialEndsWith(EFI_USB_IO_PROTOCOL *UsbIo, UINT8 SerialIndex, const UINT8 *Wanted, UINTN WantedLength) {
  UINT16 *Languages = nullptr;
  UINT16 TableSize = 0;
  // String index 0 means the device has no serial number, so it fails to match a WWID node even if
  // the node's serial number is empty.
  if (SerialIndex == 0 || EFI_ERROR(UsbIo->UsbGetSupportedLanguages(UsbIo, &Languages, &TableSize)) ||
      Languages == nullptr) {
    return false;
  }
  bool Matches = false;
  // TableSize is in bytes, so 4 means two languages. A language whose string can't be read is
  // skipped, and the next one is tried.
  for (UINTN Index = 0; Index < TableSize / sizeof(UINT16) && !Matches; ++Index) {
    CHAR16 *Serial = nullptr;
    if (EFI_ERROR(UsbIo->UsbGetStringDescriptor(UsbIo, Languages[Index], SerialIndex, &Serial)) || Serial == nullptr) {
      continue;
    }
    const UINTN Length = StrLen(Serial);
    // The length test must come first, or the start of the tail would lie before the string. For
    // "5678" wanted and "12345678" found, the comparison starts at character 4.
    Matches = Length >= WantedLength &&
              CompareMem(Serial + Length - WantedLength, Wanted, WantedLength * sizeof(CHAR16)) == 0;
    PoolFree(Serial);
  }
  return Matches;
}

bool MatchesWwid(EFI_USB_IO_PROTOCOL *UsbIo, const UINT8 *Node) {
  const UINTN Size = DevicePathNodeSize(Node);
  EFI_USB_DEVICE_DESCRIPTOR Device{};
  EFI_USB_INTERFACE_DESCRIPTOR Interface{};
  if (Size < WwidSerialAt || EFI_ERROR(UsbIo->UsbGetDeviceDescriptor(UsbIo, &Device)) ||
      EFI_ERROR(UsbIo->UsbGetInterfaceDescriptor(UsbIo, &Interface)) || UnalignedRead16(Node + 6) != Device.IdVendor ||
      UnalignedRead16(Node + 8) != Device.IdProduct || UnalignedRead16(Node + 4) != Interface.InterfaceNumber) {
    return false;
  }
  // The serial number fills the rest of the node, with or without a terminator: an 18-byte node
  // holds four characters, or three if the last is zero.
  UINTN Length = (Size - WwidSerialAt) / sizeof(CHAR16);
  if (Length != 0 && UnalignedRead16(Node + WwidSerialAt + (Length - 1) * sizeof(CHAR16)) == 0) {
    --Length;
  }
  return SerialEndsWith(UsbIo, Device.StrSerialNumber, Node + WwidSerialAt, Length);
}

}  // namespace

bool IsUsbShortNode(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return IsNode(Node, MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP) || IsNode(Node, MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP);
}

const EFI_DEVICE_PATH_PROTOCOL *FindUsbShortNode(const EFI_DEVICE_PATH_PROTOCOL *FilePath) {
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = FilePath; !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    if (IsUsbShortNode(Node)) {
      return Node;
    }
  }
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *ExpandUsbShortForm(EFI_DEVICE_PATH_PROTOCOL *FilePath, const EFI_DEVICE_PATH_PROTOCOL *Short,
                                             EFI_DEVICE_PATH_PROTOCOL *FullPath) {
  // A path that starts with the short node names no host controller, so the USB hosts are
  // connected before devices are listed.
  if (Short == FilePath) {
    ConnectUsbHostsForShortPath(FilePath);
  }
  // Short must point into FilePath, as their distance is the length of the prefix. Behind a
  // 12-byte and a 6-byte node Prefix is 18, so a device path needs at least 22 bytes and the same
  // first 18. With Prefix 0 the comparison passes for any device.
  const UINTN Prefix = UINTN(reinterpret_cast<const UINT8 *>(Short) - reinterpret_cast<const UINT8 *>(FilePath));
  const auto *Node = reinterpret_cast<const UINT8 *>(Short);
  HandleList Devices(&gEfiUsbIoProtocolGuid);
  NextCandidate Next(FullPath);
  for (EFI_HANDLE Handle : Devices) {
    auto *UsbIo = static_cast<EFI_USB_IO_PROTOCOL *>(ProtocolOf(Handle, &gEfiUsbIoProtocolGuid));
    EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Handle);
    if (UsbIo == nullptr || Path == nullptr || GetDevicePathSize(Path) < Prefix + END_DEVICE_PATH_LENGTH ||
        CompareMem(Path, FilePath, Prefix) != 0) {
      continue;
    }
    const bool Matches =
        IsNode(Short, MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP) ? MatchesClass(UsbIo, Node) : MatchesWwid(UsbIo, Node);
    if (!Matches) {
      continue;
    }
    // Path already ends at the device, so the nodes after Short are appended, not Short itself.
    EFI_DEVICE_PATH_PROTOCOL *Joined = AppendDevicePath(Path, DevicePathNextNode(Short));
    EFI_DEVICE_PATH_PROTOCOL *Full = Joined != nullptr ? NextFullLoadOptionPath(Joined, nullptr) : nullptr;
    if (Joined != nullptr) {
      PoolFree(Joined);
    }
    // Offer is also called with NULL when joining or expanding gave nothing. The first offer it
    // accepts ends the walk.
    if (Next.Offer(Full)) {
      return Next.Result();
    }
  }
  return nullptr;
}
