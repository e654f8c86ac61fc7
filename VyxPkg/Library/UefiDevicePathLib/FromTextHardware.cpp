// Parsers of hardware and ACPI node texts.
#include "DevicePathFromTextNodes.h"
#include "Library/BaseLib.h"
#include "Library/DebugLib.h"
#include "Library/MemoryAllocationLib.h"

namespace {

// Shared by Acpi and the shortcut forms such as PciRoot, which differ only in where Hid comes
// from. NULL when the node cannot be allocated.
EFI_DEVICE_PATH_PROTOCOL *AcpiNodeOf(UINT32 Hid, CONST CHAR16 *UidText) {
  auto *Acpi = CreateNodeOf<ACPI_HID_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_DP);
  if (Acpi != NULL) {
    Acpi->HID = Hid;
    Acpi->UID = static_cast<UINT32>(TextToNumber(UidText));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Acpi);
}

// HIDSTR, UIDSTR and CIDSTR are stored in that order, each with its NUL.
EFI_DEVICE_PATH_PROTOCOL *AcpiExNodeOf(CONST CHAR16 *HidText, CONST CHAR16 *CidText, UINT32 Uid, CONST CHAR16 *HidStr,
                                       CONST CHAR16 *UidStr, CONST CHAR16 *CidStr) {
  // The 3 counts one NUL per string, so empty strings still take a byte each. If the total does
  // not fit the 16-bit node length, CreateNodeOf returns NULL and nothing is written.
  UINTN Length = sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) + StrLen(HidStr) + StrLen(UidStr) + StrLen(CidStr) + 3;
  auto *AcpiEx = CreateNodeOf<ACPI_EXTENDED_HID_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_EXTENDED_DP, Length);
  if (AcpiEx != NULL) {
    AcpiEx->HID = TextToEisaId(HidText);
    AcpiEx->CID = TextToEisaId(CidText);
    AcpiEx->UID = Uid;
    CHAR8 *Strings = reinterpret_cast<CHAR8 *>(AcpiEx) + sizeof(ACPI_EXTENDED_HID_DEVICE_PATH);
    // Each call moves Strings past what it wrote, so the order of these calls is the order in the
    // node. With only UIDSTR given as "0", the tail is NUL, '0', NUL, NUL, which is 4 bytes.
    StrToAsciiAdvance(HidStr, &Strings);
    StrToAsciiAdvance(UidStr, &Strings);
    StrToAsciiAdvance(CidStr, &Strings);
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(AcpiEx);
}

}  // namespace

// The first parameter picks the type; reading it moves Text on, so the generic parser starts at
// the sub-type. The type is cut to 8 bits.
NODE_FROM_TEXT(PathFromText) {
  UINT8 Type = static_cast<UINT8>(TextToNumber(NextParamText(&Text)));
  return GenericNodeFromText(Type, Text);
}

NODE_FROM_TEXT(HardwarePathFromText) {
  return GenericNodeFromText(HARDWARE_DEVICE_PATH, Text);
}

// Device is read before Function because each read consumes the next parameter. Both are cut to 8
// bits, so a parsed 256 is stored as 0.
NODE_FROM_TEXT(PciFromText) {
  CHAR16 *Device = NextParamText(&Text);
  CHAR16 *Function = NextParamText(&Text);
  auto *Pci = CreateNodeOf<PCI_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_PCI_DP);
  if (Pci != NULL) {
    Pci->Device = static_cast<UINT8>(TextToNumber(Device));
    Pci->Function = static_cast<UINT8>(TextToNumber(Function));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Pci);
}

NODE_FROM_TEXT(PcCardFromText) {
  auto *PcCard = CreateNodeOf<PCCARD_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_PCCARD_DP);
  if (PcCard != NULL) {
    PcCard->FunctionNumber = static_cast<UINT8>(TextToNumber(NextParamText(&Text)));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(PcCard);
}

NODE_FROM_TEXT(MemoryMappedFromText) {
  CHAR16 *MemoryType = NextParamText(&Text);
  CHAR16 *Start = NextParamText(&Text);
  CHAR16 *End = NextParamText(&Text);
  auto *MemMap = CreateNodeOf<MEMMAP_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_MEMMAP_DP);
  if (MemMap != NULL) {
    MemMap->MemoryType = static_cast<UINT32>(TextToNumber(MemoryType));
    // Addresses go through the 64-bit reader, since UINTN has only 32 bits on 32-bit platforms and
    // would lose the upper half.
    MemMap->StartingAddress = TextToNumber64(Start);
    MemMap->EndingAddress = TextToNumber64(End);
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(MemMap);
}

NODE_FROM_TEXT(VenHwFromText) {
  return VendorNodeFromText(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, Text);
}

NODE_FROM_TEXT(CtrlFromText) {
  auto *Controller = CreateNodeOf<CONTROLLER_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP);
  if (Controller != NULL) {
    Controller->ControllerNumber = static_cast<UINT32>(TextToNumber(NextParamText(&Text)));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Controller);
}

NODE_FROM_TEXT(BmcFromText) {
  CHAR16 *InterfaceType = NextParamText(&Text);
  CHAR16 *BaseAddress = NextParamText(&Text);
  auto *Bmc = CreateNodeOf<BMC_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_BMC_DP);
  if (Bmc != NULL) {
    Bmc->InterfaceType = static_cast<UINT8>(TextToNumber(InterfaceType));
    // The address follows a single byte after the header and so sits at an odd offset, which needs
    // the unaligned write. Its text is read as hexadecimal, unlike InterfaceType.
    UnalignedWrite64(Bmc->BaseAddress, StrHexToU64(BaseAddress));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Bmc);
}

NODE_FROM_TEXT(AcpiPathFromText) {
  return GenericNodeFromText(ACPI_DEVICE_PATH, Text);
}

// Takes the HID from the text, where the shortcut parsers below supply a fixed one.
NODE_FROM_TEXT(AcpiFromText) {
  CHAR16 *Hid = NextParamText(&Text);
  CHAR16 *Uid = NextParamText(&Text);
  return AcpiNodeOf(TextToEisaId(Hid), Uid);
}

// A shortcut whose HID is implied by the name, leaving the UID as its one parameter. The five
// parsers after it work alike with other IDs.
NODE_FROM_TEXT(PciRootFromText) {
  return AcpiNodeOf(EISA_PNP_ID(0x0A03), NextParamText(&Text));
}
NODE_FROM_TEXT(PcieRootFromText) {
  return AcpiNodeOf(EISA_PNP_ID(0x0A08), NextParamText(&Text));
}
NODE_FROM_TEXT(FloppyFromText) {
  return AcpiNodeOf(EISA_PNP_ID(0x0604), NextParamText(&Text));
}
NODE_FROM_TEXT(KeyboardFromText) {
  return AcpiNodeOf(EISA_PNP_ID(0x0301), NextParamText(&Text));
}
NODE_FROM_TEXT(SerialFromText) {
  return AcpiNodeOf(EISA_PNP_ID(0x0501), NextParamText(&Text));
}
NODE_FROM_TEXT(ParallelPortFromText) {
  return AcpiNodeOf(EISA_PNP_ID(0x0401), NextParamText(&Text));
}

// The text gives CIDSTR before UIDSTR, but the node stores UIDSTR first. The reads follow the text
// and the names put the values in place; swapping two reads would silently exchange the strings.
NODE_FROM_TEXT(AcpiExFromText) {
  CHAR16 *Hid = NextParamText(&Text);
  CHAR16 *Cid = NextParamText(&Text);
  CHAR16 *Uid = NextParamText(&Text);
  CHAR16 *HidStr = NextParamText(&Text);
  CHAR16 *CidStr = NextParamText(&Text);
  CHAR16 *UidStr = NextParamText(&Text);
  return AcpiExNodeOf(Hid, Cid, static_cast<UINT32>(TextToNumber(Uid)), HidStr, UidStr, CidStr);
}

// Short form that gives the UID as a string: the numeric UID is 0, and HIDSTR and CIDSTR are
// stored as empty strings.
NODE_FROM_TEXT(AcpiExpFromText) {
  CHAR16 *Hid = NextParamText(&Text);
  CHAR16 *Cid = NextParamText(&Text);
  CHAR16 *UidStr = NextParamText(&Text);
  return AcpiExNodeOf(Hid, Cid, 0, u"", UidStr, u"");
}

// The first address fills the fixed ADR field and each further one adds 4 bytes, so three
// addresses make a 16-byte node. The node grows as the text is read, because the number of
// addresses is not known beforehand.
NODE_FROM_TEXT(AcpiAdrFromText) {
  auto *AcpiAdr = CreateNodeOf<ACPI_ADR_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_ADR_DP);
  if (AcpiAdr == NULL) {
    return NULL;
  }
  AcpiAdr->ADR = static_cast<UINT32>(TextToNumber(NextParamText(&Text)));
  UINTN Length = sizeof(ACPI_ADR_DEVICE_PATH);
  // An empty parameter ends the list, both at the end of the text and between two commas, so
  // addresses after a gap are not read.
  for (CHAR16 *Address = NextParamText(&Text); *Address != u'\0'; Address = NextParamText(&Text)) {
    // Checked before growing, because the length field has 16 bits and a larger value could not be
    // stored in the header.
    if (Length + sizeof(UINT32) > 0xFFFF) {
      PoolFree(AcpiAdr);
      return NULL;
    }
    auto *Grown = static_cast<ACPI_ADR_DEVICE_PATH *>(PoolRealloc(Length, Length + sizeof(UINT32), AcpiAdr));
    ASSERT_TEXT(Grown != NULL, "AcpiAdr != ((void *) 0)");
    if (Grown == NULL) {
      // A failed reallocation leaves the old block allocated, so it is freed here. The result goes
      // to Grown first, as assigning it straight to AcpiAdr would lose that block.
      PoolFree(AcpiAdr);
      return NULL;
    }
    AcpiAdr = Grown;
    // Length is still the old size here, which is the offset of the new entry. It is raised
    // afterwards and written to the header, so the node's length matches its contents after each
    // round.
    UnalignedWrite32(NodeBytes(AcpiAdr) + Length, static_cast<UINT32>(TextToNumber(Address)));
    Length += sizeof(UINT32);
    DevicePathNodeSetSize(AcpiAdr, Length);
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(AcpiAdr);
}
