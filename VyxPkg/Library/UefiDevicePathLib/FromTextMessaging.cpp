// Parsers of messaging node texts for buses and storage.
#include "DevicePathFromTextNodes.h"
#include "Library/BaseLib.h"
#include "Library/BaseMemoryLib.h"

namespace {

// A number that the node stores with its bytes reversed, so the text's digits read in memory order.
VOID StoreReversed64(UINT8 *Field, CONST CHAR16 *Text) {
  // On a little-endian machine the text 0x0102030405060708 is stored as the bytes 01 02 03 up to
  // 08. The unaligned write lets Field be a plain byte array at any offset.
  UnalignedWrite64(Field, ByteSwap64(TextToNumber64(Text)));
}

// Accepts either of two words or a plain number, so "Secondary" and "1" give the same value. A
// number is cut to its low byte.
UINT8 NumberOrWord(CONST CHAR16 *Text, CONST CHAR16 *Zero, CONST CHAR16 *One) {
  if (TextIs(Text, Zero)) {
    return 0;
  }
  if (TextIs(Text, One)) {
    return 1;
  }
  return static_cast<UINT8>(TextToNumber(Text));
}

}  // namespace

NODE_FROM_TEXT(MsgFromText) {
  // Only the node type is fixed here; the sub-type and the data bytes both come from the text.
  return GenericNodeFromText(MESSAGING_DEVICE_PATH, Text);
}

NODE_FROM_TEXT(AtaFromText) {
  // The parameters are split off in text order before the node is created. Each call ends its
  // parameter with a NUL inside Text, so the text must be writable and is used up by the parse.
  CHAR16 *PrimarySecondary = NextParamText(&Text);
  CHAR16 *SlaveMaster = NextParamText(&Text);
  CHAR16 *Lun = NextParamText(&Text);
  auto *Ata = CreateNodeOf<ATAPI_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_ATAPI_DP);
  if (Ata != NULL) {
    // The first word of each pair stands for 0 and the second for 1, so "Secondary,Master,0"
    // stores 1, 0 and 0.
    Ata->PrimarySecondary = NumberOrWord(PrimarySecondary, u"Primary", u"Secondary");
    Ata->SlaveMaster = NumberOrWord(SlaveMaster, u"Master", u"Slave");
    Ata->Lun = static_cast<UINT16>(TextToNumber(Lun));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Ata);
}

NODE_FROM_TEXT(ScsiFromText) {
  CHAR16 *Pun = NextParamText(&Text);
  CHAR16 *Lun = NextParamText(&Text);
  auto *Scsi = CreateNodeOf<SCSI_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_SCSI_DP);
  if (Scsi != NULL) {
    // Both numbers are cut to 16 bits without a range check, so 0x10001 is stored as 1.
    Scsi->Pun = static_cast<UINT16>(TextToNumber(Pun));
    Scsi->Lun = static_cast<UINT16>(TextToNumber(Lun));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Scsi);
}

NODE_FROM_TEXT(FibreFromText) {
  CHAR16 *Wwn = NextParamText(&Text);
  CHAR16 *Lun = NextParamText(&Text);
  auto *Fibre = CreateNodeOf<FIBRECHANNEL_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_FIBRECHANNEL_DP);
  if (Fibre != NULL) {
    // Both values are stored in native byte order, unlike FibreExFromText, which reverses the same
    // two parameters into byte arrays.
    Fibre->WWN = TextToNumber64(Wwn);
    Fibre->Lun = TextToNumber64(Lun);
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Fibre);
}

NODE_FROM_TEXT(FibreExFromText) {
  CHAR16 *Wwn = NextParamText(&Text);
  CHAR16 *Lun = NextParamText(&Text);
  auto *FibreEx = CreateNodeOf<FIBRECHANNELEX_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_FIBRECHANNELEX_DP);
  if (FibreEx != NULL) {
    StoreReversed64(FibreEx->WWN, Wwn);
    StoreReversed64(FibreEx->Lun, Lun);
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(FibreEx);
}

NODE_FROM_TEXT(I1394FromText) {
  auto *F1394 = CreateNodeOf<F1394_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_1394_DP);
  if (F1394 != NULL) {
    // This is read as hexadecimal even without a 0x prefix, so "1234" means 0x1234. TextToNumber64
    // would take the same text as decimal.
    F1394->Guid = StrHexToU64(NextParamText(&Text));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(F1394);
}

NODE_FROM_TEXT(UsbFromText) {
  CHAR16 *Port = NextParamText(&Text);
  CHAR16 *Interface = NextParamText(&Text);
  auto *Usb = CreateNodeOf<USB_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_USB_DP);
  if (Usb != NULL) {
    // Port and interface are one byte each in the node, so only the low byte of each number is
    // kept.
    Usb->ParentPortNumber = static_cast<UINT8>(TextToNumber(Port));
    Usb->InterfaceNumber = static_cast<UINT8>(TextToNumber(Interface));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Usb);
}

NODE_FROM_TEXT(I2oFromText) {
  auto *I2o = CreateNodeOf<I2O_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_I2O_DP);
  if (I2o != NULL) {
    I2o->Tid = static_cast<UINT32>(TextToNumber(NextParamText(&Text)));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(I2o);
}

NODE_FROM_TEXT(InfinibandFromText) {
  CHAR16 *Flags = NextParamText(&Text);
  CHAR16 *Gid = NextParamText(&Text);
  CHAR16 *ServiceId = NextParamText(&Text);
  CHAR16 *TargetPortId = NextParamText(&Text);
  CHAR16 *DeviceId = NextParamText(&Text);
  auto *Infiniband = CreateNodeOf<INFINIBAND_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_INFINIBAND_DP);
  if (Infiniband != NULL) {
    Infiniband->ResourceFlags = static_cast<UINT32>(TextToNumber(Flags));
    // The port GID is written in GUID form, and both are sixteen bytes long. Its bytes therefore
    // land in the memory order of an EFI_GUID, not strictly in the order of the text.
    EFI_GUID PortGid = {};
    StrParseGuid(Gid, &PortGid);
    CopyMem(Infiniband->PortGid, &PortGid, sizeof(PortGid));
    Infiniband->ServiceId = TextToNumber64(ServiceId);
    Infiniband->TargetPortId = TextToNumber64(TargetPortId);
    Infiniband->DeviceId = TextToNumber64(DeviceId);
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Infiniband);
}

NODE_FROM_TEXT(SasExFromText) {
  CHAR16 *Address = NextParamText(&Text);
  CHAR16 *Lun = NextParamText(&Text);
  CHAR16 *TargetPort = NextParamText(&Text);
  auto *SasEx = CreateNodeOf<SASEX_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_SASEX_DP);
  if (SasEx != NULL) {
    // The address and the LUN are byte-reversed, but the relative target port below stays in
    // native order.
    StoreReversed64(SasEx->SasAddress, Address);
    StoreReversed64(SasEx->Lun, Lun);
    SasEx->RelativeTargetPort = static_cast<UINT16>(TextToNumber(TargetPort));
    // This must come after the three reads above, because it goes on from where Text now points
    // and takes the next four parameters.
    SasEx->DeviceTopology = SasTopologyFromText(&Text);
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(SasEx);
}

NODE_FROM_TEXT(NvmeFromText) {
  CHAR16 *NamespaceId = NextParamText(&Text);
  CHAR16 *Eui = NextParamText(&Text);
  auto *Nvme = CreateNodeOf<NVME_NAMESPACE_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP);
  if (Nvme != NULL) {
    Nvme->NamespaceId = static_cast<UINT32>(TextToNumber(NamespaceId));
    UINT8 *Bytes = NodeBytes(Nvme) + OFFSET_OF(NVME_NAMESPACE_DEVICE_PATH, NamespaceUuid);
    // The parts are separated by dashes and fill the field from its last byte down:
    // 01-02-03-04-05-06-07-08 puts 01 in Bytes[7] and 08 in Bytes[0]. With fewer than eight parts,
    // SplitTextAt stays on the final NUL and returns empty text, so the loop never runs past the
    // end.
    for (UINTN Index = 8; Index > 0; Index--) {
      // Each part is hexadecimal without needing a prefix, and only its low byte is kept.
      Bytes[Index - 1] = static_cast<UINT8>(StrHexToNative(SplitTextAt(&Eui, u'-')));
    }
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Nvme);
}

NODE_FROM_TEXT(UfsFromText) {
  CHAR16 *Pun = NextParamText(&Text);
  CHAR16 *Lun = NextParamText(&Text);
  auto *Ufs = CreateNodeOf<UFS_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_UFS_DP);
  if (Ufs != NULL) {
    // Both fields are single bytes, so larger numbers lose their upper bits.
    Ufs->Pun = static_cast<UINT8>(TextToNumber(Pun));
    Ufs->Lun = static_cast<UINT8>(TextToNumber(Lun));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Ufs);
}

NODE_FROM_TEXT(SdFromText) {
  auto *Sd = CreateNodeOf<SD_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_SD_DP);
  if (Sd != NULL) {
    Sd->SlotNumber = static_cast<UINT8>(TextToNumber(NextParamText(&Text)));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Sd);
}

NODE_FROM_TEXT(EmmcFromText) {
  auto *Emmc = CreateNodeOf<EMMC_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_EMMC_DP);
  if (Emmc != NULL) {
    Emmc->SlotNumber = static_cast<UINT8>(TextToNumber(NextParamText(&Text)));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Emmc);
}

NODE_FROM_TEXT(UartFromText) {
  CHAR16 *Baud = NextParamText(&Text);
  CHAR16 *DataBits = NextParamText(&Text);
  CHAR16 *Parity = NextParamText(&Text);
  CHAR16 *StopBits = NextParamText(&Text);
  auto *Uart = CreateNodeOf<UART_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_UART_DP);
  if (Uart == NULL) {
    return NULL;
  }
  // The word DEFAULT selects 115200 baud here and 8 data bits below; other text is read as a
  // number.
  Uart->BaudRate = TextIs(Baud, u"DEFAULT") ? 115200 : TextToNumber64(Baud);
  Uart->DataBits = TextIs(DataBits, u"DEFAULT") ? 8 : static_cast<UINT8>(TextToNumber(DataBits));
  static constexpr CHAR16 ParityLetters[] = u"DNEOMS";
  // The number is stored first as the fallback, and a matching letter then replaces it. No digit
  // is in the letter table, so "3" stays 3.
  Uart->Parity = static_cast<UINT8>(TextToNumber(Parity));
  // The position of the letter is the stored value, so N gives 1 and E gives 2. The limit of 6
  // leaves out the NUL that ends the table, so an empty parity matches no letter.
  for (UINT8 Index = 0; Index < 6; Index++) {
    // Only the first character is compared, so "Even" is read the same way as "E".
    if (Parity[0] == ParityLetters[Index]) {
      Uart->Parity = Index;
    }
  }
  static constexpr CONST CHAR16 *StopBitTexts[] = {u"D", u"1", u"1.5", u"2"};
  // As with parity, a table match overrides the number. The text names a count of stop bits, not
  // the stored code: "1" gives 1, "1.5" gives 2 and "2" gives 3.
  Uart->StopBits = static_cast<UINT8>(TextToNumber(StopBits));
  for (UINT8 Index = 0; Index < 4; Index++) {
    if (TextIs(StopBits, StopBitTexts[Index])) {
      Uart->StopBits = Index;
    }
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Uart);
}

NODE_FROM_TEXT(UnitFromText) {
  auto *Unit = CreateNodeOf<DEVICE_LOGICAL_UNIT_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP);
  if (Unit != NULL) {
    Unit->Lun = static_cast<UINT8>(TextToNumber(NextParamText(&Text)));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Unit);
}

NODE_FROM_TEXT(SataFromText) {
  CHAR16 *HbaPort = NextParamText(&Text);
  CHAR16 *MultiplierPort = NextParamText(&Text);
  CHAR16 *Lun = NextParamText(&Text);
  auto *Sata = CreateNodeOf<SATA_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_SATA_DP);
  if (Sata != NULL) {
    // All three SATA numbers are cut to 16 bits, so 0xFFFF is the largest port that can be stored
    // unchanged.
    Sata->HBAPortNumber = static_cast<UINT16>(TextToNumber(HbaPort));
    Sata->PortMultiplierPortNumber = static_cast<UINT16>(TextToNumber(MultiplierPort));
    Sata->Lun = static_cast<UINT16>(TextToNumber(Lun));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Sata);
}
