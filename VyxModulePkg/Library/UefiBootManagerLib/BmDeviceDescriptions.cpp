/*
 * Builds a one-line text for a device out of what the device reports about itself. Each public
 * function takes a handle, looks for the protocol it needs, reads raw strings or identify data,
 * joins the fields with spaces and runs CollapseSpaces over the result. Null means that the handle
 * does not fit, a query failed or memory ran out, so a caller can go on to another source. Nothing
 * is remembered between calls, and a returned text belongs to the caller, who frees it.
 */
#include "BmDeviceDescriptions.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootManagerLib.h>
#include <Protocol/DiskInfo.h>
#include <Protocol/NvmExpressPassThru.h>
#include <Protocol/UsbIo.h>

#include "BmInternal.h"

namespace {

constexpr UINT16 EnglishUs = 0x0409;
constexpr UINTN IdentifySize = 512, InquirySize = 96;
// Byte offsets, while ATA numbers its identify fields in 16-bit words: the model at word 27 is
// byte 54, the serial number at word 10 is byte 20. The two lengths also serve the NVMe fields.
constexpr UINTN ModelAt = 54, ModelLength = 40, SerialAt = 20, SerialLength = 20;
constexpr UINTN VendorAt = 8, VendorLength = 8, ProductAt = 16, ProductLength = 16;
constexpr UINTN NvmeIdentifySize = 4096, NvmeModelAt = 24, NvmeSerialAt = 4, NvmeDescriptionSize = 202;
constexpr UINT8 NvmeIdentifyOpcode = 6;
constexpr UINT32 IdentifyController = 1;
constexpr UINT64 NvmeTimeout = 50000000;  // five seconds in 100 ns units

// A USB string in English, or an empty pool string when the device has none.
CHAR16 *UsbString(EFI_USB_IO_PROTOCOL *UsbIo, UINT8 Index) {
  CHAR16 *Text = nullptr;
  // Index 0 in a USB descriptor means that there is no such string, so nothing is requested for
  // it.
  if (Index != 0 && !EFI_ERROR(UsbIo->UsbGetStringDescriptor(UsbIo, EnglishUs, Index, &Text)) && Text != nullptr) {
    return Text;
  }
  // An empty string rather than null lets the caller join its parts without special cases, and
  // leaves null to mean just that the pool ran out.
  return static_cast<CHAR16 *>(PoolAllocZero(sizeof(CHAR16)));
}

// Characters from 8-bit data, optionally with the two bytes of each pair swapped (ATA strings), then a NUL.
void Widen(CHAR16 *Out, const UINT8 *Data, UINTN Length, bool Swapped) {
  // Out needs room for Length + 1 characters. With Swapped, Length must be even, because Index ^ 1
  // reads the other byte of the pair: 0 takes byte 1, 1 takes byte 0, 2 takes byte 3.
  for (UINTN Index = 0; Index < Length; ++Index) {
    Out[Index] = Data[Swapped ? Index ^ 1 : Index];
  }
  Out[Length] = 0;
}

}  // namespace

CHAR16 *UsbDescription(EFI_HANDLE Handle) {
  auto *UsbIo = static_cast<EFI_USB_IO_PROTOCOL *>(ProtocolOf(Handle, &gEfiUsbIoProtocolGuid));
  EFI_USB_DEVICE_DESCRIPTOR Device{};
  if (UsbIo == nullptr || EFI_ERROR(UsbIo->UsbGetDeviceDescriptor(UsbIo, &Device))) {
    return nullptr;
  }
  CHAR16 *Parts[] = {UsbString(UsbIo, Device.StrManufacturer), UsbString(UsbIo, Device.StrProduct),
                     UsbString(UsbIo, Device.StrSerialNumber)};
  CHAR16 *Description = nullptr;
  // Three empty strings give null instead of a text made of nothing but the joining spaces.
  if (Parts[0] != nullptr && Parts[1] != nullptr && Parts[2] != nullptr &&
      (Parts[0][0] != 0 || Parts[1][0] != 0 || Parts[2][0] != 0)) {
    // StrSize counts the NUL of each part, and those three places hold the two spaces and the
    // final NUL. For "A", "B" and "C" that is 12 bytes, or 6 characters, just what "A B C" takes.
    const UINTN Size = StrSize(Parts[0]) + StrSize(Parts[1]) + StrSize(Parts[2]);
    Description = static_cast<CHAR16 *>(PoolAllocZero(Size));
    ASSERT_NOT_NULL(Description);
    if (Description != nullptr) {
      StrCopyS(Description, Size / sizeof(CHAR16), Parts[0]);
      StrAppendS(Description, Size / sizeof(CHAR16), u" ");
      StrAppendS(Description, Size / sizeof(CHAR16), Parts[1]);
      StrAppendS(Description, Size / sizeof(CHAR16), u" ");
      StrAppendS(Description, Size / sizeof(CHAR16), Parts[2]);
      // An empty part has left a space at one end or two in a row.
      CollapseSpaces(Description, nullptr);
    }
  }
  // Runs on success and failure alike, since one part can be null while the others still hold pool
  // memory.
  for (CHAR16 *Part : Parts) {
    if (Part != nullptr) {
      PoolFree(Part);
    }
  }
  return Description;
}

CHAR16 *DiskInfoDescription(EFI_HANDLE Handle) {
  auto *DiskInfo = static_cast<EFI_DISK_INFO_PROTOCOL *>(ProtocolOf(Handle, &gEfiDiskInfoProtocolGuid));
  if (DiskInfo == nullptr) {
    return nullptr;
  }
  // AHCI and IDE disks both answer with ATA identify data, so one layout serves the two.
  if (GuidEquals(&DiskInfo->Interface, &gEfiDiskInfoAhciInterfaceGuid) ||
      GuidEquals(&DiskInfo->Interface, &gEfiDiskInfoIdeInterfaceGuid)) {
    UINT8 Identify[IdentifySize] = {};
    UINT32 Size = sizeof(Identify);
    if (EFI_ERROR(DiskInfo->Identify(DiskInfo, Identify, &Size))) {
      return nullptr;
    }
    auto *Text = static_cast<CHAR16 *>(PoolAllocZero((ModelLength + 1 + SerialLength + 1) * sizeof(CHAR16)));
    ASSERT_NOT_NULL(Text);
    if (Text != nullptr) {
      Widen(Text, Identify + ModelAt, ModelLength, true);
      // Replaces the NUL that Widen put after the model, which joins both fields into one string:
      // 40 characters, a space, 20 characters and the NUL make the 62 allocated.
      Text[ModelLength] = u' ';
      Widen(Text + ModelLength + 1, Identify + SerialAt, SerialLength, true);
      CollapseSpaces(Text, nullptr);
    }
    return Text;
  }
  if (GuidEquals(&DiskInfo->Interface, &gEfiDiskInfoScsiInterfaceGuid)) {
    UINT8 Inquiry[InquirySize] = {};
    UINT32 Size = sizeof(Inquiry);
    if (EFI_ERROR(DiskInfo->Inquiry(DiskInfo, Inquiry, &Size))) {
      return nullptr;
    }
    auto *Text = static_cast<CHAR16 *>(PoolAllocZero((VendorLength + 1 + ProductLength + 1) * sizeof(CHAR16)));
    ASSERT_NOT_NULL(Text);
    if (Text != nullptr) {
      // Inquiry text is stored in reading order, unlike the ATA strings, so the bytes are not
      // swapped.
      Widen(Text, Inquiry + VendorAt, VendorLength, false);
      Text[VendorLength] = u' ';
      Widen(Text + VendorLength + 1, Inquiry + ProductAt, ProductLength, false);
      CollapseSpaces(Text, nullptr);
    }
    return Text;
  }
  if (GuidEquals(&DiskInfo->Interface, &gEfiDiskInfoSdMmcInterfaceGuid)) {
    // SD and eMMC get a fixed name by the kind of device path node. The first messaging node
    // decides: if it is neither kind, the result is null and later nodes are not looked at.
    for (const EFI_DEVICE_PATH_PROTOCOL *Node = GetHandleDevicePath(Handle); Node != nullptr && !IsDevicePathEnd(Node);
         Node = DevicePathNextNode(Node)) {
      if (DevicePathType(Node) == MESSAGING_DEVICE_PATH) {
        const CHAR16 *Kind = DevicePathSubType(Node) == MSG_SD_DP     ? u"SD Device"
                             : DevicePathSubType(Node) == MSG_EMMC_DP ? u"eMMC Device"
                                                                      : nullptr;
        // A pool copy, because the caller frees what it gets and the literal cannot be freed.
        return Kind != nullptr ? static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Kind), Kind)) : nullptr;
      }
    }
  }
  return nullptr;
}

CHAR16 *NvmeDescription(EFI_HANDLE Handle) {
  EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Handle);
  EFI_DEVICE_PATH_PROTOCOL *Remaining = nullptr;
  EFI_HANDLE Controller =
      Path != nullptr ? LocatePathHandle(&gEfiNvmExpressPassThruProtocolGuid, Path, &Remaining) : nullptr;
  // Remaining is what follows the controller in the path. It has to be a namespace node of full
  // size, as its namespace number is read further down.
  if (Controller == nullptr || !IsNode(Remaining, MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP) ||
      DevicePathNodeSize(Remaining) < sizeof(NVME_NAMESPACE_DEVICE_PATH)) {
    return nullptr;
  }
  auto *PassThru =
      static_cast<EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL *>(ProtocolOf(Controller, &gEfiNvmExpressPassThruProtocolGuid));
  ASSERT_NOT_NULL(PassThru);
  auto *Data = static_cast<UINT8 *>(PoolAllocZero(NvmeIdentifySize));
  if (PassThru == nullptr || Data == nullptr) {
    if (Data != nullptr) {
      PoolFree(Data);
    }
    return nullptr;
  }
  EFI_NVM_EXPRESS_COMMAND Command{};
  Command.Cdw0 = NvmeIdentifyOpcode;
  Command.Nsid = 0;
  Command.Cdw10 = IdentifyController;
  // Tells the driver which optional command words are filled in; here that is Cdw10 alone.
  Command.Flags = CDW10_VALID;
  EFI_NVM_EXPRESS_COMPLETION Completion{};
  EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET Packet{
      NvmeTimeout, Data, UINT32(NvmeIdentifySize), nullptr, 0, NVME_ADMIN_QUEUE, &Command, &Completion};
  CHAR16 *Text = nullptr;
  if (!EFI_ERROR(PassThru->PassThru(PassThru, 0, &Packet, nullptr))) {
    Text = static_cast<CHAR16 *>(PoolAllocZero(NvmeDescriptionSize));
    ASSERT_NOT_NULL(Text);
  }
  if (Text != nullptr) {
    // The number follows the 4-byte node header. Nodes are packed without alignment, hence the
    // unaligned read.
    const UINT32 Namespace = UnalignedRead32(reinterpret_cast<UINT8 *>(Remaining) + END_DEVICE_PATH_LENGTH);
    Widen(Text, Data + NvmeModelAt, ModelLength, false);
    Text[ModelLength] = u' ';
    Widen(Text + ModelLength + 1, Data + NvmeSerialAt, SerialLength, false);
    const UINTN Used = ModelLength + 1 + SerialLength;
    // Starts on the NUL after the serial number. The size is in bytes: 61 characters take 122 of
    // the 202, which leaves 80 for the namespace number.
    UnicodeFormat(Text + Used, NvmeDescriptionSize - Used * sizeof(CHAR16), u" %d", Namespace);
    CollapseSpaces(Text, nullptr);
  }
  PoolFree(Data);
  return Text;
}
