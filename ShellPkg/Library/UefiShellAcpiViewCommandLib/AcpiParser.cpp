// The field-table engine: the generic field walk, the value printers, the Generic Address Structure and the
// standard header, the hex dump and the checksum test.
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "AcpiView.h"

// Walks ACPI structures by tables of field descriptors, printing the fields and recording pointers
// to them. AcpiParseFields is the centre: AcpiParseHeader and AcpiParseGas hand it their own
// tables, and a formatter such as AcpiPrintGasField can re-enter it for a nested structure.
// Indentation, error count and highlighting are shared globals, so a walk adds its indent on entry
// and takes it off before returning. AcpiRecordHeader runs the same walk without tracing, to leave
// the header pointers set for later readers.
constinit UINT32 mAcpiIndent = 0;
constinit UINT32 mAcpiErrorCount = 0;
constinit UINT32 mAcpiWarningCount = 0;
constinit BOOLEAN mAcpiHighlight = FALSE;

// These point into the parsed table rather than holding copies, so they are usable only while that
// table's memory is, and may be NULL after AcpiRecordHeader meets a short table.
constinit VOID *mAcpiHdrSignature = nullptr;
constinit VOID *mAcpiHdrLength = nullptr;
constinit VOID *mAcpiHdrRevision = nullptr;
constinit VOID *mAcpiHdrChecksum = nullptr;
constinit VOID *mAcpiHdrOemId = nullptr;
constinit VOID *mAcpiHdrOemTableId = nullptr;
constinit VOID *mAcpiHdrOemRevision = nullptr;
constinit VOID *mAcpiHdrCreatorId = nullptr;
constinit VOID *mAcpiHdrCreatorRevision = nullptr;

namespace {

constexpr UINT32 kNameColumn = 36;
constexpr UINTN kYellow = 0x0E;
constexpr UINTN kGreen = 0x02;
constexpr UINTN kRed = 0x04;

// Each offset must equal the sum of the lengths before it, or the walk reports a mismatch; the
// last field ends at 32 + 4 = 36.
constexpr ACPI_FIELD_DESCRIPTOR kHeader[] = {
    {u"Signature", 4, 0, nullptr, AcpiPrintChars4, &mAcpiHdrSignature, nullptr, nullptr},
    {u"Length", 4, 4, u"%d", nullptr, &mAcpiHdrLength, nullptr, nullptr},
    {u"Revision", 1, 8, u"%d", nullptr, &mAcpiHdrRevision, nullptr, nullptr},
    {u"Checksum", 1, 9, u"0x%X", nullptr, &mAcpiHdrChecksum, nullptr, nullptr},
    {u"Oem ID", 6, 10, nullptr, AcpiPrintChars6, &mAcpiHdrOemId, nullptr, nullptr},
    {u"Oem Table ID", 8, 16, nullptr, AcpiPrintChars8, &mAcpiHdrOemTableId, nullptr, nullptr},
    {u"Oem Revision", 4, 24, u"0x%X", nullptr, &mAcpiHdrOemRevision, nullptr, nullptr},
    {u"Creator ID", 4, 28, nullptr, AcpiPrintChars4, &mAcpiHdrCreatorId, nullptr, nullptr},
    {u"Creator Revision", 4, 32, u"0x%X", nullptr, &mAcpiHdrCreatorRevision, nullptr, nullptr},
};

constexpr ACPI_FIELD_DESCRIPTOR kGas[] = {
    {u"Address Space ID", 1, 0, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Register Bit Width", 1, 1, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Register Bit Offset", 1, 2, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Address Size", 1, 3, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Address", 8, 4, u"0x%lx", nullptr, nullptr, nullptr, nullptr},
};

// The name column's width at the current indentation; a deep indentation leaves no room, not a wrap.
UINT32 NameWidth(UINT32 Indent) {
  // With mAcpiIndent at 2 and Indent at 2 the name gets 32 columns, so the colon lands in the same
  // place at either depth.
  const UINT32 Used = mAcpiIndent + Indent;
  return Used < kNameColumn ? kNameColumn - Used : 0;
}

VOID PrintValue(IN CONST CHAR8 *AsciiName, IN CONST ACPI_FIELD_DESCRIPTOR &Field, IN UINT8 *Ptr) {
  switch (Field.Length) {
    case 1:
      PrintToConOut(Field.Format, UINT32(*Ptr));
      break;
    case 2:
      // Fields need not be aligned within a table, so the wider ones go through unaligned reads.
      PrintToConOut(Field.Format, UINT32(UnalignedRead16(Ptr)));
      break;
    case 4:
      PrintToConOut(Field.Format, UnalignedRead32(Ptr));
      break;
    case 8:
      PrintToConOut(Field.Format, UnalignedRead64(Ptr));
      break;
    default:
      PrintToConOut(u"\nERROR: %a: CANNOT PARSE THIS FIELD, Field Length = %d\n", AsciiName, Field.Length);
      break;
  }
}

// Count must not exceed 8, the size of C. All eight values are always passed; the format decides
// how many are shown.
VOID PrintChars(IN CONST CHAR16 *Format, IN CONST CHAR16 *Fallback, IN CONST UINT8 *Ptr, IN UINTN Count) {
  UINT32 C[8] = {};
  for (UINTN Index = 0; Index < Count; ++Index) {
    C[Index] = Ptr[Index];
  }
  PrintToConOut(Format != nullptr ? Format : Fallback, C[0], C[1], C[2], C[3], C[4], C[5], C[6], C[7]);
}

}  // namespace

// Keeps the background bits and swaps the foreground: a saved 0x17 with kYellow becomes 0x10 |
// 0x0E = 0x1E. Set remembers the switch as it was, so the destructor restores exactly when a
// colour was applied.
ACPI_HIGHLIGHT::ACPI_HIGHLIGHT(UINTN Foreground) : Set(mAcpiHighlight), Saved(0) {
  if (Set) {
    Saved = UINTN(gST->ConOut->Mode->Attribute);
    gST->ConOut->SetAttribute(gST->ConOut, (Saved & 0x70) | Foreground);
  }
}

ACPI_HIGHLIGHT::~ACPI_HIGHLIGHT() {
  if (Set) {
    gST->ConOut->SetAttribute(gST->ConOut, Saved);
  }
}

VOID AcpiCountError() {
  mAcpiErrorCount++;
}

// Subtracts instead of adding, so a huge Offset or Size cannot wrap past the test. Offset 40 and
// Size 8 in a Bound of 44 fail, as 8 exceeds the 4 bytes left.
BOOLEAN AcpiFits(IN CONST CHAR8 *What, IN UINT64 Offset, IN UINT64 Size, IN UINT64 Bound) {
  if (Offset <= Bound && Size <= Bound - Offset) {
    return TRUE;
  }
  AcpiCountError();
  PrintToConOut(u"\nERROR: %a at offset 0x%lx (0x%lx bytes) lies outside its structure of 0x%lx bytes.\n", What, Offset,
                Size, Bound);
  return FALSE;
}

VOID AcpiPrintFieldName(IN UINT32 Indent, IN CONST CHAR16 *Name) {
  PrintToConOut(u"%*a%-*s : ", mAcpiIndent + Indent, "", NameWidth(Indent), Name);
}

VOID AcpiPrintChars8(IN CONST CHAR16 *Format, IN UINT8 *Ptr) {
  PrintChars(Format, u"%c%c%c%c%c%c%c%c", Ptr, 8);
}

VOID AcpiPrintChars6(IN CONST CHAR16 *Format, IN UINT8 *Ptr) {
  PrintChars(Format, u"%c%c%c%c%c%c", Ptr, 6);
}

VOID AcpiPrintChars4(IN CONST CHAR16 *Format, IN UINT8 *Ptr) {
  PrintChars(Format, u"%c%c%c%c", Ptr, 4);
}

VOID AcpiPrintBytes3(IN CONST CHAR16 *Format, IN UINT8 *Ptr) {
  PrintChars(Format, u"%c%c%c", Ptr, 3);
}

VOID AcpiPrintUint24(IN CONST CHAR16 *Format, IN UINT8 *Ptr) {
  // Joins the bytes lowest first: 0x56, 0x34, 0x12 print as 0x123456.
  PrintToConOut(Format, UINT32(Ptr[0]) | UINT32(Ptr[1]) << 8 | UINT32(Ptr[2]) << 16);
}

// Lets a field table show a nested address structure, indented two further than the fields around
// it.
VOID AcpiPrintGasField(IN CONST CHAR16 *, IN UINT8 *Ptr) {
  AcpiParseGas(Ptr, 2);
}

// Reads 12 bytes without a length to check against, so the caller must know they are there. The
// line break comes first because the field's name has already been printed.
UINT32 AcpiParseGas(IN UINT8 *Ptr, IN UINT32 Indent) {
  PrintToConOut(u"\n");
  return AcpiParseFields(TRUE, Indent, nullptr, Ptr, 12, kGas, AcpiFieldCount(kGas));
}

UINT32 AcpiParseHeader(IN UINT8 *Ptr) {
  return AcpiParseFields(TRUE, 0, "ACPI Table Header", Ptr, kAcpiHeaderSize, kHeader, AcpiFieldCount(kHeader));
}

// Clears the pointers first, since the walk stops at the first field that does not fit and would
// otherwise leave later ones aimed at an earlier table. TRUE means the whole header fitted.
BOOLEAN AcpiRecordHeader(IN UINT8 *Ptr, IN UINT32 Length) {
  for (const ACPI_FIELD_DESCRIPTOR &Field : kHeader) {
    *Field.ItemPtr = nullptr;
  }
  return AcpiParseFields(FALSE, 0, nullptr, Ptr, Length, kHeader, AcpiFieldCount(kHeader)) == kAcpiHeaderSize;
}

// Returns the bytes consumed, which is less than the table describes when Length cuts it short.
// Pointers are recorded with or without Trace, but formatters and validators run only when
// tracing.
UINT32 AcpiParseFields(IN BOOLEAN Trace, IN UINT32 Indent, IN CONST CHAR8 *AsciiName OPTIONAL, IN UINT8 *Ptr,
                       IN UINT32 Length, IN CONST ACPI_FIELD_DESCRIPTOR *Table, IN UINT32 FieldCount) {
  mAcpiIndent += Indent;
  if (Trace && AsciiName != nullptr) {
    ACPI_HIGHLIGHT Colour(kYellow);
    PrintToConOut(u"%*a%-*a :\n", mAcpiIndent, "", NameWidth(0), AsciiName);
  }
  UINT32 Offset = 0;
  for (UINT32 Index = 0; Index < FieldCount; ++Index) {
    const ACPI_FIELD_DESCRIPTOR &Field = Table[Index];
    // Widened to 64 bits so the sum cannot wrap; a field that only partly fits is not read at all.
    if (UINT64(Offset) + Field.Length > Length) {
      break;
    }
    // A mismatch is counted even without Trace, and the walk carries on from its running offset,
    // not from the one in the descriptor.
    if (Offset != Field.Offset) {
      AcpiCountError();
      PrintToConOut(u"\nERROR: %a: Offset Mismatch for %s\nCurrentOffset = %d FieldOffset = %d\n", AsciiName,
                    Field.Name, Offset, Field.Offset);
    }
    if (Trace) {
      AcpiPrintFieldName(2, Field.Name);
      if (Field.PrintFormatter != nullptr) {
        Field.PrintFormatter(Field.Format, Ptr);
      } else if (Field.Format != nullptr) {
        PrintValue(AsciiName, Field, Ptr);
        // Reached only for fields printed by Format; a field with its own PrintFormatter is not
        // validated.
        if (Field.FieldValidator != nullptr) {
          Field.FieldValidator(Ptr, Field.Context);
        }
      }
      PrintToConOut(u"\n");
    }
    if (Field.ItemPtr != nullptr) {
      *Field.ItemPtr = Ptr;
    }
    Offset += Field.Length;
    Ptr += Field.Length;
  }
  mAcpiIndent -= Indent;
  return Offset;
}

VOID AcpiHexDump(IN UINT8 *Ptr, IN UINT32 Length) {
  PrintToConOut(u"Address  : 0x%p\n", Ptr);
  PrintToConOut(u"Length   : %d\n", Length);
  CHAR8 Ascii[17] = {};
  UINTN Column = 0;
  for (UINT32 Index = 0; Index < Length; ++Index) {
    if (Index % 16 == 0) {
      // The characters of a finished row are printed when the next row starts, and those of the
      // last row after the loop.
      Ascii[Column] = '\0';
      PrintToConOut(u"  %a\n%08X : ", Ascii, Index);
      Column = 0;
    } else if (Index % 8 == 0) {
      PrintToConOut(u"- ");
    }
    PrintToConOut(u"%02X ", UINT32(Ptr[Index]));
    Ascii[Column++] = Ptr[Index] >= 0x20 && Ptr[Index] <= 0x7E ? CHAR8(Ptr[Index]) : '.';
  }
  Ascii[Column] = '\0';
  const UINT32 Rest = Length % 16;
  if (Rest != 0) {
    // Pads a short last row to the 50 columns of a full one, 16 * 3 plus the 2 of the middle dash.
    // Five bytes need 50 - 15 = 35; ten bytes have already printed the dash, so 48 - 30 = 18.
    PrintToConOut(u"%*a", Rest < 9 ? 50 - 3 * Rest : 48 - 3 * Rest, "");
  }
  PrintToConOut(u"  %a", Ascii);
}

BOOLEAN AcpiVerifyChecksum(IN UINT8 *Ptr, IN UINT32 Length) {
  UINT8 Sum = 0;
  for (UINT32 Index = 0; Index < Length; ++Index) {
    // The sum is kept modulo 256 and a valid table comes to zero: 0xF0, 0x20, 0xF0 add up to
    // 0x200, which leaves 0.
    Sum = UINT8(Sum + Ptr[Index]);
  }
  if (Sum == 0) {
    ACPI_HIGHLIGHT Colour(kGreen);
    PrintToConOut(u"\n\nTable Checksum : OK\n\n");
  } else {
    AcpiCountError();
    ACPI_HIGHLIGHT Colour(kRed);
    PrintToConOut(u"\n\nTable Checksum : FAILED (0x%X)\n\n", UINT32(Sum));
  }
  return Sum == 0;
}
