// The per-node converters of the to-text direction and the pieces they share.
#pragma once

#include "Library/DevicePathTextLib.h"

// A converter gets a copy of the node followed by NODE_COPY_PADDING zero bytes, so a string read from
// the node's tail ends inside the copy; the walker calls it only for a node at least MinimumLength long.
inline constexpr UINTN NODE_COPY_PADDING = 4;

#define NODE_TO_TEXT(Name)                                                                                         \
  VOID Name(DEVICE_PATH_TEXT_BUFFER *Str, [[maybe_unused]] CONST VOID *Node, [[maybe_unused]] BOOLEAN DisplayOnly, \
            [[maybe_unused]] BOOLEAN AllowShortcuts)

using NODE_TO_TEXT_FUNCTION = VOID (*)(DEVICE_PATH_TEXT_BUFFER *Str, CONST VOID *Node, BOOLEAN DisplayOnly,
                                       BOOLEAN AllowShortcuts);

struct NODE_TO_TEXT_ROW {
  UINT8 Type;
  UINT8 SubType;
  UINT16 MinimumLength;
  NODE_TO_TEXT_FUNCTION Function;
};

UINTN NodeLength(CONST VOID *Node);

// A GUID field of a node copy; node copies are pool-aligned and GUID fields sit at 4-byte offsets.
inline CONST EFI_GUID *NodeGuidAt(CONST VOID *Node, UINTN Offset) {
  return reinterpret_cast<CONST EFI_GUID *>(static_cast<CONST UINT8 *>(Node) + Offset);
}
VOID CatHexBytes(DEVICE_PATH_TEXT_BUFFER *Str, CONST UINT8 *Bytes, UINTN Count);
VOID CatIPv4Address(DEVICE_PATH_TEXT_BUFFER *Str, CONST EFI_IPv4_ADDRESS *Address);
VOID CatIPv6Address(DEVICE_PATH_TEXT_BUFFER *Str, CONST EFI_IPv6_ADDRESS *Address);
VOID CatSasTopology(DEVICE_PATH_TEXT_BUFFER *Str, UINT16 Topology, BOOLEAN TrailingCommas);

NODE_TO_TEXT(GenericNodeToText);
NODE_TO_TEXT(PciToText);
NODE_TO_TEXT(PcCardToText);
NODE_TO_TEXT(MemoryMappedToText);
NODE_TO_TEXT(VendorToText);
NODE_TO_TEXT(ControllerToText);
NODE_TO_TEXT(BmcToText);
NODE_TO_TEXT(AcpiToText);
NODE_TO_TEXT(AcpiExToText);
NODE_TO_TEXT(AcpiAdrToText);
NODE_TO_TEXT(AtaToText);
NODE_TO_TEXT(ScsiToText);
NODE_TO_TEXT(FibreToText);
NODE_TO_TEXT(FibreExToText);
NODE_TO_TEXT(SasExToText);
NODE_TO_TEXT(NvmeToText);
NODE_TO_TEXT(UfsToText);
NODE_TO_TEXT(SdToText);
NODE_TO_TEXT(EmmcToText);
NODE_TO_TEXT(I1394ToText);
NODE_TO_TEXT(UsbToText);
NODE_TO_TEXT(UsbWwidToText);
NODE_TO_TEXT(UnitToText);
NODE_TO_TEXT(UsbClassToText);
NODE_TO_TEXT(SataToText);
NODE_TO_TEXT(I2oToText);
NODE_TO_TEXT(MacToText);
NODE_TO_TEXT(IPv4ToText);
NODE_TO_TEXT(IPv6ToText);
NODE_TO_TEXT(InfinibandToText);
NODE_TO_TEXT(UartToText);
NODE_TO_TEXT(IscsiToText);
NODE_TO_TEXT(VlanToText);
NODE_TO_TEXT(DnsToText);
NODE_TO_TEXT(UriToText);
NODE_TO_TEXT(BluetoothToText);
NODE_TO_TEXT(WiFiToText);
NODE_TO_TEXT(BluetoothLeToText);
NODE_TO_TEXT(HardDriveToText);
NODE_TO_TEXT(CdromToText);
NODE_TO_TEXT(MediaProtocolToText);
NODE_TO_TEXT(FilePathToText);
NODE_TO_TEXT(FvToText);
NODE_TO_TEXT(FvFileToText);
NODE_TO_TEXT(OffsetToText);
NODE_TO_TEXT(RamDiskToText);
NODE_TO_TEXT(BbsToText);
NODE_TO_TEXT(EndInstanceToText);
