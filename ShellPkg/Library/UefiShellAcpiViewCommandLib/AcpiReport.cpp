// Per table: the report filter (shown, listed, dumped or passed over), the dump to a file, and the dispatch to
// the table's parser through the registry.
#include <Library/PrintLib.h>
#include <Library/ShellLib.h>
#include <Protocol/SimpleFileSystem.h>

#include "AcpiView.h"
#include "AcpiViewStrings.h"

// Decides per table what the report does with it and hands the table to the parser registered for
// its signature. AcpiProcessTable records the header, gets a trace flag from AcpiReportTable and
// calls the parser with that flag even when it is FALSE, so a table that is not shown still
// reaches its parser. The mode, selection and counters are shared with the command handler, which
// clears them through AcpiResetRunState, sets the mode from the options and reads the results
// after the walk. The registry is filled separately and outlives the runs.
constinit ACPI_REPORT_MODE mAcpiReportMode = AcpiReportAll;
constinit UINT32 mAcpiSelectedSignature = 0;
constinit CONST CHAR16 *mAcpiSelectedName = nullptr;
constinit BOOLEAN mAcpiSelectedFound = FALSE;
constinit UINT32 mAcpiListCount = 0;
constinit UINT32 mAcpiDumpCount = 0;
constinit ACPI_PARSER_REGISTRY_ENTRY mAcpiParserRegistry[kAcpiParserSlots] = {};
constinit VOID *mAcpiXsdtOemTableId = nullptr;

namespace {

constexpr UINTN kLightBlue = 0x09;
constexpr UINTN kCyan = 0x03;
constexpr UINTN kDumpNameBytes = 256;

// The colour lasts until the function returns, when the destructor of Colour puts the saved
// attribute back.
VOID PrintBanner(IN UINT8 *Signature) {
  ACPI_HIGHLIGHT Colour(kLightBlue);
  PrintToConOut(u"\n\n --------------- %c%c%c%c Table --------------- \n\n", UINT32(Signature[0]), UINT32(Signature[1]),
                UINT32(Signature[2]), UINT32(Signature[3]));
}

}  // namespace

// Has to run before the options are read, because the handler sets the mode and the selection
// afterwards.
VOID AcpiResetRunState() {
  mAcpiReportMode = AcpiReportAll;
  mAcpiSelectedSignature = 0;
  mAcpiSelectedName = nullptr;
  mAcpiSelectedFound = FALSE;
  mAcpiListCount = 0;
  mAcpiDumpCount = 0;
  mAcpiErrorCount = 0;
  mAcpiWarningCount = 0;
  mAcpiXsdtOemTableId = nullptr;
}

// One pass looks for a duplicate and remembers the first free slot. The scan goes on past a free
// slot, so that a signature held further along is still found and refused. Signature 0 is rejected
// because it marks a slot as free.
EFI_STATUS AcpiRegisterParser(IN UINT32 Signature, IN ACPI_PARSER ParserProc) {
  if (Signature == 0 || ParserProc == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ACPI_PARSER_REGISTRY_ENTRY *Free = nullptr;
  for (ACPI_PARSER_REGISTRY_ENTRY &Slot : mAcpiParserRegistry) {
    if (Slot.Signature == Signature && Slot.ParserProc != nullptr) {
      return EFI_ALREADY_STARTED;
    }
    if (Free == nullptr && Slot.Signature == 0) {
      Free = &Slot;
    }
  }
  if (Free == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  *Free = {Signature, ParserProc};
  return EFI_SUCCESS;
}

ACPI_PARSER AcpiFindParser(IN UINT32 Signature) {
  if (Signature == 0) {
    return nullptr;
  }
  for (const ACPI_PARSER_REGISTRY_ENTRY &Slot : mAcpiParserRegistry) {
    if (Slot.Signature == Signature) {
      return Slot.ParserProc;
    }
  }
  return nullptr;
}

BOOLEAN AcpiReportTable(IN UINT32 Signature, IN UINT8 *Ptr, IN UINT32 Length) {
  // The first character sits in the low byte, so on a little-endian machine the bytes of the
  // parameter come in reading order.
  auto *Bytes = reinterpret_cast<UINT8 *>(&Signature);
  switch (mAcpiReportMode) {
    case AcpiReportAll:
      PrintBanner(Bytes);
      return TRUE;
    case AcpiReportOneTable:
      if (Signature != mAcpiSelectedSignature) {
        return FALSE;
      }
      mAcpiSelectedFound = TRUE;
      PrintBanner(Bytes);
      return TRUE;
    case AcpiReportList:
      // The count is still 0 only for the first table, so the heading is printed once. The handler
      // reports the RSDP first, which makes it number 1 in the list.
      if (mAcpiListCount == 0) {
        ACPI_HIGHLIGHT Colour(kCyan);
        PrintToConOut(u"\nInstalled Table(s):\n");
      }
      mAcpiListCount++;
      PrintToConOut(u"\t%4d. %c%c%c%c\n", mAcpiListCount, UINT32(Bytes[0]), UINT32(Bytes[1]), UINT32(Bytes[2]),
                    UINT32(Bytes[3]));
      return FALSE;
    case AcpiReportDump:
      // Each table with the selected signature is dumped, so several SSDTs give several files.
      // Found means that the signature matched, not that the file was written.
      if (Signature == mAcpiSelectedSignature) {
        mAcpiSelectedFound = TRUE;
        AcpiDumpTableToFile(Ptr, Length);
      }
      return FALSE;
  }
  return FALSE;
}

// With the value "SSDT", the extension "bin" and Count 1 the name is ".\SSDT0001.bin". At most 64
// characters of the value are kept: with a four-digit number the longest name takes 75 characters
// with its terminator, well within the 128 that both callers provide.
VOID AcpiDumpFileName(OUT CHAR16 *Name, IN UINTN Size, IN CONST CHAR16 *Extension, IN UINT32 Count) {
  constexpr UINTN kKept = 64;
  CHAR16 Safe[kKept + 1];
  UINTN Length = 0;
  for (CONST CHAR16 *Char = mAcpiSelectedName; Char != nullptr && *Char != u'\0' && Length < kKept; ++Char) {
    const BOOLEAN Plain =
        (*Char >= u'A' && *Char <= u'Z') || (*Char >= u'a' && *Char <= u'z') || (*Char >= u'0' && *Char <= u'9');
    Safe[Length++] = Plain ? *Char : u'_';
  }
  Safe[Length] = u'\0';
  UnicodeFormat(Name, Size, u".\\%s%04d.%s", Safe, Count, Extension);
}

BOOLEAN AcpiDumpTableToFile(IN UINT8 *Ptr, IN UINT32 Length) {
  CHAR16 Name[kDumpNameBytes / sizeof(CHAR16)];
  AcpiDumpFileName(Name, sizeof Name, u"bin", mAcpiDumpCount);
  // The number is used up before the file is opened, so a dump that fails does not pass its name
  // on to the next table.
  mAcpiDumpCount++;
  // A longer file of the same name would keep its tail after the table: the file is made afresh.
  SHELL_FILE_HANDLE File = nullptr;
  // Without the create flag this open succeeds only when the file already exists, which is the
  // case where it must be deleted first.
  if (!EFI_ERROR(ShellLibOpenFileByName(Name, &File, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0))) {
    ShellLibDeleteFile(&File);
  }
  if (EFI_ERROR(
          ShellLibOpenFileByName(Name, &File, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_ACPIVIEW_READONLY_MEDIA, mAcpiViewHiiHandle, u"acpiview");
    return FALSE;
  }
  PrintToConOut(u"Dumping ACPI table to : %s ... ", Name);
  UINTN Written = Length;
  if (EFI_ERROR(ShellLibWriteFile(File, &Written, Ptr))) {
    PrintToConOut(u"ERROR: Failed to dump table to binary file.\n");
    Written = 0;
  } else {
    PrintToConOut(u"DONE.\n");
  }
  ShellLibCloseFile(&File);
  return Written == Length;
}

VOID AcpiProcessTable(IN UINT8 *Ptr) {
  if (!AcpiRecordHeader(Ptr, kAcpiHeaderSize)) {
    return;
  }
  // The mAcpiHdr pointers describe the last header parsed. The values are copied here, before a
  // parser can record another header and change them.
  const UINT32 Signature = AcpiRecorded32(mAcpiHdrSignature);
  const UINT32 Length = AcpiRecorded32(mAcpiHdrLength);
  const UINT8 Revision = AcpiRecorded8(mAcpiHdrRevision);
  const BOOLEAN Trace = AcpiReportTable(Signature, Ptr, Length);
  if (Trace) {
    AcpiHexDump(Ptr, Length);
    AcpiVerifyChecksum(Ptr, Length);
  }
  if (const ACPI_PARSER Parser = AcpiFindParser(Signature); Parser != nullptr) {
    Parser(Trace, Ptr, Length, Revision);
    return;
  }
  // Without a registered parser only the common header can be shown field by field; the hex dump
  // above covers the rest.
  if (Trace) {
    AcpiParseHeader(Ptr);
  }
}
