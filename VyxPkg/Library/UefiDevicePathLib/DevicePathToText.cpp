// The to-text walker: the growing text buffer, the converter table and the generic node form.
#include "DevicePathToTextNodes.h"
#include "Library/BaseMemoryLib.h"
#include "Library/DebugLib.h"
#include "Library/DevicePathLib.h"
#include "Library/MemoryAllocationLib.h"
#include "Library/PrintLib.h"

// Appends one formatted piece and returns the start of the whole text, or NULL on failure. Failed
// is sticky: after one failed growth each later call returns at once, so converters can print
// without checking and the walker tests the flag once per node. Count is in characters without the
// NUL, while Capacity is in bytes.
CHAR16 *EFIAPI TextBufferCatPrint(DEVICE_PATH_TEXT_BUFFER *Str, CONST CHAR16 *Format, ...) {
  if (Str->Failed) {
    return NULL;
  }
  VA_LIST Args;
  VA_START(Args, Format);
  // Measuring consumes an argument list, so it runs on a copy and Args stays fresh for the real
  // print below.
  VA_LIST CountArgs;
  VA_COPY(CountArgs, Args);
  UINTN Length = UnicodeFormatLength(Format, CountArgs);
  VA_END(CountArgs);

  if (Str->Capacity < (Str->Count + Length + 1) * sizeof(CHAR16)) {
    // Grow by at least twice the piece, so that appending stays amortised.
    UINTN Capacity = (Str->Count + 2 * (Length + 1)) * sizeof(CHAR16);
    // Only Count characters are carried over, without the old NUL; the print below starts at that
    // position and writes a new terminator. With an empty buffer and a 4-character piece, 10 bytes
    // are needed and 20 are allocated, so a next piece of up to 5 characters fits without growing.
    CHAR16 *Grown = static_cast<CHAR16 *>(PoolRealloc(Str->Count * sizeof(CHAR16), Capacity, Str->Str));
    ASSERT_TEXT(Grown != NULL, "Str->Str != ((void *) 0)");
    if (Grown == NULL) {
      // Str->Str still holds the old buffer, which FormatDevicePathText frees once it sees the
      // failure.
      Str->Failed = TRUE;
      VA_END(Args);
      return NULL;
    }
    Str->Str = Grown;
    Str->Capacity = Capacity;
  }
  // The size passed is the space left in bytes, not the whole capacity, because printing starts at
  // the end of the existing text.
  UnicodeFormatVa(Str->Str + Str->Count, Str->Capacity - Str->Count * sizeof(CHAR16), Format, Args);
  VA_END(Args);
  Str->Count += Length;
  return Str->Str;
}

UINTN NodeLength(CONST VOID *Node) {
  return DevicePathNodeSize(static_cast<CONST EFI_DEVICE_PATH_PROTOCOL *>(Node));
}

// Two digits per byte and no separator, so bytes 0x01, 0x20 become "0120". The zero padding keeps
// each byte a fixed pair of digits that can be split again.
VOID CatHexBytes(DEVICE_PATH_TEXT_BUFFER *Str, CONST UINT8 *Bytes, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    TextBufferCatPrint(Str, u"%02x", static_cast<UINT32>(Bytes[Index]));
  }
}

// Fallback for nodes with no table row and for nodes too short for their row. It reads only the
// header and then dumps the remaining bytes: a messaging node of sub-type 200 with data bytes
// 0x01, 0x02 becomes "Msg(200,0102)".
NODE_TO_TEXT(GenericNodeToText) {
  CONST auto *Header = static_cast<CONST EFI_DEVICE_PATH_PROTOCOL *>(Node);
  static constexpr CONST CHAR16 *TypeNames[] = {u"HardwarePath", u"AcpiPath", u"Msg", u"MediaPath", u"BbsPath"};
  // The names are indexed by Type - 1, so their order must follow the type values from hardware to
  // BBS. Any other type takes the "Path" form, which spells out the type number as well.
  if (Header->Type >= HARDWARE_DEVICE_PATH && Header->Type <= BBS_DEVICE_PATH) {
    TextBufferCatPrint(Str, u"%s(%d", TypeNames[Header->Type - 1], static_cast<UINT32>(Header->SubType));
  } else {
    TextBufferCatPrint(Str, u"Path(%d,%d", static_cast<UINT32>(Header->Type), static_cast<UINT32>(Header->SubType));
  }
  UINTN Length = NodeLength(Node);
  // A node that is only a header has no data, so its text closes without a comma, as in
  // "Msg(200)".
  if (Length > sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
    TextBufferCatPrint(Str, u",");
    CatHexBytes(Str, static_cast<CONST UINT8 *>(Node) + sizeof(EFI_DEVICE_PATH_PROTOCOL),
                Length - sizeof(EFI_DEVICE_PATH_PROTOCOL));
  }
  TextBufferCatPrint(Str, u")");
}

namespace {

// Maps type and sub-type to a converter and the shortest node it may be given. For layouts with a
// variable tail the minimum covers just the fixed part, and the IPv4 and IPv6 rows stop before
// GatewayIpAddress and PrefixLength, so their converters can receive nodes without those fields.
// The end of the entire path has no row because the walker stops on it.
constexpr NODE_TO_TEXT_ROW NodeToTextTable[] = {
    {HARDWARE_DEVICE_PATH, HW_PCI_DP, sizeof(PCI_DEVICE_PATH), PciToText},
    {HARDWARE_DEVICE_PATH, HW_PCCARD_DP, sizeof(PCCARD_DEVICE_PATH), PcCardToText},
    {HARDWARE_DEVICE_PATH, HW_MEMMAP_DP, sizeof(MEMMAP_DEVICE_PATH), MemoryMappedToText},
    {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, sizeof(VENDOR_DEVICE_PATH), VendorToText},
    {HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, sizeof(CONTROLLER_DEVICE_PATH), ControllerToText},
    {HARDWARE_DEVICE_PATH, HW_BMC_DP, sizeof(BMC_DEVICE_PATH), BmcToText},
    {ACPI_DEVICE_PATH, ACPI_DP, sizeof(ACPI_HID_DEVICE_PATH), AcpiToText},
    {ACPI_DEVICE_PATH, ACPI_EXTENDED_DP, sizeof(ACPI_EXTENDED_HID_DEVICE_PATH), AcpiExToText},
    {ACPI_DEVICE_PATH, ACPI_ADR_DP, sizeof(ACPI_ADR_DEVICE_PATH), AcpiAdrToText},
    {MESSAGING_DEVICE_PATH, MSG_ATAPI_DP, sizeof(ATAPI_DEVICE_PATH), AtaToText},
    {MESSAGING_DEVICE_PATH, MSG_SCSI_DP, sizeof(SCSI_DEVICE_PATH), ScsiToText},
    {MESSAGING_DEVICE_PATH, MSG_FIBRECHANNEL_DP, sizeof(FIBRECHANNEL_DEVICE_PATH), FibreToText},
    {MESSAGING_DEVICE_PATH, MSG_FIBRECHANNELEX_DP, sizeof(FIBRECHANNELEX_DEVICE_PATH), FibreExToText},
    {MESSAGING_DEVICE_PATH, MSG_SASEX_DP, sizeof(SASEX_DEVICE_PATH), SasExToText},
    {MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP, sizeof(NVME_NAMESPACE_DEVICE_PATH), NvmeToText},
    {MESSAGING_DEVICE_PATH, MSG_UFS_DP, sizeof(UFS_DEVICE_PATH), UfsToText},
    {MESSAGING_DEVICE_PATH, MSG_SD_DP, sizeof(SD_DEVICE_PATH), SdToText},
    {MESSAGING_DEVICE_PATH, MSG_EMMC_DP, sizeof(EMMC_DEVICE_PATH), EmmcToText},
    {MESSAGING_DEVICE_PATH, MSG_1394_DP, sizeof(F1394_DEVICE_PATH), I1394ToText},
    {MESSAGING_DEVICE_PATH, MSG_USB_DP, sizeof(USB_DEVICE_PATH), UsbToText},
    {MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP, sizeof(USB_WWID_DEVICE_PATH), UsbWwidToText},
    {MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP, sizeof(DEVICE_LOGICAL_UNIT_DEVICE_PATH), UnitToText},
    {MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, sizeof(USB_CLASS_DEVICE_PATH), UsbClassToText},
    {MESSAGING_DEVICE_PATH, MSG_SATA_DP, sizeof(SATA_DEVICE_PATH), SataToText},
    {MESSAGING_DEVICE_PATH, MSG_I2O_DP, sizeof(I2O_DEVICE_PATH), I2oToText},
    {MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, sizeof(MAC_ADDR_DEVICE_PATH), MacToText},
    {MESSAGING_DEVICE_PATH, MSG_IPv4_DP, OFFSET_OF(IPv4_DEVICE_PATH, GatewayIpAddress), IPv4ToText},
    {MESSAGING_DEVICE_PATH, MSG_IPv6_DP, OFFSET_OF(IPv6_DEVICE_PATH, PrefixLength), IPv6ToText},
    {MESSAGING_DEVICE_PATH, MSG_INFINIBAND_DP, sizeof(INFINIBAND_DEVICE_PATH), InfinibandToText},
    {MESSAGING_DEVICE_PATH, MSG_UART_DP, sizeof(UART_DEVICE_PATH), UartToText},
    {MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, sizeof(VENDOR_DEVICE_PATH), VendorToText},
    {MESSAGING_DEVICE_PATH, MSG_ISCSI_DP, sizeof(ISCSI_DEVICE_PATH), IscsiToText},
    {MESSAGING_DEVICE_PATH, MSG_VLAN_DP, sizeof(VLAN_DEVICE_PATH), VlanToText},
    {MESSAGING_DEVICE_PATH, MSG_DNS_DP, sizeof(DNS_DEVICE_PATH), DnsToText},
    {MESSAGING_DEVICE_PATH, MSG_URI_DP, sizeof(URI_DEVICE_PATH), UriToText},
    {MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_DP, sizeof(BLUETOOTH_DEVICE_PATH), BluetoothToText},
    {MESSAGING_DEVICE_PATH, MSG_WIFI_DP, sizeof(WIFI_DEVICE_PATH), WiFiToText},
    {MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_LE_DP, sizeof(BLUETOOTH_LE_DEVICE_PATH), BluetoothLeToText},
    {MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, sizeof(HARDDRIVE_DEVICE_PATH), HardDriveToText},
    {MEDIA_DEVICE_PATH, MEDIA_CDROM_DP, sizeof(CDROM_DEVICE_PATH), CdromToText},
    {MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, sizeof(VENDOR_DEVICE_PATH), VendorToText},
    {MEDIA_DEVICE_PATH, MEDIA_PROTOCOL_DP, sizeof(MEDIA_PROTOCOL_DEVICE_PATH), MediaProtocolToText},
    {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, SIZE_OF_FILEPATH_DEVICE_PATH, FilePathToText},
    {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, sizeof(MEDIA_FW_VOL_DEVICE_PATH), FvToText},
    {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH), FvFileToText},
    {MEDIA_DEVICE_PATH, MEDIA_RELATIVE_OFFSET_RANGE_DP, sizeof(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH), OffsetToText},
    {MEDIA_DEVICE_PATH, MEDIA_RAM_DISK_DP, sizeof(MEDIA_RAM_DISK_DEVICE_PATH), RamDiskToText},
    {BBS_DEVICE_PATH, BBS_BBS_DP, sizeof(BBS_BBS_DEVICE_PATH), BbsToText},
    {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, sizeof(EFI_DEVICE_PATH_PROTOCOL), EndInstanceToText},
};
// Adding or removing a row means changing this count too.
static_assert(sizeof(NodeToTextTable) / sizeof(NodeToTextTable[0]) == 49);

// A node shorter than its type's layout cannot be read field by field: it gets the generic form,
// which shows its bytes as they are.
NODE_TO_TEXT_FUNCTION FindNodeToText(CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  for (CONST NODE_TO_TEXT_ROW &Row : NodeToTextTable) {
    if (Row.Type == Node->Type && Row.SubType == Node->SubType) {
      // The first matching row decides; a node that is too short does not go on to later rows.
      return DevicePathNodeSize(Node) >= Row.MinimumLength ? Row.Function : GenericNodeToText;
    }
  }
  return GenericNodeToText;
}

// Adds one node's text, with the separator before it, and returns FALSE once memory has run out.
// The caller still owns the partial text in that case.
BOOLEAN AppendNodeText(DEVICE_PATH_TEXT_BUFFER *Str, CONST EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                       BOOLEAN AllowShortcuts) {
  BOOLEAN EndsInstance = Node->Type == END_DEVICE_PATH_TYPE && Node->SubType == END_INSTANCE_DEVICE_PATH_SUBTYPE;
  // No slash goes at the very start, before an instance end, or after text that already ends in a
  // comma. The Count test must come first, since Str->Str is NULL while nothing has been printed.
  if (Str->Count > 0 && !EndsInstance && Str->Str[Str->Count - 1] != u',') {
    TextBufferCatPrint(Str, u"/");
  }
  UINTN Length = DevicePathNodeSize(Node);
  // The allocation is zeroed and only Length bytes are copied over it, which leaves the padding as
  // zeros behind the node.
  VOID *Copy = PoolAllocZero(Length + NODE_COPY_PADDING);
  ASSERT_NOT_NULL(Copy);
  if (Copy == NULL) {
    return FALSE;
  }
  CopyMem(Copy, Node, Length);
  FindNodeToText(Node)(Str, Copy, DisplayOnly, AllowShortcuts);
  PoolFree(Copy);
  // Converters return nothing, so a failure inside one shows only in this flag.
  return !Str->Failed;
}

}  // namespace

// Returns pool memory that the caller must free, or NULL when the path is NULL or malformed or
// memory runs out. A partial text is never returned.
CHAR16 *EFIAPI FormatDevicePathText(CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN DisplayOnly,
                                    BOOLEAN AllowShortcuts) {
  // The check comes before the walk because the loop trusts every node length to lead on to a
  // final end node.
  if (DevicePath == NULL || !IsDevicePathWellFormed(DevicePath, 0)) {
    return NULL;
  }
  DEVICE_PATH_TEXT_BUFFER Str = {};
  // Only the end of the entire path stops the loop. Instance ends are converted like other nodes,
  // so a path with several instances becomes one string.
  for (CONST EFI_DEVICE_PATH_PROTOCOL *Node = DevicePath; !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    if (!AppendNodeText(&Str, Node, DisplayOnly, AllowShortcuts)) {
      if (Str.Str != NULL) {
        PoolFree(Str.Str);
      }
      return NULL;
    }
  }
  // A path holding nothing but its end node prints nothing. It yields an allocated empty string,
  // so that NULL keeps meaning failure.
  if (Str.Str == NULL) {
    return static_cast<CHAR16 *>(PoolAllocZero(sizeof(CHAR16)));
  }
  return Str.Str;
}
