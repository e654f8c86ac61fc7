// Text forms of vendor nodes, with the named shortcuts of messaging vendor GUIDs.
#include "DevicePathToTextNodes.h"
#include "Guid/SasDevicePath.h"
#include "Library/BaseMemoryLib.h"
#include "Protocol/DebugPort.h"

namespace {

// Text is printed as the format itself, without arguments, so it must not contain a percent sign.
struct TERMINAL_SHORTCUT {
  CONST EFI_GUID *Guid;
  CONST CHAR16 *Text;
};

// "VenUft8()" is the text this form has always printed; the parser names the node VenUtf8.
constexpr TERMINAL_SHORTCUT TerminalShortcuts[] = {
    {&gEfiPcAnsiGuid, u"VenPcAnsi()"},
    {&gEfiVT100Guid, u"VenVt100()"},
    {&gEfiVT100PlusGuid, u"VenVt100Plus()"},
    {&gEfiVTUTF8Guid, u"VenUft8()"},
    {&gEfiDebugPortProtocolGuid, u"DebugPort()"},
};

VOID UartFlowControlToText(DEVICE_PATH_TEXT_BUFFER *Str, CONST UART_FLOW_CONTROL_DEVICE_PATH *Flow) {
  static constexpr CONST CHAR16 *Names[] = {u"None", u"Hardware", u"XonXoff"};
  // Only the low two bits count. The value 3 has no name and appends nothing, though the caller
  // still takes the node as printed.
  UINT32 Map = Flow->FlowControlMap & 3;
  if (Map < 3) {
    TextBufferCatPrint(Str, u"UartFlowCtrl(%s)", Names[Map]);
  }
}

VOID SasToText(DEVICE_PATH_TEXT_BUFFER *Str, CONST SAS_DEVICE_PATH *Sas) {
  TextBufferCatPrint(Str, u"SAS(0x%lx,0x%lx,0x%x,", Sas->SasAddress, Sas->Lun,
                     static_cast<UINT32>(Sas->RelativeTargetPort));
  // TRUE asks for a comma after the topology, because the reserved field follows it.
  CatSasTopology(Str, Sas->DeviceTopology, TRUE);
  TextBufferCatPrint(Str, u"0x%x)", Sas->Reserved);
}

// TRUE when a messaging vendor node was printed by its shortcut.
BOOLEAN MessagingShortcutToText(DEVICE_PATH_TEXT_BUFFER *Str, CONST VOID *Node) {
  CONST EFI_GUID *Guid = NodeGuidAt(Node, OFFSET_OF(VENDOR_DEVICE_PATH, Guid));
  // These nodes are recognised by GUID alone; any data after the GUID is not printed.
  for (CONST TERMINAL_SHORTCUT &Shortcut : TerminalShortcuts) {
    if (GuidEquals(Guid, Shortcut.Guid)) {
      TextBufferCatPrint(Str, Shortcut.Text);
      return TRUE;
    }
  }
  UINTN Length = NodeLength(Node);
  // The length is checked before the cast, so fields past the node's end are not read. A node too
  // short for its GUID's layout gives FALSE and is printed in the general vendor form.
  if (GuidEquals(Guid, &gEfiUartDevicePathGuid) && Length >= sizeof(UART_FLOW_CONTROL_DEVICE_PATH)) {
    UartFlowControlToText(Str, static_cast<CONST UART_FLOW_CONTROL_DEVICE_PATH *>(Node));
    return TRUE;
  }
  if (GuidEquals(Guid, &gEfiSasDevicePathGuid) && Length >= sizeof(SAS_DEVICE_PATH)) {
    SasToText(Str, static_cast<CONST SAS_DEVICE_PATH *>(Node));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// The low four bits choose the form, and each form fills four comma-separated fields. 0x0322 has 2
// there, bit 0x20 for External and 3 in the high byte, giving "SAS,External,Direct,0x4".
VOID CatSasTopology(DEVICE_PATH_TEXT_BUFFER *Str, UINT16 Topology, BOOLEAN TrailingCommas) {
  CONST CHAR16 *Trail = TrailingCommas ? u"," : u"";
  // Bits 0x10 to 0x40 and the high byte are ignored here: they mean nothing while the low four
  // bits are zero.
  if ((Topology & 0x8F) == 0) {
    TextBufferCatPrint(Str, u"NoTopology,0,0,0%s", Trail);
  } else if ((Topology & 0x0F) > 2 || (Topology & 0x80) != 0) {
    TextBufferCatPrint(Str, u"0x%x,0,0,0%s", static_cast<UINT32>(Topology), Trail);
  } else {
    TextBufferCatPrint(Str, u"%s,%s,%s,", (Topology & 0x10) ? u"SATA" : u"SAS",
                       (Topology & 0x20) ? u"External" : u"Internal", (Topology & 0x40) ? u"Expanded" : u"Direct");
    if ((Topology & 0x0F) == 1) {
      TextBufferCatPrint(Str, u"0%s", Trail);
    } else {
      // The high byte holds the count less one, so 0 is printed as 0x1 and 0xFF as 0x100.
      TextBufferCatPrint(Str, u"0x%x%s", static_cast<UINT32>(((Topology >> 8) & 0xFF) + 1), Trail);
    }
  }
}

NODE_TO_TEXT(VendorToText) {
  CONST auto *Vendor = static_cast<CONST VENDOR_DEVICE_PATH *>(Node);
  // MessagingShortcutToText prints as it tests, so it must stay last in the condition; run
  // earlier, it could add text that the general form then repeats.
  if (Vendor->Header.Type == MESSAGING_DEVICE_PATH && AllowShortcuts && MessagingShortcutToText(Str, Node)) {
    return;
  }
  CONST CHAR16 *Kind = Vendor->Header.Type == HARDWARE_DEVICE_PATH    ? u"Hw"
                       : Vendor->Header.Type == MESSAGING_DEVICE_PATH ? u"Msg"
                       : Vendor->Header.Type == MEDIA_DEVICE_PATH     ? u"Media"
                                                                      : u"?";
  TextBufferCatPrint(Str, u"Ven%s(%g", Kind, NodeGuidAt(Node, OFFSET_OF(VENDOR_DEVICE_PATH, Guid)));
  UINTN Length = NodeLength(Node);
  // A node that ends with its GUID gets no comma; otherwise the bytes after it follow in hex.
  if (Length != sizeof(VENDOR_DEVICE_PATH)) {
    TextBufferCatPrint(Str, u",");
    CatHexBytes(Str, static_cast<CONST UINT8 *>(Node) + sizeof(VENDOR_DEVICE_PATH),
                Length - sizeof(VENDOR_DEVICE_PATH));
  }
  TextBufferCatPrint(Str, u")");
}
