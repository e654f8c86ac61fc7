// The node table of consistent names: what each kind of device-path node adds to a name's serial text and
// media kind. Node fields are read through the packed node layouts, after the node's length was checked.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/UsbIo.h>

#include "ConsistMapping.h"

namespace {

// AppendVendor reads a vendor node that carries this GUID through the longer SAS_DEVICE_PATH
// layout.
constinit EFI_GUID gSasDevicePathGuid = {
    0xd487ddb4, 0x008b, 0x11d9, {0xaf, 0xdc, 0x00, 0x10, 0x83, 0xff, 0xca, 0x4d}};

// The whole identifier, 0x060441D0 with its PNP vendor half, is compared, unlike the hardware test
// in ConsistMapping.cpp, which looks at the product half alone.
constexpr UINT32 kFloppyControllerHid = EISA_PNP_ID(0x0604);
// Sized for the longest field passed to AppendHexBytes, the 32-byte MAC address field; IPv6
// addresses and InfiniBand GIDs need 16.
constexpr UINTN kMaximumHexBytes = 32;

// Checks nothing itself. It relies on ConsistMappingSerialiser having compared the node's length
// with the row's MinimumLength, so a serialiser may read only the fields which that length covers.
template <typename NodeLayout>
const NodeLayout &As(CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  return *reinterpret_cast<const NodeLayout *>(Node);
}

// Each value by the number rule, in order; the first failure stops.
template <typename... Values>
EFI_STATUS AppendNumbers(CONSIST_NAME_STATE *State, Values... Each) {
  // The comma fold runs left to right, and each successful append flips between letters and
  // digits. Starting with letters, the values 1, 2, 3 give b2d. After a failure the remaining
  // values are passed over and the first error is returned.
  EFI_STATUS Status = EFI_SUCCESS;
  ((Status = EFI_ERROR(Status) ? Status : ConsistAppendNumber(State, UINT64(Each))), ...);
  return Status;
}

// Count bytes as "%02x" each, by the hex-text rule.
EFI_STATUS AppendHexBytes(CONSIST_NAME_STATE *State, CONST UINT8 *Bytes, UINTN Count) {
  ASSERT(Count <= kMaximumHexBytes);
  CHAR16 Text[2 * kMaximumHexBytes + 1] = {};
  for (UINTN Index = 0; Index < Count; ++Index) {
    // Each round writes two digits and a NUL, and the next round overwrites that NUL. With 32
    // bytes the last NUL lands on index 64, the final element of Text.
    UnicodeFormat(&Text[2 * Index], 3 * sizeof(CHAR16), u"%02x", Bytes[Index]);
  }
  // The bytes are spelt as one text, so they share one mode and flip it once, however many there
  // are. In letter mode the bytes 0x0a 0x1f become 0a1f and then akbp.
  return ConsistAppendHexText(State, Text);
}

// One value formatted as hexadecimal text ("%lx" or "%g"), by the hex-text rule.
template <typename Value>
EFI_STATUS AppendFormattedHex(CONSIST_NAME_STATE *State, CONST CHAR16 *Format, Value Formatted) {
  // The longest text is a GUID, 36 characters and the NUL. Its hyphens are dropped later by
  // ConsistAppendHexText. Format must fit the argument's type: a 64-bit value for %lx, a GUID
  // pointer for %g.
  CHAR16 Text[40] = {};
  UnicodeFormat(Text, sizeof(Text), Format, Formatted);
  return ConsistAppendHexText(State, Text);
}

// Serves the PCI and iSCSI rows and every kind that has no row. It leaves the letter/digit mode
// alone, so such nodes do not disturb the alternation.
EFI_STATUS AppendNothing(CONST EFI_DEVICE_PATH_PROTOCOL *, CONSIST_NAME_STATE *, CONST EFI_DEVICE_PATH_PROTOCOL *) {
  return EFI_SUCCESS;
}

EFI_STATUS AppendAcpi(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                      CONST EFI_DEVICE_PATH_PROTOCOL *) {
  const ACPI_HID_DEVICE_PATH &Acpi = As<ACPI_HID_DEVICE_PATH>(Node);
  // Other ACPI nodes, such as a PCI root bridge, add no text; the hardware index already stands
  // for them.
  if (Acpi.HID != kFloppyControllerHid) {
    return EFI_SUCCESS;
  }
  State->MediaType = ConsistMediaFloppy;
  return AppendNumbers(State, Acpi.UID);
}

EFI_STATUS AppendAtapi(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                       CONST EFI_DEVICE_PATH_PROTOCOL *) {
  const ATAPI_DEVICE_PATH &Atapi = As<ATAPI_DEVICE_PATH>(Node);
  // Channel and drive are folded into one number from 0 to 3, so the node flips the mode once. The
  // slave on the secondary channel is 1 * 2 + 1 = 3, spelt d or 3.
  return AppendNumbers(State, UINT64(Atapi.PrimarySecondary) * 2 + Atapi.SlaveMaster);
}

EFI_STATUS AppendScsi(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                      CONST EFI_DEVICE_PATH_PROTOCOL *) {
  const SCSI_DEVICE_PATH &Scsi = As<SCSI_DEVICE_PATH>(Node);
  // Target and LUN are two values and always come out in opposite modes: target 3, LUN 0 gives d0
  // or 3a.
  return AppendNumbers(State, Scsi.Pun, Scsi.Lun);
}

EFI_STATUS AppendFibreChannel(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                              CONST EFI_DEVICE_PATH_PROTOCOL *) {
  const FIBRECHANNEL_DEVICE_PATH &Fibre = As<FIBRECHANNEL_DEVICE_PATH>(Node);
  // The 64-bit WWN goes in as one number, not as hexadecimal text, so in letter mode it is spelt
  // in base 25.
  return AppendNumbers(State, Fibre.WWN, Fibre.Lun);
}

EFI_STATUS Append1394(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                      CONST EFI_DEVICE_PATH_PROTOCOL *) {
  // %lx writes no leading zeros, so the length of the text varies with the value: 0x1f becomes 1f,
  // which is bp in letters.
  return AppendFormattedHex(State, u"%lx", UINT64(As<F1394_DEVICE_PATH>(Node).Guid));
}

// A mass-storage interface tells the media of a device whose path said nothing of it yet.
EFI_STATUS AppendUsbMediaKind(CONSIST_NAME_STATE *State, CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  // LocateDevicePath advances the pointer it is given to the unmatched rest of the path and does
  // not write to the nodes, so casting away const on this local copy is enough.
  auto *Walker = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(DevicePath);
  EFI_HANDLE Handle = nullptr;
  EFI_STATUS Status = gBS->LocateDevicePath(&gEfiUsbIoProtocolGuid, &Walker, &Handle);
  // A path with no USB I/O handle along it is an error, not merely an unknown medium: it ends the
  // serialising and the device gets no consistent name.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_USB_IO_PROTOCOL *UsbIo = nullptr;
  // GET_PROTOCOL access needs no matching CloseProtocol.
  Status = gBS->OpenProtocol(Handle, &gEfiUsbIoProtocolGuid, reinterpret_cast<VOID **>(&UsbIo), gImageHandle, nullptr,
                             EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_USB_INTERFACE_DESCRIPTOR Interface = {};
  Status = UsbIo->UsbGetInterfaceDescriptor(UsbIo, &Interface);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The check for an unspecified medium keeps a kind that an earlier node set. An interface of
  // another class is no error and leaves the kind open.
  if (Interface.InterfaceClass == USB_MASS_STORE_CLASS && State->MediaType == ConsistMediaUnspecified) {
    switch (Interface.InterfaceSubClass) {
      case USB_MASS_STORE_8020I:
        State->MediaType = ConsistMediaCdRom;
        break;
      case USB_MASS_STORE_UFI:
      case USB_MASS_STORE_8070I:
        State->MediaType = ConsistMediaFloppy;
        break;
      case USB_MASS_STORE_SCSI:
        State->MediaType = ConsistMediaHardDisk;
        break;
      // An unlisted subclass leaves the medium unspecified, so the prefix stays F unless a later
      // hard-drive or CD-ROM node sets it.
      default:
        break;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS AppendUsb(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                     CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  const USB_DEVICE_PATH &Usb = As<USB_DEVICE_PATH>(Node);
  // Port and interface go in before the media lookup: port 1, interface 0 gives b0 when letters
  // are next. Behind a hub each USB node adds its own pair.
  const EFI_STATUS Status = AppendNumbers(State, Usb.ParentPortNumber, Usb.InterfaceNumber);
  return EFI_ERROR(Status) ? Status : AppendUsbMediaKind(State, DevicePath);
}

EFI_STATUS AppendI2o(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                     CONST EFI_DEVICE_PATH_PROTOCOL *) {
  return AppendNumbers(State, As<I2O_DEVICE_PATH>(Node).Tid);
}

// An Ethernet or IEEE 802.3 address has 6 bytes; other interface types fill the whole field.
EFI_STATUS AppendMacAddress(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                            CONST EFI_DEVICE_PATH_PROTOCOL *) {
  const MAC_ADDR_DEVICE_PATH &Mac = As<MAC_ADDR_DEVICE_PATH>(Node);
  // IfType decides how much of the fixed-size address field enters the name: 6 bytes make 12
  // hexadecimal digits, the whole field 64.
  const UINTN Count = Mac.IfType == 0 || Mac.IfType == 1 ? 6 : sizeof(Mac.MacAddress.Addr);
  return AppendHexBytes(State, Mac.MacAddress.Addr, Count);
}

EFI_STATUS AppendIpv4(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                      CONST EFI_DEVICE_PATH_PROTOCOL *) {
  const IPv4_DEVICE_PATH &Ip = As<IPv4_DEVICE_PATH>(Node);
  EFI_STATUS Status = AppendHexBytes(State, Ip.LocalIpAddress.Addr, sizeof(Ip.LocalIpAddress.Addr));
  Status = EFI_ERROR(Status) ? Status : AppendNumbers(State, Ip.LocalPort);
  Status = EFI_ERROR(Status) ? Status : AppendHexBytes(State, Ip.RemoteIpAddress.Addr, sizeof(Ip.RemoteIpAddress.Addr));
  return EFI_ERROR(Status) ? Status : AppendNumbers(State, Ip.RemotePort);
}

// Alternates like the IPv4 serialiser, but each address gives 32 hexadecimal digits. Protocol and
// the fields after it are not read, and the table row therefore accepts nodes that end before
// them.
EFI_STATUS AppendIpv6(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                      CONST EFI_DEVICE_PATH_PROTOCOL *) {
  const IPv6_DEVICE_PATH &Ip = As<IPv6_DEVICE_PATH>(Node);
  EFI_STATUS Status = AppendHexBytes(State, Ip.LocalIpAddress.Addr, sizeof(Ip.LocalIpAddress.Addr));
  Status = EFI_ERROR(Status) ? Status : AppendNumbers(State, Ip.LocalPort);
  Status = EFI_ERROR(Status) ? Status : AppendHexBytes(State, Ip.RemoteIpAddress.Addr, sizeof(Ip.RemoteIpAddress.Addr));
  return EFI_ERROR(Status) ? Status : AppendNumbers(State, Ip.RemotePort);
}

EFI_STATUS AppendInfiniBand(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                            CONST EFI_DEVICE_PATH_PROTOCOL *) {
  const INFINIBAND_DEVICE_PATH &Ib = As<INFINIBAND_DEVICE_PATH>(Node);
  const EFI_STATUS Status = AppendHexBytes(State, Ib.PortGid, sizeof(Ib.PortGid));
  // The GID counts as one append and the three identifiers as three more, so the mode after this
  // node is the one it began with.
  return EFI_ERROR(Status) ? Status : AppendNumbers(State, Ib.ServiceId, Ib.TargetPortId, Ib.DeviceId);
}

EFI_STATUS AppendUart(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                      CONST EFI_DEVICE_PATH_PROTOCOL *) {
  const UART_DEVICE_PATH &Uart = As<UART_DEVICE_PATH>(Node);
  // When letters are next, 115200 baud, 8 data bits, parity 1 and stop bits 1 give hjia8b1, since
  // 115200 in base 25 has the digits 7, 9, 8, 0.
  return AppendNumbers(State, Uart.BaudRate, Uart.DataBits, Uart.Parity, Uart.StopBits);
}

// The vendor's GUID, and for a SAS device its address and position.
EFI_STATUS AppendVendor(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                        CONST EFI_DEVICE_PATH_PROTOCOL *) {
  const VENDOR_DEVICE_PATH &Vendor = As<VENDOR_DEVICE_PATH>(Node);
  // A local copy, because the node's fields are packed and may be unaligned, while %g and the
  // comparison below take a pointer to the GUID.
  EFI_GUID Guid = Vendor.Guid;
  EFI_STATUS Status = AppendFormattedHex(State, u"%g", &Guid);
  // For a GUID other than the SAS one this returns success, with only the GUID added to the text.
  if (EFI_ERROR(Status) || CompareMem(&Guid, &gSasDevicePathGuid, sizeof(EFI_GUID)) != 0) {
    return Status;
  }
  // The table row vouches only for the size of VENDOR_DEVICE_PATH. The SAS fields lie beyond it
  // and need their own check before the cast.
  if (DevicePathNodeSize(Node) < sizeof(SAS_DEVICE_PATH)) {
    return EFI_INVALID_PARAMETER;
  }
  const SAS_DEVICE_PATH &Sas = As<SAS_DEVICE_PATH>(Node);
  return AppendNumbers(State, Sas.SasAddress, Sas.Lun, Sas.DeviceTopology, Sas.RelativeTargetPort);
}

EFI_STATUS AppendLogicalUnit(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                             CONST EFI_DEVICE_PATH_PROTOCOL *) {
  return AppendNumbers(State, As<DEVICE_LOGICAL_UNIT_DEVICE_PATH>(Node).Lun);
}

EFI_STATUS AppendSata(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                      CONST EFI_DEVICE_PATH_PROTOCOL *) {
  const SATA_DEVICE_PATH &Sata = As<SATA_DEVICE_PATH>(Node);
  // Three values flip the mode an odd number of times: if the port is in letters, the LUN is too,
  // and a partition number that follows is in digits.
  return AppendNumbers(State, Sata.HBAPortNumber, Sata.PortMultiplierPortNumber, Sata.Lun);
}

// A partition makes a hard disk unless an earlier node named the media.
EFI_STATUS AppendHardDrive(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                           CONST EFI_DEVICE_PATH_PROTOCOL *) {
  // A USB device already marked as floppy or CD-ROM keeps that prefix although it carries a
  // partition.
  if (State->MediaType == ConsistMediaUnspecified) {
    State->MediaType = ConsistMediaHardDisk;
  }
  return AppendNumbers(State, As<HARDDRIVE_DEVICE_PATH>(Node).PartitionNumber);
}

EFI_STATUS AppendCdRom(CONST EFI_DEVICE_PATH_PROTOCOL *Node, CONSIST_NAME_STATE *State,
                       CONST EFI_DEVICE_PATH_PROTOCOL *) {
  // Set without a check, unlike the hard-drive case: a CD-ROM node overrides whatever a USB or
  // floppy node said earlier in the path.
  State->MediaType = ConsistMediaCdRom;
  return AppendNumbers(State, As<CDROM_DEVICE_PATH>(Node).BootEntry);
}

// Each row's MinimumLength covers every field its serialiser reads.
constexpr CONSIST_NODE_HANDLER kNodeHandlers[] = {
    {HARDWARE_DEVICE_PATH, HW_PCI_DP, sizeof(PCI_DEVICE_PATH), AppendNothing},
    {ACPI_DEVICE_PATH, ACPI_DP, sizeof(ACPI_HID_DEVICE_PATH), AppendAcpi},
    {MESSAGING_DEVICE_PATH, MSG_ATAPI_DP, OFFSET_OF(ATAPI_DEVICE_PATH, Lun), AppendAtapi},
    {MESSAGING_DEVICE_PATH, MSG_SCSI_DP, sizeof(SCSI_DEVICE_PATH), AppendScsi},
    {MESSAGING_DEVICE_PATH, MSG_FIBRECHANNEL_DP, sizeof(FIBRECHANNEL_DEVICE_PATH), AppendFibreChannel},
    {MESSAGING_DEVICE_PATH, MSG_1394_DP, sizeof(F1394_DEVICE_PATH), Append1394},
    {MESSAGING_DEVICE_PATH, MSG_USB_DP, sizeof(USB_DEVICE_PATH), AppendUsb},
    {MESSAGING_DEVICE_PATH, MSG_I2O_DP, sizeof(I2O_DEVICE_PATH), AppendI2o},
    {MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, sizeof(MAC_ADDR_DEVICE_PATH), AppendMacAddress},
    {MESSAGING_DEVICE_PATH, MSG_IPv4_DP, OFFSET_OF(IPv4_DEVICE_PATH, Protocol), AppendIpv4},
    {MESSAGING_DEVICE_PATH, MSG_IPv6_DP, OFFSET_OF(IPv6_DEVICE_PATH, Protocol), AppendIpv6},
    {MESSAGING_DEVICE_PATH, MSG_INFINIBAND_DP, sizeof(INFINIBAND_DEVICE_PATH), AppendInfiniBand},
    {MESSAGING_DEVICE_PATH, MSG_UART_DP, sizeof(UART_DEVICE_PATH), AppendUart},
    {MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, sizeof(VENDOR_DEVICE_PATH), AppendVendor},
    {MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP, sizeof(DEVICE_LOGICAL_UNIT_DEVICE_PATH), AppendLogicalUnit},
    {MESSAGING_DEVICE_PATH, MSG_SATA_DP, sizeof(SATA_DEVICE_PATH), AppendSata},
    {MESSAGING_DEVICE_PATH, MSG_ISCSI_DP, sizeof(EFI_DEVICE_PATH_PROTOCOL), AppendNothing},
    {MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, OFFSET_OF(HARDDRIVE_DEVICE_PATH, PartitionStart), AppendHardDrive},
    {MEDIA_DEVICE_PATH, MEDIA_CDROM_DP, OFFSET_OF(CDROM_DEVICE_PATH, PartitionStart), AppendCdRom},
    {MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, sizeof(VENDOR_DEVICE_PATH), AppendVendor},
    {0, 0, 0, nullptr},
};

// A node too short for the fields its row reads gives no name.
EFI_STATUS RefuseShortNode(CONST EFI_DEVICE_PATH_PROTOCOL *, CONSIST_NAME_STATE *, CONST EFI_DEVICE_PATH_PROTOCOL *) {
  return EFI_INVALID_PARAMETER;
}

}  // namespace

CONSIST_APPEND_SERIAL ConsistMappingSerialiser(IN CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  // The last row's null AppendSerial ends the search. Type and subtype must both match, because
  // subtype numbers repeat across types.
  for (const CONSIST_NODE_HANDLER *Row = kNodeHandlers; Row->AppendSerial != nullptr; ++Row) {
    if (Row->Type == DevicePathType(Node) && Row->SubType == DevicePathSubType(Node)) {
      // The length check happens here, once for all serialisers. The result is never null, so the
      // caller can call it at once; a short node shows up as an error from that call.
      return DevicePathNodeSize(Node) < Row->MinimumLength ? RefuseShortNode : Row->AppendSerial;
    }
  }
  // End-of-instance nodes end up here as well, so they add nothing to the name.
  return AppendNothing;
}
