// The acpiview handler: options, the root pointer in the configuration table, the walk and the statistics.
#include <Guid/Acpi.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellAcpiViewCommandLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/SimpleFileSystem.h>

#include "AcpiView.h"
#include "AcpiViewStrings.h"

namespace {

// Carries out one acpiview command. AcpiViewCommand resets the run state, parses the arguments and
// passes them to Run, which checks the options, sets the report mode, finds the root pointer and
// calls its parser. That is the only parser called from here, so any other table has to be reached
// through it. What the walk found comes back in shared variables: mAcpiSelectedFound and the error
// and warning counts. The highlighting setting is not reset and carries over to the next run.
constexpr SHELL_FLAG_ITEM kFlags[] = {
    {u"/?", ShellFlagPlain}, {u"-c", ShellFlagPlain}, {u"-d", ShellFlagPlain}, {u"-h", ShellFlagValue},
    {u"-l", ShellFlagPlain}, {u"-s", ShellFlagValue}, {u"-v", ShellFlagPlain}, {nullptr, ShellFlagPlain},
};
// Same layout as SignatureOf and the registry, first character in the low byte: 0x50445352.
constexpr UINT32 kRsdpSignature = 'R' | 'S' << 8 | 'D' << 16 | 'P' << 24;
constexpr UINTN kRevisionOffset = 15;
constexpr UINTN kLengthOffset = 20;
constexpr UINTN kRed = 0x04;

// Returns the status it was given, so that a caller can report a problem and leave in one
// statement.
SHELL_STATUS Say(IN EFI_STRING_ID Id, IN SHELL_STATUS Status, IN CONST CHAR16 *First = nullptr,
                 IN CONST CHAR16 *Second = nullptr) {
  ShellPrintHiiAt(-1, -1, nullptr, Id, mAcpiViewHiiHandle, u"acpiview", First, Second);
  return Status;
}

// The first four characters in memory order, upper-cased; a shorter value is padded with zero bytes, which no
// table's signature holds, so that it matches no table.
UINT32 SignatureOf(IN CONST CHAR16 *Text) {
  // "dsdt" gives the bytes D, S, D, T and so 0x54445344. Characters after the fourth are ignored:
  // "SSDT2" selects the SSDT tables, while a dump file name still uses the whole value.
  UINT8 Bytes[4] = {0, 0, 0, 0};
  for (UINTN Index = 0; Index < 4 && Text[Index] != u'\0'; ++Index) {
    const CHAR8 Low = CHAR8(Text[Index] & 0xFF);
    Bytes[Index] = UINT8(Low >= 'a' && Low <= 'z' ? Low - 'a' + 'A' : Low);
  }
  return UINT32(Bytes[0]) | UINT32(Bytes[1]) << 8 | UINT32(Bytes[2]) << 16 | UINT32(Bytes[3]) << 24;
}

// A word that is not recognised leaves the setting as it was and reports no error. Case does not
// matter.
VOID ApplyHighlight(IN CONST CHAR16 *Value) {
  CHAR8 Word[8] = {};
  if (StrToAsciiCopyS(Value, Word, sizeof Word) != RETURN_SUCCESS) {
    return;  // eight characters or more: no word it knows
  }
  if (AsciiStriCompare(Word, "ON") == 0 || AsciiStriCompare(Word, "TRUE") == 0) {
    mAcpiHighlight = TRUE;
  } else if (AsciiStriCompare(Word, "OFF") == 0 || AsciiStriCompare(Word, "FALSE") == 0) {
    mAcpiHighlight = FALSE;
  }
}

// Tries the directory by creating and deleting a file named like the first dump, but with the
// extension tmp. The name is built from mAcpiSelectedName, which must therefore be set before the
// call.
BOOLEAN DirectoryIsWritable() {
  CHAR16 Name[256 / sizeof(CHAR16)];
  AcpiDumpFileName(Name, sizeof Name, u"tmp", mAcpiDumpCount);
  SHELL_FILE_HANDLE File = nullptr;
  if (EFI_ERROR(
          ShellLibOpenFileByName(Name, &File, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0))) {
    return FALSE;
  }
  ShellLibDeleteFile(&File);
  return TRUE;
}

// Only the entry with the ACPI 2.0 GUID counts. A NULL table pointer in that entry looks the same
// to the caller as no entry at all.
UINT8 *FindRsdp() {
  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; ++Index) {
    if (CompareMem(&gST->ConfigurationTable[Index].VendorGuid, &gEfiAcpi20TableGuid, sizeof(EFI_GUID)) == 0) {
      return static_cast<UINT8 *>(gST->ConfigurationTable[Index].VendorTable);
    }
  }
  return nullptr;
}

// Keeps the background bits of Saved and replaces the foreground with red: 0x1F becomes 0x14. A
// count of 0 sets Saved again, because the line before may have left the console red.
VOID PrintCount(IN CONST CHAR16 *Format, IN UINT32 Count, IN UINTN Saved) {
  if (mAcpiHighlight) {
    gST->ConOut->SetAttribute(gST->ConOut, Count != 0 ? (Saved & 0x70) | kRed : Saved);
  }
  PrintToConOut(Format, Count);
}

VOID PrintStatistics() {
  const UINTN Saved = UINTN(gST->ConOut->Mode->Attribute);
  PrintToConOut(u"\nTable Statistics:\n");
  PrintCount(u"\t%d Error(s)\n", mAcpiErrorCount, Saved);
  PrintCount(u"\t%d Warning(s)\n", mAcpiWarningCount, Saved);
  if (mAcpiHighlight) {
    gST->ConOut->SetAttribute(gST->ConOut, Saved);
  }
}

// The option conflicts are checked before any state is changed, so a command line refused by them
// leaves the highlighting setting alone.
SHELL_STATUS Run(IN SHELL_ARG_PACKAGE *Package) {
  if (ShellArgsCountPositional(Package) > 1) {
    return Say(STR_ACPIVIEW_TOO_MANY, SHELL_INVALID_PARAMETER);
  }
  if (ShellArgsHasFlag(Package, u"-?")) {
    return Say(STR_GET_HELP_ACPIVIEW, SHELL_SUCCESS);
  }
  CONST CHAR16 *Selected = ShellArgsGetValue(Package, u"-s");
  if (ShellArgsHasFlag(Package, u"-s") && Selected == nullptr) {
    return Say(STR_ACPIVIEW_MISSING_ARG, SHELL_INVALID_PARAMETER, u"-s");
  }
  if (ShellArgsHasFlag(Package, u"-s") && ShellArgsHasFlag(Package, u"-l")) {
    return Say(STR_ACPIVIEW_TOO_MANY, SHELL_INVALID_PARAMETER);
  }
  CONST CHAR16 *Highlight = ShellArgsGetValue(Package, u"-h");
  if (ShellArgsHasFlag(Package, u"-h") && Highlight == nullptr) {
    return Say(STR_ACPIVIEW_MISSING_ARG, SHELL_INVALID_PARAMETER, u"-h");
  }
  if (ShellArgsHasFlag(Package, u"-d") && !ShellArgsHasFlag(Package, u"-s")) {
    return Say(STR_ACPIVIEW_MISSING_OPTION, SHELL_INVALID_PARAMETER, u"-s", u"-d");
  }
  if (Highlight != nullptr) {
    ApplyHighlight(Highlight);
  }
  if (ShellArgsHasFlag(Package, u"-l")) {
    mAcpiReportMode = AcpiReportList;
  } else if (Selected != nullptr) {
    // This keeps a pointer, not a copy of the text, so Package has to live until the walk is over.
    mAcpiSelectedName = Selected;
    mAcpiSelectedSignature = SignatureOf(Selected);
    mAcpiReportMode = AcpiReportOneTable;
    if (ShellArgsHasFlag(Package, u"-d")) {
      mAcpiReportMode = AcpiReportDump;
      // Checked before the walk, so that a directory that cannot be written to is reported once,
      // before any table is processed.
      if (!DirectoryIsWritable()) {
        return Say(STR_ACPIVIEW_READONLY_MEDIA, SHELL_INVALID_PARAMETER);
      }
    }
  }

  UINT8 *Rsdp = FindRsdp();
  if (Rsdp == nullptr) {
    AcpiCountError();
    PrintToConOut(u"ERROR: Failed to find ACPI Table Guid in System Configuration Table.\n");
    return SHELL_NOT_FOUND;
  }
  const UINT8 Revision = Rsdp[kRevisionOffset];
  // The length field belongs to the extended root pointer of revision 2 and later, so it may be
  // read only after this check.
  if (Revision < 2) {
    PrintToConOut(u"ERROR: RSDP version less than 2 is not supported.\n");
    return SHELL_NOT_FOUND;
  }
  const UINT32 Length = UnalignedRead32(Rsdp + kLengthOffset);
  // The root pointer lacks the standard 36-byte header and cannot go through AcpiProcessTable. It
  // is put to the same filter here, under the label RSDP, so that it can be listed and selected
  // like a table.
  const BOOLEAN Trace = AcpiReportTable(kRsdpSignature, Rsdp, Length);
  const ACPI_PARSER Parser = AcpiFindParser(kRsdpSignature);
  if (Parser == nullptr) {
    PrintToConOut(u"ERROR: No registered parser found for RSDP.\n");
    return SHELL_NOT_FOUND;
  }
  // Called even when Trace is FALSE, since the search for a selected table starts from the root
  // pointer.
  Parser(Trace, Rsdp, Length, Revision);

  if (mAcpiReportMode == AcpiReportList) {
    return SHELL_SUCCESS;
  }
  // A table that is not found is reported in the output only; the command still ends with success.
  if ((mAcpiReportMode == AcpiReportOneTable || mAcpiReportMode == AcpiReportDump) && !mAcpiSelectedFound) {
    PrintToConOut(u"\nRequested ACPI Table not found.\n");
    return SHELL_SUCCESS;
  }
  if (mAcpiReportMode != AcpiReportDump) {
    PrintStatistics();
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI AcpiViewCommand(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  AcpiResetRunState();
  ShellLibReinitialize();
  SHELL_ARG_PACKAGE *Package = nullptr;
  CHAR16 *Problem = nullptr;
  const EFI_STATUS Parsed = ShellArgsParse(kFlags, &Package, &Problem, FALSE);
  if (EFI_ERROR(Parsed)) {
    // In this case Problem holds the flag that was not recognised, and the text has to be freed
    // here after it is printed.
    if (Parsed == EFI_VOLUME_CORRUPTED && Problem != nullptr) {
      Say(STR_ACPIVIEW_UNKNOWN_FLAG, SHELL_INVALID_PARAMETER, Problem);
      PoolFree(Problem);
    } else {
      PrintToConOut(u"acpiview: Error processing input parameter(s)\n");
    }
    ShellArgsFree(Package);
    return SHELL_INVALID_PARAMETER;
  }
  const SHELL_STATUS Status = Run(Package);
  // Freed only after Run has returned, because mAcpiSelectedName points at a value taken from the
  // package.
  ShellArgsFree(Package);
  return Status;
}
