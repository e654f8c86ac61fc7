// Parsers of USB class and USB WWID node texts.
#include "DevicePathFromTextNodes.h"
#include "Library/BaseLib.h"
#include "Library/BaseMemoryLib.h"

namespace {

// The value cannot clash with a fixed class or sub-class, since those are single bytes from 0 to
// 255.
inline constexpr INTN FROM_TEXT = -1;  // the class or sub-class is read from the text

// Vendor id, product id, then class and sub-class when the row reads them, then protocol.
EFI_DEVICE_PATH_PROTOCOL *UsbClassOf(CHAR16 *Text, INTN DeviceClass, INTN DeviceSubClass) {
  CHAR16 *VendorId = NextParamText(&Text);
  CHAR16 *ProductId = NextParamText(&Text);
  // A parameter is taken only when the row does not fix the value. Reading one for a fixed class
  // would shift the sub-class and protocol by one place.
  CHAR16 *ClassText = DeviceClass == FROM_TEXT ? NextParamText(&Text) : NULL;
  CHAR16 *SubClassText = DeviceSubClass == FROM_TEXT ? NextParamText(&Text) : NULL;
  CHAR16 *Protocol = NextParamText(&Text);
  auto *UsbClass = CreateNodeOf<USB_CLASS_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP);
  if (UsbClass != NULL) {
    UsbClass->VendorId = static_cast<UINT16>(TextToNumber(VendorId));
    UsbClass->ProductId = static_cast<UINT16>(TextToNumber(ProductId));
    // The text pointer is NULL exactly when the value was fixed by the row, so FROM_TEXT itself is
    // never stored as a class or sub-class.
    UsbClass->DeviceClass = static_cast<UINT8>(ClassText != NULL ? TextToNumber(ClassText) : DeviceClass);
    UsbClass->DeviceSubClass = static_cast<UINT8>(SubClassText != NULL ? TextToNumber(SubClassText) : DeviceSubClass);
    UsbClass->DeviceProtocol = static_cast<UINT8>(TextToNumber(Protocol));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(UsbClass);
}

}  // namespace

NODE_FROM_TEXT(UsbClassFromText) {
  // Nothing is fixed here, so the text has five parameters: vendor, product, class, sub-class and
  // protocol.
  return UsbClassOf(Text, FROM_TEXT, FROM_TEXT);
}
NODE_FROM_TEXT(UsbAudioFromText) {
  // With the class fixed, the text has four parameters. For example, "0x1234,0x5678,1,0" gives
  // class 1, sub-class 1 and protocol 0.
  return UsbClassOf(Text, 1, FROM_TEXT);
}
NODE_FROM_TEXT(UsbCdcControlFromText) {
  return UsbClassOf(Text, 2, FROM_TEXT);
}
NODE_FROM_TEXT(UsbHidFromText) {
  return UsbClassOf(Text, 3, FROM_TEXT);
}
NODE_FROM_TEXT(UsbImageFromText) {
  return UsbClassOf(Text, 6, FROM_TEXT);
}
NODE_FROM_TEXT(UsbPrinterFromText) {
  return UsbClassOf(Text, 7, FROM_TEXT);
}
NODE_FROM_TEXT(UsbMassStorageFromText) {
  return UsbClassOf(Text, 8, FROM_TEXT);
}
NODE_FROM_TEXT(UsbHubFromText) {
  return UsbClassOf(Text, 9, FROM_TEXT);
}
NODE_FROM_TEXT(UsbCdcDataFromText) {
  return UsbClassOf(Text, 10, FROM_TEXT);
}
NODE_FROM_TEXT(UsbSmartCardFromText) {
  return UsbClassOf(Text, 11, FROM_TEXT);
}
NODE_FROM_TEXT(UsbVideoFromText) {
  return UsbClassOf(Text, 14, FROM_TEXT);
}
NODE_FROM_TEXT(UsbDiagnosticFromText) {
  return UsbClassOf(Text, 220, FROM_TEXT);
}
NODE_FROM_TEXT(UsbWirelessFromText) {
  return UsbClassOf(Text, 224, FROM_TEXT);
}
NODE_FROM_TEXT(UsbDeviceFirmwareUpdateFromText) {
  // Class 254 is shared by three rows that differ in their fixed sub-class, so their texts hold
  // only vendor, product and protocol.
  return UsbClassOf(Text, 254, 1);
}
NODE_FROM_TEXT(UsbIrdaBridgeFromText) {
  return UsbClassOf(Text, 254, 2);
}
NODE_FROM_TEXT(UsbTestAndMeasurementFromText) {
  return UsbClassOf(Text, 254, 3);
}

NODE_FROM_TEXT(UsbWwidFromText) {
  CHAR16 *VendorId = NextParamText(&Text);
  CHAR16 *ProductId = NextParamText(&Text);
  CHAR16 *Interface = NextParamText(&Text);
  CHAR16 *Serial = NextParamText(&Text);
  UINTN SerialLength = StrLen(Serial);
  // One pair of enclosing quotes is removed. The length test keeps a lone quote from being taken
  // as both the opening and the closing one, and an empty pair gives a length of 0.
  if (SerialLength > 1 && Serial[0] == u'"' && Serial[SerialLength - 1] == u'"') {
    Serial++;
    SerialLength -= 2;
  }
  // The serial is stored as 16-bit characters without a NUL, so a reader must work out its length
  // from the node length. A quoted "ABC" adds 6 bytes.
  auto *Wwid = CreateNodeOf<USB_WWID_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP,
                                                  sizeof(USB_WWID_DEVICE_PATH) + SerialLength * sizeof(CHAR16));
  if (Wwid != NULL) {
    Wwid->VendorId = static_cast<UINT16>(TextToNumber(VendorId));
    Wwid->ProductId = static_cast<UINT16>(TextToNumber(ProductId));
    Wwid->InterfaceNumber = static_cast<UINT16>(TextToNumber(Interface));
    CopyMem(NodeBytes(Wwid) + sizeof(USB_WWID_DEVICE_PATH), Serial, SerialLength * sizeof(CHAR16));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Wwid);
}
