// The ACPI table viewer: the run state of one acpiview run, the parser registry, the field-table engine that
// every table parser is built from, and the report filter that decides whether a table is shown, listed or
// dumped. All literal texts go to the console itself (PrintToConOut); only the HII strings go to standard output.
#pragma once

#include <Library/BaseLib.h>
#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

// The table parsers: (Trace, start of the table, its length, its revision).
using ACPI_PARSER = VOID (*)(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);

struct ACPI_PARSER_REGISTRY_ENTRY {
  UINT32 Signature;  // first character in the low byte; 0 marks a free slot
  ACPI_PARSER ParserProc;
};

inline constexpr UINTN kAcpiParserSlots = 16;
extern ACPI_PARSER_REGISTRY_ENTRY mAcpiParserRegistry[kAcpiParserSlots];

EFI_STATUS AcpiRegisterParser(IN UINT32 Signature, IN ACPI_PARSER ParserProc);
// The parser registered for Signature, NULL when there is none (0 is never looked up).
ACPI_PARSER AcpiFindParser(IN UINT32 Signature);

enum ACPI_REPORT_MODE : UINT32 {
  AcpiReportAll = 0,
  AcpiReportOneTable = 1,
  AcpiReportList = 2,
  AcpiReportDump = 3,
};

extern ACPI_REPORT_MODE mAcpiReportMode;
extern UINT32 mAcpiSelectedSignature;
extern CONST CHAR16 *mAcpiSelectedName;
extern BOOLEAN mAcpiSelectedFound;
extern UINT32 mAcpiListCount;
extern UINT32 mAcpiDumpCount;
extern UINT32 mAcpiErrorCount;
extern UINT32 mAcpiWarningCount;
extern BOOLEAN mAcpiHighlight;
extern UINT32 mAcpiIndent;
extern EFI_HII_HANDLE mAcpiViewHiiHandle;

// One field of a structure: how it is printed, checked and recorded.
using ACPI_FIELD_PRINTER = VOID (*)(IN CONST CHAR16 *Format, IN UINT8 *Ptr);
using ACPI_FIELD_VALIDATOR = VOID (*)(IN UINT8 *Ptr, IN VOID *Context);

struct ACPI_FIELD_DESCRIPTOR {
  CONST CHAR16 *Name;
  UINT32 Length;
  UINT32 Offset;
  CONST CHAR16 *Format;
  ACPI_FIELD_PRINTER PrintFormatter;
  VOID **ItemPtr;
  ACPI_FIELD_VALIDATOR FieldValidator;
  VOID *Context;
};

template <UINTN N>
constexpr UINT32 AcpiFieldCount(const ACPI_FIELD_DESCRIPTOR (&)[N]) {
  return UINT32(N);
}

// Walks Table over Length bytes from Ptr and returns the offset reached (the end of the last whole field).
UINT32 AcpiParseFields(IN BOOLEAN Trace, IN UINT32 Indent, IN CONST CHAR8 *AsciiName OPTIONAL, IN UINT8 *Ptr,
                       IN UINT32 Length, IN CONST ACPI_FIELD_DESCRIPTOR *Table, IN UINT32 FieldCount);
// Parses Table when its whole field table is known at compile time.
template <UINTN N>
UINT32 AcpiParse(IN BOOLEAN Trace, IN UINT32 Indent, IN CONST CHAR8 *AsciiName, IN UINT8 *Ptr, IN UINT32 Length,
                 const ACPI_FIELD_DESCRIPTOR (&Table)[N]) {
  return AcpiParseFields(Trace, Indent, AsciiName, Ptr, Length, Table, UINT32(N));
}

VOID AcpiPrintFieldName(IN UINT32 Indent, IN CONST CHAR16 *Name);
VOID AcpiPrintChars8(IN CONST CHAR16 *Format, IN UINT8 *Ptr);
VOID AcpiPrintChars6(IN CONST CHAR16 *Format, IN UINT8 *Ptr);
VOID AcpiPrintChars4(IN CONST CHAR16 *Format, IN UINT8 *Ptr);
VOID AcpiPrintBytes3(IN CONST CHAR16 *Format, IN UINT8 *Ptr);
VOID AcpiPrintUint24(IN CONST CHAR16 *Format, IN UINT8 *Ptr);
VOID AcpiPrintGasField(IN CONST CHAR16 *Format, IN UINT8 *Ptr);
UINT32 AcpiParseGas(IN UINT8 *Ptr, IN UINT32 Indent);
UINT32 AcpiParseHeader(IN UINT8 *Ptr);
VOID AcpiCountError();
// Whether Size bytes at Offset lie inside a structure of Bound bytes; when not, the error is counted and named
// (what, where and how long), and the caller leaves the rest of that structure alone.
BOOLEAN AcpiFits(IN CONST CHAR8 *What, IN UINT64 Offset, IN UINT64 Size, IN UINT64 Bound);
// The bytes of a sub-structure that may be parsed: its own length, but no more than the table has left.
inline UINT32 AcpiBounded(IN UINT64 StructureLength, IN UINT32 Offset, IN UINT32 TableLength) {
  const UINT32 Left = Offset < TableLength ? TableLength - Offset : 0;
  return StructureLength < Left ? UINT32(StructureLength) : Left;
}
VOID AcpiHexDump(IN UINT8 *Ptr, IN UINT32 Length);
BOOLEAN AcpiVerifyChecksum(IN UINT8 *Ptr, IN UINT32 Length);
BOOLEAN AcpiReportTable(IN UINT32 Signature, IN UINT8 *Ptr, IN UINT32 Length);
BOOLEAN AcpiDumpTableToFile(IN UINT8 *Ptr, IN UINT32 Length);
// ".\NAMEnnnn.EXT" in the current directory, NAME the "-s" value as typed, except that a character other than
// a letter or digit becomes '_' (so the value cannot lead out of the directory); cut to fit Size bytes.
VOID AcpiDumpFileName(OUT CHAR16 *Name, IN UINTN Size, IN CONST CHAR16 *Extension, IN UINT32 Count);
VOID AcpiProcessTable(IN UINT8 *Ptr);

// The nine rows of the standard table header, recording nothing (the engine's own header table records).
#define ACPI_HEADER_ROWS                                                             \
  {u"Signature", 4, 0, nullptr, AcpiPrintChars4, nullptr, nullptr, nullptr},         \
      {u"Length", 4, 4, u"%d", nullptr, nullptr, nullptr, nullptr},                  \
      {u"Revision", 1, 8, u"%d", nullptr, nullptr, nullptr, nullptr},                \
      {u"Checksum", 1, 9, u"0x%X", nullptr, nullptr, nullptr, nullptr},              \
      {u"Oem ID", 6, 10, nullptr, AcpiPrintChars6, nullptr, nullptr, nullptr},       \
      {u"Oem Table ID", 8, 16, nullptr, AcpiPrintChars8, nullptr, nullptr, nullptr}, \
      {u"Oem Revision", 4, 24, u"0x%X", nullptr, nullptr, nullptr, nullptr},         \
      {u"Creator ID", 4, 28, nullptr, AcpiPrintChars4, nullptr, nullptr, nullptr}, { \
    u"Creator Revision", 4, 32, u"0x%X", nullptr, nullptr, nullptr, nullptr          \
  }

inline constexpr UINT32 kAcpiHeaderSize = 36;

// What the engine's header table recorded of the last header it parsed (NULL for a field the table was too
// short to hold).
extern VOID *mAcpiHdrSignature;
extern VOID *mAcpiHdrLength;
extern VOID *mAcpiHdrRevision;
extern VOID *mAcpiHdrOemTableId;
// Parses the header silently and records its fields above; false when it is shorter than a whole header.
BOOLEAN AcpiRecordHeader(IN UINT8 *Ptr, IN UINT32 Length);

// A recorded field's value; Fallback when it was not recorded.
inline UINT8 AcpiRecorded8(VOID *Field, UINT8 Fallback = 0) {
  return Field == nullptr ? Fallback : *static_cast<UINT8 *>(Field);
}
inline UINT16 AcpiRecorded16(VOID *Field, UINT16 Fallback = 0) {
  return Field == nullptr ? Fallback : UnalignedRead16(Field);
}
inline UINT32 AcpiRecorded32(VOID *Field, UINT32 Fallback = 0) {
  return Field == nullptr ? Fallback : UnalignedRead32(Field);
}
inline UINT64 AcpiRecorded64(VOID *Field, UINT64 Fallback = 0) {
  return Field == nullptr ? Fallback : UnalignedRead64(Field);
}

// Sets the console attribute to Foreground on the current background while highlighting is on, and puts the
// saved attribute back when it goes.
class ACPI_HIGHLIGHT {
 public:
  explicit ACPI_HIGHLIGHT(UINTN Foreground);
  ~ACPI_HIGHLIGHT();
  ACPI_HIGHLIGHT(const ACPI_HIGHLIGHT &) = delete;
  ACPI_HIGHLIGHT &operator=(const ACPI_HIGHLIGHT &) = delete;

 private:
  BOOLEAN Set;
  UINTN Saved;
};

// The table parsers (Parsers/).
VOID AcpiParseRsdp(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);
VOID AcpiParseXsdt(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);
VOID AcpiParseFadt(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);
VOID AcpiParseDsdt(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);
VOID AcpiParseSsdt(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);
VOID AcpiParseSpcr(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);
VOID AcpiParseBgrt(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);
VOID AcpiParseMcfg(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);
VOID AcpiParseDbg2(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);
VOID AcpiParseSrat(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);
VOID AcpiParseSlit(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);
VOID AcpiParseMadt(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);
VOID AcpiParseIort(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);
VOID AcpiParseGtdt(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision);

// The XSDT's OEM table id, which the FADT is compared with (NULL before an XSDT is parsed).
extern VOID *mAcpiXsdtOemTableId;

// Resets what one run keeps (the registry and the highlighting setting stay).
VOID AcpiResetRunState();
