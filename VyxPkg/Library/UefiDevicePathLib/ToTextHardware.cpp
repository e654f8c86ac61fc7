// Text forms of hardware and ACPI nodes.
#include "DevicePathToTextNodes.h"
#include "Library/BaseLib.h"

namespace {

constexpr UINT32 PNP_EISA_ID = 0x41D0;  // the compressed EISA id of "PNP"

// "%c%c%c%04X" of a compressed EISA id, written out by hand into a fixed buffer.
struct EISA_TEXT {
  // Three letters and four hex digits fill seven places; the eighth stays zero from the
  // initialiser and ends the string for %s.
  CHAR16 Text[8];
};

// The low 16 bits hold three letters of five bits each and the high 16 bits a four-digit number,
// so 0x0A0341D0 becomes "PNP0A03". The result is returned by value, which lets a caller hold the
// text of two ids at once.
EISA_TEXT EisaIdText(UINT32 Id) {
  static constexpr CHAR16 HexDigits[] = u"0123456789ABCDEF";
  EISA_TEXT Result = {};
  // A letter is stored as its place in the alphabet, so adding 0x40 gives the character: 0x41D0 >>
  // 10 is 16, giving 0x50 or 'P'. The mask drops the number's bits above it. An id of zero comes
  // out as "@@@0000".
  Result.Text[0] = static_cast<CHAR16>(0x40 + ((Id >> 10) & 0x1F));
  Result.Text[1] = static_cast<CHAR16>(0x40 + ((Id >> 5) & 0x1F));
  Result.Text[2] = static_cast<CHAR16>(0x40 + (Id & 0x1F));
  for (UINTN Digit = 0; Digit < 4; Digit++) {
    // The shifts run 28, 24, 20, 16, so the top digit is written first.
    Result.Text[3 + Digit] = HexDigits[(Id >> (28 - 4 * Digit)) & 0xF];
  }
  return Result;
}

// The three strings after the fixed part, each cut at the node's end.
struct ACPI_EX_STRINGS {
  CONST CHAR8 *Hid;
  CONST CHAR8 *Uid;
  CONST CHAR8 *Cid;
};

// The strings lie back to back after the fixed structure in the order Hid, Uid, Cid. The pointers
// returned lead into the node itself, so they are good only as long as the node is.
ACPI_EX_STRINGS AcpiExStrings(CONST VOID *Node) {
  CONST CHAR8 *Base = static_cast<CONST CHAR8 *>(Node);
  UINTN Length = NodeLength(Node);
  UINTN Offset = sizeof(ACPI_EXTENDED_HID_DEVICE_PATH);
  CONST CHAR8 *Strings[3];
  for (CONST CHAR8 *&String : Strings) {
    String = Base + Offset;
    // The length is bounded by the bytes left. A string without a NUL takes Offset exactly to
    // Length, and each later string then starts at the node's end with nothing left to measure.
    Offset += AsciiStrnLenS(String, Length - Offset);
    // The NUL is stepped over only inside the node; otherwise Offset would pass Length and the
    // unsigned subtraction above would wrap.
    if (Offset < Length) {
      Offset++;
    }
  }
  return {Strings[0], Strings[1], Strings[2]};
}

}  // namespace

// The device is printed before the function. Narrow fields here are widened to UINT32 to match
// what the format reads.
NODE_TO_TEXT(PciToText) {
  CONST auto *Pci = static_cast<CONST PCI_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"Pci(0x%x,0x%x)", static_cast<UINT32>(Pci->Device), static_cast<UINT32>(Pci->Function));
}

NODE_TO_TEXT(PcCardToText) {
  CONST auto *PcCard = static_cast<CONST PCCARD_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"PcCard(0x%x)", static_cast<UINT32>(PcCard->FunctionNumber));
}

NODE_TO_TEXT(MemoryMappedToText) {
  CONST auto *MemMap = static_cast<CONST MEMMAP_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"MemoryMapped(0x%x,0x%lx,0x%lx)", MemMap->MemoryType, MemMap->StartingAddress,
                     MemMap->EndingAddress);
}

NODE_TO_TEXT(ControllerToText) {
  CONST auto *Controller = static_cast<CONST CONTROLLER_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"Ctrl(0x%x)", Controller->ControllerNumber);
}

NODE_TO_TEXT(BmcToText) {
  CONST auto *Bmc = static_cast<CONST BMC_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"BMC(0x%x,0x%lx)", static_cast<UINT32>(Bmc->InterfaceType),
                     UnalignedRead64(Bmc->BaseAddress));
}

// Only ids whose low half is PNP get a name; other vendors are printed as the whole raw HID. A HID
// of 0x0A0341D0 with UID 0 gives "PciRoot(0x0)".
NODE_TO_TEXT(AcpiToText) {
  CONST auto *Acpi = static_cast<CONST ACPI_HID_DEVICE_PATH *>(Node);
  UINT32 Hid = Acpi->HID;
  UINT32 Uid = Acpi->UID;
  if ((Hid & 0xFFFF) != PNP_EISA_ID) {
    TextBufferCatPrint(Str, u"Acpi(0x%08x,0x%x)", Hid, Uid);
    return;
  }
  switch (Hid >> 16) {
    case 0x0A03:
      TextBufferCatPrint(Str, u"PciRoot(0x%x)", Uid);
      break;
    case 0x0A08:
      TextBufferCatPrint(Str, u"PcieRoot(0x%x)", Uid);
      break;
    case 0x0604:
      TextBufferCatPrint(Str, u"Floppy(0x%x)", Uid);
      break;
    case 0x0301:
      TextBufferCatPrint(Str, u"Keyboard(0x%x)", Uid);
      break;
    case 0x0501:
      TextBufferCatPrint(Str, u"Serial(0x%x)", Uid);
      break;
    case 0x0401:
      TextBufferCatPrint(Str, u"ParallelPort(0x%x)", Uid);
      break;
    // A PNP number with no name of its own keeps its digits: 0x0C0241D0 with UID 1 gives
    // "Acpi(PNP0c02,0x1)".
    default:
      TextBufferCatPrint(Str, u"Acpi(PNP%04x,0x%x)", Hid >> 16, Uid);
      break;
  }
}

NODE_TO_TEXT(AcpiExToText) {
  CONST auto *AcpiEx = static_cast<CONST ACPI_EXTENDED_HID_DEVICE_PATH *>(Node);
  ACPI_EX_STRINGS Strings = AcpiExStrings(Node);
  EISA_TEXT HidText = EisaIdText(AcpiEx->HID);
  EISA_TEXT CidText = EisaIdText(AcpiEx->CID);

  // This form is chosen before AllowShortcuts is looked at. With both id strings empty and a zero
  // UID, the Uid string is the only string printed.
  if (Strings.Hid[0] == '\0' && Strings.Cid[0] == '\0' && AcpiEx->UID == 0) {
    TextBufferCatPrint(Str, u"AcpiExp(%s,%s,%a)", HidText.Text, CidText.Text, Strings.Uid);
  } else if (AllowShortcuts) {
    // In the short form each of the three fields is printed once: the number when it is not zero,
    // otherwise its string.
    if (AcpiEx->HID == 0) {
      TextBufferCatPrint(Str, u"AcpiEx(%a,", Strings.Hid);
    } else {
      TextBufferCatPrint(Str, u"AcpiEx(%s,", HidText.Text);
    }
    if (AcpiEx->UID == 0) {
      TextBufferCatPrint(Str, u"%a,", Strings.Uid);
    } else {
      TextBufferCatPrint(Str, u"0x%x,", AcpiEx->UID);
    }
    if (AcpiEx->CID == 0) {
      TextBufferCatPrint(Str, u"%a)", Strings.Cid);
    } else {
      TextBufferCatPrint(Str, u"%s)", CidText.Text);
    }
  } else {
    // The full form prints numbers and strings alike. The strings go out as Hid, Cid, Uid, which
    // is not their order in the node.
    TextBufferCatPrint(Str, u"AcpiEx(%s,%s,0x%x,%a,%a,%a)", HidText.Text, CidText.Text, AcpiEx->UID, Strings.Hid,
                       Strings.Cid, Strings.Uid);
  }
}

NODE_TO_TEXT(AcpiAdrToText) {
  CONST auto *AcpiAdr = static_cast<CONST ACPI_ADR_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"AcpiAdr(0x%x", AcpiAdr->ADR);
  // The first ADR is part of the fixed structure, so only those after it are counted. Eight
  // further bytes give two more values, and a remainder under four bytes is dropped. The unsigned
  // subtraction relies on the node being at least as long as the structure.
  UINTN Extra = (NodeLength(Node) - sizeof(ACPI_ADR_DEVICE_PATH)) / sizeof(UINT32);
  CONST UINT8 *Next = static_cast<CONST UINT8 *>(Node) + sizeof(ACPI_ADR_DEVICE_PATH);
  for (UINTN Index = 0; Index < Extra; Index++) {
    TextBufferCatPrint(Str, u",0x%x", UnalignedRead32(Next + Index * sizeof(UINT32)));
  }
  TextBufferCatPrint(Str, u")");
}
