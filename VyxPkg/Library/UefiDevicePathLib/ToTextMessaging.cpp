// Text forms of messaging nodes for buses and storage.
#include "DevicePathToTextNodes.h"
#include "Library/BaseMemoryLib.h"
#include "Library/MemoryAllocationLib.h"

namespace {

// Gives a literal that needs no freeing, or NULL when the class has no name. Class 254 is left out
// on purpose of the lookup: its name depends on the subclass, which UsbClassToText looks up next.
CONST CHAR16 *UsbClassName(UINT8 DeviceClass) {
  switch (DeviceClass) {
    case 1:
      return u"UsbAudio";
    case 2:
      return u"UsbCDCControl";
    case 3:
      return u"UsbHID";
    case 6:
      return u"UsbImage";
    case 7:
      return u"UsbPrinter";
    case 8:
      return u"UsbMassStorage";
    case 9:
      return u"UsbHub";
    case 10:
      return u"UsbCDCData";
    case 11:
      return u"UsbSmartCard";
    case 14:
      return u"UsbVideo";
    case 220:
      return u"UsbDiagnostic";
    case 224:
      return u"UsbWireless";
    default:
      return NULL;
  }
}

// These numbers mean this only under class 254, so the caller checks the class first.
CONST CHAR16 *UsbApplicationClassName(UINT8 DeviceSubClass) {
  switch (DeviceSubClass) {
    case 1:
      return u"UsbDeviceFirmwareUpdate";
    case 2:
      return u"UsbIrdaBridge";
    case 3:
      return u"UsbTestAndMeasurement";
    default:
      return NULL;
  }
}

}  // namespace

// The display form keeps only the Lun, so it does not tell which channel or drive is meant.
NODE_TO_TEXT(AtaToText) {
  CONST auto *Ata = static_cast<CONST ATAPI_DEVICE_PATH *>(Node);
  if (DisplayOnly) {
    TextBufferCatPrint(Str, u"Ata(0x%x)", static_cast<UINT32>(Ata->Lun));
  } else {
    // Only the value 1 selects Secondary or Slave; anything else is printed as Primary or Master.
    TextBufferCatPrint(Str, u"Ata(%s,%s,0x%x)", Ata->PrimarySecondary == 1 ? u"Secondary" : u"Primary",
                       Ata->SlaveMaster == 1 ? u"Slave" : u"Master", static_cast<UINT32>(Ata->Lun));
  }
}

NODE_TO_TEXT(ScsiToText) {
  CONST auto *Scsi = static_cast<CONST SCSI_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"Scsi(0x%x,0x%x)", static_cast<UINT32>(Scsi->Pun), static_cast<UINT32>(Scsi->Lun));
}

NODE_TO_TEXT(FibreToText) {
  CONST auto *Fibre = static_cast<CONST FIBRECHANNEL_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"Fibre(0x%lx,0x%lx)", Fibre->WWN, Fibre->Lun);
}

// WWN and Lun are byte arrays here and go out as hex bytes, unlike in FibreToText, where they are
// printed as 64-bit numbers. The "0x" is therefore written by hand.
NODE_TO_TEXT(FibreExToText) {
  CONST auto *FibreEx = static_cast<CONST FIBRECHANNELEX_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"FibreEx(0x");
  CatHexBytes(Str, FibreEx->WWN, sizeof(FibreEx->WWN));
  TextBufferCatPrint(Str, u",0x");
  CatHexBytes(Str, FibreEx->Lun, sizeof(FibreEx->Lun));
  TextBufferCatPrint(Str, u")");
}

NODE_TO_TEXT(SasExToText) {
  CONST auto *SasEx = static_cast<CONST SASEX_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"SasEx(0x");
  CatHexBytes(Str, SasEx->SasAddress, sizeof(SasEx->SasAddress));
  TextBufferCatPrint(Str, u",0x");
  CatHexBytes(Str, SasEx->Lun, sizeof(SasEx->Lun));
  TextBufferCatPrint(Str, u",0x%x,", static_cast<UINT32>(SasEx->RelativeTargetPort));
  // FALSE leaves out the comma after the topology, since it is the last field here. A topology of
  // 0 ends the text with "NoTopology,0,0,0)".
  CatSasTopology(Str, SasEx->DeviceTopology, FALSE);
  TextBufferCatPrint(Str, u")");
}

NODE_TO_TEXT(NvmeToText) {
  CONST auto *Nvme = static_cast<CONST NVME_NAMESPACE_DEVICE_PATH *>(Node);
  CONST UINT8 *Eui = static_cast<CONST UINT8 *>(Node) + OFFSET_OF(NVME_NAMESPACE_DEVICE_PATH, NamespaceUuid);
  // The bytes are printed from the last to the first: 01 02 03 04 05 06 07 08 in the node gives
  // 08-07-06-05-04-03-02-01. Text that is to be parsed back depends on this order.
  TextBufferCatPrint(Str, u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)", Nvme->NamespaceId,
                     static_cast<UINT32>(Eui[7]), static_cast<UINT32>(Eui[6]), static_cast<UINT32>(Eui[5]),
                     static_cast<UINT32>(Eui[4]), static_cast<UINT32>(Eui[3]), static_cast<UINT32>(Eui[2]),
                     static_cast<UINT32>(Eui[1]), static_cast<UINT32>(Eui[0]));
}

NODE_TO_TEXT(UfsToText) {
  CONST auto *Ufs = static_cast<CONST UFS_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"UFS(0x%x,0x%x)", static_cast<UINT32>(Ufs->Pun), static_cast<UINT32>(Ufs->Lun));
}

NODE_TO_TEXT(SdToText) {
  TextBufferCatPrint(Str, u"SD(0x%x)", static_cast<UINT32>(static_cast<CONST SD_DEVICE_PATH *>(Node)->SlotNumber));
}

NODE_TO_TEXT(EmmcToText) {
  TextBufferCatPrint(Str, u"eMMC(0x%x)", static_cast<UINT32>(static_cast<CONST EMMC_DEVICE_PATH *>(Node)->SlotNumber));
}

// The GUID here is one 64-bit number, padded to 16 digits and printed without "0x".
NODE_TO_TEXT(I1394ToText) {
  TextBufferCatPrint(Str, u"I1394(%016lx)", static_cast<CONST F1394_DEVICE_PATH *>(Node)->Guid);
}

NODE_TO_TEXT(UsbToText) {
  CONST auto *Usb = static_cast<CONST USB_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"USB(0x%x,0x%x)", static_cast<UINT32>(Usb->ParentPortNumber),
                     static_cast<UINT32>(Usb->InterfaceNumber));
}

NODE_TO_TEXT(UsbWwidToText) {
  CONST auto *Wwid = static_cast<CONST USB_WWID_DEVICE_PATH *>(Node);
  // The length of the serial number follows from the node's length alone: six bytes after the
  // fixed structure are three characters. An odd last byte is dropped. The node must be at least
  // as long as the structure, as the subtraction is unsigned.
  UINTN Characters = (NodeLength(Node) - sizeof(USB_WWID_DEVICE_PATH)) / sizeof(CHAR16);
  // The serial number is stored without a NUL: print a terminated copy of exactly its characters.
  auto *Serial = static_cast<CHAR16 *>(PoolAllocZero((Characters + 1) * sizeof(CHAR16)));
  // The function returns nothing, so running out of memory is recorded in the text buffer. Nothing
  // is appended for this node.
  if (Serial == NULL) {
    Str->Failed = TRUE;
    return;
  }
  // The copy leaves the last character of the zeroed buffer untouched, and that is the terminator
  // %s needs.
  CopyMem(Serial, static_cast<CONST UINT8 *>(Node) + sizeof(USB_WWID_DEVICE_PATH), Characters * sizeof(CHAR16));
  TextBufferCatPrint(Str, u"UsbWwid(0x%x,0x%x,0x%x,\"%s\")", static_cast<UINT32>(Wwid->VendorId),
                     static_cast<UINT32>(Wwid->ProductId), static_cast<UINT32>(Wwid->InterfaceNumber), Serial);
  PoolFree(Serial);
}

NODE_TO_TEXT(UnitToText) {
  TextBufferCatPrint(Str, u"Unit(0x%x)",
                     static_cast<UINT32>(static_cast<CONST DEVICE_LOGICAL_UNIT_DEVICE_PATH *>(Node)->Lun));
}

// Tries the most telling form first: a named class, then a named subclass of class 254, then plain
// numbers. A form leaves out whatever its name already says.
NODE_TO_TEXT(UsbClassToText) {
  CONST auto *UsbClass = static_cast<CONST USB_CLASS_DEVICE_PATH *>(Node);
  UINT32 VendorId = UsbClass->VendorId;
  UINT32 ProductId = UsbClass->ProductId;
  UINT32 SubClass = UsbClass->DeviceSubClass;
  UINT32 Protocol = UsbClass->DeviceProtocol;
  // The name stands for the class, so four numbers are left to print.
  if (CONST CHAR16 *Name = UsbClassName(UsbClass->DeviceClass)) {
    TextBufferCatPrint(Str, u"%s(0x%x,0x%x,0x%x,0x%x)", Name, VendorId, ProductId, SubClass, Protocol);
    return;
  }
  if (UsbClass->DeviceClass == 254) {
    // Here the name fixes class and subclass, so both are left out: subclass 1 gives
    // "UsbDeviceFirmwareUpdate" with vendor, product and protocol only.
    if (CONST CHAR16 *Name = UsbApplicationClassName(UsbClass->DeviceSubClass)) {
      TextBufferCatPrint(Str, u"%s(0x%x,0x%x,0x%x)", Name, VendorId, ProductId, Protocol);
      return;
    }
  }
  // Class 254 with an unnamed subclass also ends up here, so subclass 4 is printed as 0xFE,0x4 in
  // the class and subclass places.
  TextBufferCatPrint(Str, u"UsbClass(0x%x,0x%x,0x%x,0x%x,0x%x)", VendorId, ProductId,
                     static_cast<UINT32>(UsbClass->DeviceClass), SubClass, Protocol);
}

NODE_TO_TEXT(SataToText) {
  CONST auto *Sata = static_cast<CONST SATA_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"Sata(0x%x,0x%x,0x%x)", static_cast<UINT32>(Sata->HBAPortNumber),
                     static_cast<UINT32>(Sata->PortMultiplierPortNumber), static_cast<UINT32>(Sata->Lun));
}

NODE_TO_TEXT(I2oToText) {
  TextBufferCatPrint(Str, u"I2O(0x%x)", static_cast<CONST I2O_DEVICE_PATH *>(Node)->Tid);
}

NODE_TO_TEXT(InfinibandToText) {
  CONST auto *Infiniband = static_cast<CONST INFINIBAND_DEVICE_PATH *>(Node);
  // The 16 bytes of the port GID are printed in GUID form.
  TextBufferCatPrint(Str, u"Infiniband(0x%x,%g,0x%lx,0x%lx,0x%lx)", Infiniband->ResourceFlags,
                     NodeGuidAt(Node, OFFSET_OF(INFINIBAND_DEVICE_PATH, PortGid)), Infiniband->ServiceId,
                     Infiniband->TargetPortId, Infiniband->DeviceId);
}

// Builds the text field by field, each call adding its own separator. 115200 baud, 8 data bits,
// parity 1 and stop bits 1 give "Uart(115200,8,N,1)".
NODE_TO_TEXT(UartToText) {
  CONST auto *Uart = static_cast<CONST UART_DEVICE_PATH *>(Node);
  // A zero baud rate or data bit count means the default and is printed as a word, not as 0.
  if (Uart->BaudRate == 0) {
    TextBufferCatPrint(Str, u"Uart(DEFAULT,");
  } else {
    TextBufferCatPrint(Str, u"Uart(%ld,", Uart->BaudRate);
  }
  if (Uart->DataBits == 0) {
    TextBufferCatPrint(Str, u"DEFAULT,");
  } else {
    TextBufferCatPrint(Str, u"%d,", static_cast<UINT32>(Uart->DataBits));
  }
  static constexpr CHAR16 ParityLetters[] = u"DNEOMS";
  // The parity value is the index into the letters, so their order must not change. The range
  // check keeps values above 5 from reading past them and prints 'x'.
  UINTN Parity = Uart->Parity <= 5 ? ParityLetters[Uart->Parity] : u'x';
  TextBufferCatPrint(Str, u"%c,", Parity);
  static constexpr CONST CHAR16 *StopBits[] = {u"D)", u"1)", u"1.5)", u"2)"};
  // The chosen string is itself the format and also closes the parenthesis, so an entry needs its
  // ")" and must not hold a percent sign. Value 2 gives "1.5)".
  TextBufferCatPrint(Str, Uart->StopBits <= 3 ? StopBits[Uart->StopBits] : u"x)");
}
