// Descriptions of boot devices, from what each device tells about itself, or from its path.
#include "BmDeviceDescriptions.h"
#include "BmInternal.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/LoadFile.h>
#include <Protocol/SimpleFileSystem.h>

namespace {

// In bytes, so 36 characters. "HTTPv6 (MAC:001122334455 VLAN4094)" takes 34 and the terminator one
// more; a longer format needs a larger buffer.
constexpr UINTN NetworkTextSize = 72;
constexpr UINT16 FloppyHid = 0x0604;

CHAR16 *PoolText(const CHAR16 *Text) {
  return static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Text), Text));
}

// "PXEv4 (MAC:...)" and the like for a network boot.
CHAR16 *NetworkDescription(EFI_HANDLE Handle) {
  if (ProtocolOf(Handle, &gEfiLoadFileProtocolGuid) == nullptr) {
    return nullptr;
  }
  const EFI_DEVICE_PATH_PROTOCOL *Node = GetHandleDevicePath(Handle);
  if (Node == nullptr) {
    return nullptr;
  }
  // Stops at the first MAC address node, which marks a network device. The size check below keeps
  // the copy within the node.
  while (!IsDevicePathEnd(Node) && !IsNode(Node, MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP)) {
    Node = DevicePathNextNode(Node);
  }
  if (IsDevicePathEnd(Node) || DevicePathNodeSize(Node) < sizeof(MAC_ADDR_DEVICE_PATH)) {
    return nullptr;
  }
  UINT8 Mac[6];
  // The address follows the 4-byte node header, which is as long as an end node. Its field is 32
  // bytes wide, of which an Ethernet address uses the first six.
  CopyMem(Mac, reinterpret_cast<const UINT8 *>(Node) + END_DEVICE_PATH_LENGTH, sizeof(Mac));
  Node = DevicePathNextNode(Node);
  bool HasVlan = false;
  UINT16 Vlan = 0;
  // From here on optional nodes are stepped over in a fixed order: VLAN, Wi-Fi, IP, DNS, URI.
  // MAC/IPv6/DNS/URI gives "HTTPv6", while a MAC node with nothing after it gives "PXEv4".
  if (IsNode(Node, MESSAGING_DEVICE_PATH, MSG_VLAN_DP) && DevicePathNodeSize(Node) >= sizeof(VLAN_DEVICE_PATH)) {
    HasVlan = true;
    Vlan = UnalignedRead16(reinterpret_cast<const UINT8 *>(Node) + END_DEVICE_PATH_LENGTH);
    Node = DevicePathNextNode(Node);
  }
  if (IsNode(Node, MESSAGING_DEVICE_PATH, MSG_WIFI_DP)) {
    Node = DevicePathNextNode(Node);
  }
  UINTN Version = 4;
  if (IsNode(Node, MESSAGING_DEVICE_PATH, MSG_IPv4_DP) || IsNode(Node, MESSAGING_DEVICE_PATH, MSG_IPv6_DP)) {
    Version = DevicePathSubType(Node) == MSG_IPv6_DP ? 6 : 4;
    Node = DevicePathNextNode(Node);
  }
  if (IsNode(Node, MESSAGING_DEVICE_PATH, MSG_DNS_DP)) {
    Node = DevicePathNextNode(Node);
  }
  const CHAR16 *Kind = IsNode(Node, MESSAGING_DEVICE_PATH, MSG_URI_DP) ? u"HTTP" : u"PXE";
  auto *Text = static_cast<CHAR16 *>(PoolAlloc(NetworkTextSize));
  ASSERT_NOT_NULL(Text);
  if (Text == nullptr) {
    return nullptr;
  }
  if (HasVlan) {
    UnicodeFormat(Text, NetworkTextSize, u"%sv%d (MAC:%02x%02x%02x%02x%02x%02x VLAN%d)", Kind, Version, Mac[0], Mac[1],
                  Mac[2], Mac[3], Mac[4], Mac[5], Vlan);
  } else {
    UnicodeFormat(Text, NetworkTextSize, u"%sv%d (MAC:%02x%02x%02x%02x%02x%02x)", Kind, Version, Mac[0], Mac[1], Mac[2],
                  Mac[3], Mac[4], Mac[5]);
  }
  return Text;
}

// The name of the first file-path node behind a load-file handle.
CHAR16 *LoadFileDescription(EFI_HANDLE Handle) {
  const EFI_DEVICE_PATH_PROTOCOL *Node = GetHandleDevicePath(Handle);
  if (ProtocolOf(Handle, &gEfiLoadFileProtocolGuid) == nullptr || Node == nullptr) {
    return nullptr;
  }
  for (; !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    const UINTN Size = DevicePathNodeSize(Node);
    if (IsNode(Node, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP) && Size > END_DEVICE_PATH_LENGTH) {
      // The extra zeroed character ends the name even when the node's text has no terminator. When
      // the allocation fails, null sends GetBootDescription on to its next handler.
      auto *Name = static_cast<CHAR16 *>(PoolAllocZero(Size - END_DEVICE_PATH_LENGTH + sizeof(CHAR16)));
      if (Name != nullptr) {
        CopyMem(Name, reinterpret_cast<const UINT8 *>(Node) + END_DEVICE_PATH_LENGTH, Size - END_DEVICE_PATH_LENGTH);
      }
      return Name;
    }
  }
  return nullptr;
}

// False also covers a handle without block I/O; callers that must tell this from a fixed disk look
// at HasBlockIo.
bool IsRemovableBlock(EFI_HANDLE Handle, bool *HasBlockIo) {
  auto *BlockIo = static_cast<EFI_BLOCK_IO_PROTOCOL *>(ProtocolOf(Handle, &gEfiBlockIoProtocolGuid));
  *HasBlockIo = BlockIo != nullptr;
  return BlockIo != nullptr && BlockIo->Media->RemovableMedia;
}

// A class name from the handle's path; there always is one.
CHAR16 *GenericDescription(EFI_HANDLE Handle) {
  const EFI_DEVICE_PATH_PROTOCOL *Node = GetHandleDevicePath(Handle);
  ASSERT_NOT_NULL(Node);
  const CHAR16 *Text = nullptr;
  // The first node that settles on a text ends the walk, so nodes nearer the root take precedence.
  for (; Node != nullptr && !IsDevicePathEnd(Node) && Text == nullptr; Node = DevicePathNextNode(Node)) {
    const EFI_DEVICE_PATH_PROTOCOL *After = DevicePathNextNode(Node);
    // Logical unit nodes are passed over, so that Usb/Unit still counts as ending in its USB node.
    // With a partition node behind it, the USB node would not be the last and would give no text.
    while (IsNode(After, MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP)) {
      After = DevicePathNextNode(After);
    }
    bool HasBlockIo = false;
    // The hardware id starts at offset 4 and the upper half, at offset 6, is the product number:
    // PNP0604 is stored as 0x060441D0.
    if (IsNode(Node, ACPI_DEVICE_PATH, ACPI_DP) && DevicePathNodeSize(Node) >= sizeof(ACPI_HID_DEVICE_PATH) &&
        UnalignedRead16(reinterpret_cast<const UINT8 *>(Node) + 6) == FloppyHid) {
      Text = u"Floppy";
    } else if (DevicePathType(Node) == MESSAGING_DEVICE_PATH && IsDevicePathEnd(After)) {
      switch (DevicePathSubType(Node)) {
        case MSG_SCSI_DP:
          Text = u"SCSI Device";
          break;
        case MSG_USB_DP:
          Text = u"USB Device";
          break;
        case MSG_ATAPI_DP:
        case MSG_SATA_DP:
          Text = IsRemovableBlock(Handle, &HasBlockIo) ? u"DVD/CDROM" : u"Hard Drive";
          break;
        default:
          break;
      }
    } else if (IsNode(Node, HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP)) {
      const bool Removable = IsRemovableBlock(Handle, &HasBlockIo);
      Text = !HasBlockIo ? u"Misc Device" : Removable ? u"Removable Disk" : u"Hard Drive";
    }
  }
  // No node decided, as with an unlisted messaging type, so a file system on the handle makes the
  // last distinction.
  if (Text == nullptr) {
    Text = ProtocolOf(Handle, &gEfiSimpleFileSystemProtocolGuid) != nullptr ? u"Non-Block Boot Device" : u"Misc Device";
  }
  return PoolText(Text);
}

using DescriptionHandler = CHAR16 *(*)(EFI_HANDLE);
// Tried in this order until one returns a text. GenericDescription has to stay last, since it has
// a fallback for what the others decline and would hide handlers placed after it.
constexpr DescriptionHandler Handlers[] = {UsbDescription,      DiskInfoDescription, NetworkDescription,
                                           LoadFileDescription, NvmeDescription,     GenericDescription};

}  // namespace

// Works in place, which is possible because Out never gets ahead of In. "  A  B  " becomes "A B ":
// leading spaces go, while a run at the end still leaves one. Length receives the count without
// the terminator.
CHAR16 *EFIAPI CollapseSpaces(IN OUT CHAR16 *String, OUT UINTN *Length OPTIONAL) {
  UINTN Out = 0;
  UINTN In = 0;
  while (String[In] == u' ') {
    ++In;
  }
  for (; String[In] != 0; ++In) {
    // Of a run of spaces just the last is kept. Reading one character ahead stays within the
    // string, as the terminator is at worst that character.
    if (String[In] != u' ' || String[In + 1] != u' ') {
      String[Out++] = String[In];
    }
  }
  String[Out] = 0;
  if (Length != nullptr) {
    *Length = Out;
  }
  return String;
}

CHAR16 *EFIAPI GetBootDescription(IN EFI_HANDLE Handle) {
  for (DescriptionHandler Handler : Handlers) {
    CHAR16 *Found = Handler(Handle);
    if (Found == nullptr) {
      continue;
    }
    // StrSize already counts the terminator; "UEFI " adds 5 characters, 10 of these 12 bytes.
    const UINTN Size = StrSize(Found) + 12;
    auto *Description = static_cast<CHAR16 *>(PoolAlloc(Size));
    ASSERT_TEXT(Description != nullptr, "Temp != ((void *) 0)");
    if (Description != nullptr) {
      UnicodeFormat(Description, Size, u"UEFI %s", Found);
    }
    PoolFree(Found);
    // Once a handler has answered, a failed allocation returns null instead of trying the next
    // one, and AppendDevice then leaves the device out.
    return Description;
  }
  ASSERT_TEXT(false, "DefaultDescription != ((void *) 0)");
  return nullptr;
}
