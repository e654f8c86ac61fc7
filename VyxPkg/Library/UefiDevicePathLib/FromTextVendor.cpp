// Parsers of vendor node texts and of the named messaging vendor nodes.
#include "DevicePathFromTextNodes.h"
#include "Guid/SasDevicePath.h"
#include "Library/BaseMemoryLib.h"
#include "Protocol/DebugPort.h"

namespace {

// Creates a messaging vendor node and writes its GUID at the offset used by VENDOR_DEVICE_PATH, so
// NODE must start with the same layout. Length may exceed sizeof(NODE) to leave room for data, and
// NULL is returned if creation fails.
template <typename NODE = VENDOR_DEVICE_PATH>
NODE *MessagingVendorOf(CONST EFI_GUID *Guid, UINTN Length = sizeof(NODE)) {
  auto *Vendor = CreateNodeOf<NODE>(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, Length);
  if (Vendor != NULL) {
    CopyMem(NodeBytes(Vendor) + OFFSET_OF(VENDOR_DEVICE_PATH, Guid), Guid, sizeof(EFI_GUID));
  }
  return Vendor;
}

// The GUID alone tells the terminal types apart, so the parsers that call this do not read their
// text.
EFI_DEVICE_PATH_PROTOCOL *TerminalOf(CONST EFI_GUID *Guid) {
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(MessagingVendorOf(Guid));
}

}  // namespace

NODE_FROM_TEXT(VenMsgFromText) {
  // Unlike the terminal rows below, the GUID and the data bytes come from the text.
  return VendorNodeFromText(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, Text);
}
NODE_FROM_TEXT(VenMediaFromText) {
  return VendorNodeFromText(MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, Text);
}

NODE_FROM_TEXT(VenPcAnsiFromText) {
  return TerminalOf(&gEfiPcAnsiGuid);
}
NODE_FROM_TEXT(VenVt100FromText) {
  return TerminalOf(&gEfiVT100Guid);
}
NODE_FROM_TEXT(VenVt100PlusFromText) {
  return TerminalOf(&gEfiVT100PlusGuid);
}
NODE_FROM_TEXT(VenUtf8FromText) {
  return TerminalOf(&gEfiVTUTF8Guid);
}

// The debug port node carries one data byte of zero after its GUID.
NODE_FROM_TEXT(DebugPortFromText) {
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(
      MessagingVendorOf(&gEfiDebugPortProtocolGuid, sizeof(VENDOR_DEVICE_PATH) + 1));
}

NODE_FROM_TEXT(UartFlowCtrlFromText) {
  auto *Flow = MessagingVendorOf<UART_FLOW_CONTROL_DEVICE_PATH>(&gEfiUartDevicePathGuid);
  if (Flow != NULL) {
    CHAR16 *Mode = NextParamText(&Text);
    // XonXoff gives 2 and Hardware gives 1; other text, including an empty parameter, gives 0.
    Flow->FlowControlMap = TextIs(Mode, u"XonXoff") ? 2 : TextIs(Mode, u"Hardware") ? 1 : 0;
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Flow);
}

NODE_FROM_TEXT(SasFromText) {
  auto *Sas = MessagingVendorOf<SAS_DEVICE_PATH>(&gEfiSasDevicePathGuid);
  if (Sas != NULL) {
    // Each read moves Text on, so these statements must stay in the order of the parameters. The
    // address and LUN keep native byte order, unlike in SasExFromText.
    Sas->SasAddress = TextToNumber64(NextParamText(&Text));
    Sas->Lun = TextToNumber64(NextParamText(&Text));
    Sas->RelativeTargetPort = static_cast<UINT16>(TextToNumber(NextParamText(&Text)));
    Sas->DeviceTopology = SasTopologyFromText(&Text);
    // This is the eighth parameter, found in the right place because SasTopologyFromText always
    // takes four.
    Sas->Reserved = static_cast<UINT32>(TextToNumber(NextParamText(&Text)));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Sas);
}
