/*
 * Turns the arguments of dmpstore into one DMPSTORE_RUN, opens the file of a save or load, and
 * hands the run to DmpStoreLoad or DmpStoreWalkVariables. The run is the shared state: those two
 * read its mode, filters and file handle and set Found, which decides here whether a missing match
 * is reported. Flags have to be checked before the file is opened, because opening a save file
 * deletes what it held. The filter test and the header line are shared with the walk and the load,
 * so both choose variables by the same rules.
 */
#include "DmpStore.h"

#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Protocol/SimpleFileSystem.h>

namespace {

// ShellFlagValue entries take the argument that follows them, so -guid, -l and -s carry a value
// and the others stand alone. The NULL name ends the table and must stay last.
constexpr SHELL_FLAG_ITEM kDmpStoreFlags[] = {
    {u"-d", ShellFlagPlain},    {u"-l", ShellFlagValue},   {u"-s", ShellFlagValue},  {u"-all", ShellFlagPlain},
    {u"-guid", ShellFlagValue}, {u"-sfo", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

// Returns the status as well as printing, so that CheckFlags can report a conflict and leave in
// one statement.
SHELL_STATUS Conflict(CONST CHAR16 *One, CONST CHAR16 *Other) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_FLAG_CONFLICT, gDebug1PackageHandle, u"dmpstore", One, Other);
  return SHELL_INVALID_PARAMETER;
}

SHELL_STATUS CannotOpen(CONST CHAR16 *Name) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_OPEN_FAIL, gDebug1PackageHandle, u"dmpstore", Name);
  return SHELL_INVALID_PARAMETER;
}

// The close leaves the caller's variable as it was; the run must not close it again.
VOID CloseFile(SHELL_FILE_HANDLE *File) {
  ShellLibCloseFile(File);
  *File = nullptr;
}

BOOLEAN IsDirectory(CONST EFI_FILE_INFO *Info) {
  return (Info->Attribute & EFI_FILE_DIRECTORY) != 0;
}

// The save file, made empty: an existing file is deleted and created again.
SHELL_STATUS OpenSaveFile(CONST CHAR16 *Name, SHELL_FILE_HANDLE *File) {
  // Opened without the create mode, so a missing file answers EFI_NOT_FOUND and goes straight to
  // the creation below, while an existing one can be looked at before it is deleted.
  EFI_STATUS Status = ShellLibOpenFileByName(Name, File, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0);
  if (Status != EFI_NOT_FOUND) {
    if (EFI_ERROR(Status)) {
      return CannotOpen(Name);
    }
    EFI_FILE_INFO *Info = ShellLibGetFileInfo(*File);
    ShellPoolGuard Guard{Info};
    if (Info == nullptr) {
      CloseFile(File);
      return CannotOpen(Name);
    }
    // A directory opens like a file, so without this test the delete below would be tried on it.
    if (IsDirectory(Info)) {
      CloseFile(File);
      ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_IS_DIRECTORY, gDebug1PackageHandle, u"dmpstore", Name);
      return SHELL_INVALID_PARAMETER;
    }
    // Writing over an existing file would not shorten it. If 100 bytes were saved over a file of
    // 300, the last 200 would remain, and a later load would read them as further records.
    if (EFI_ERROR(ShellLibDeleteFile(File))) {
      *File = nullptr;  // a delete closes the handle, also when it fails
      ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_DELETE_FAIL, gDebug1PackageHandle, u"dmpstore", Name);
      return SHELL_INVALID_PARAMETER;
    }
  }
  *File = nullptr;
  if (EFI_ERROR(
          ShellLibOpenFileByName(Name, File, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0))) {
    *File = nullptr;
    return CannotOpen(Name);
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS OpenLoadFile(CONST CHAR16 *Name, SHELL_FILE_HANDLE *File) {
  if (EFI_ERROR(ShellLibOpenFileByName(Name, File, EFI_FILE_MODE_READ, 0))) {
    *File = nullptr;
    return CannotOpen(Name);
  }
  EFI_FILE_INFO *Info = ShellLibGetFileInfo(*File);
  ShellPoolGuard Guard{Info};
  // On this exit and the directory exit the handle stays open in *File, unlike in OpenSaveFile.
  // RunDmpStore closes whatever handle a failed open leaves behind.
  if (Info == nullptr) {
    // Called for its message only: the file did open, so the status is a device error and not the
    // invalid parameter that CannotOpen returns.
    CannotOpen(Name);
    return SHELL_DEVICE_ERROR;
  }
  if (IsDirectory(Info)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_IS_DIRECTORY, gDebug1PackageHandle, u"dmpstore", Name);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

// Picks the message by which filters were set. The GUID filter is NULL only with -all, so a plain
// "dmpstore Foo" names both the global GUID and the pattern, while "dmpstore -all Foo" names the
// pattern alone.
VOID ReportNoMatch(CONST DMPSTORE_RUN &Run) {
  if (Run.Pattern != nullptr && Run.Guid == nullptr) {
    if (Run.Sfo) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_VAR_SFO, gDebug1PackageHandle, Run.Pattern, u"", u"", u"", u"");
    } else {
      ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_NO_MATCH_NAME, gDebug1PackageHandle, u"dmpstore", Run.Pattern);
    }
  } else if (Run.Pattern != nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_NO_MATCH_GUID_NAME, gDebug1PackageHandle, u"dmpstore", Run.Guid,
                    Run.Pattern);
  } else if (Run.Guid == nullptr) {
    if (Run.Sfo) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_VAR_SFO, gDebug1PackageHandle, u"", u"", u"", u"", u"");
    } else {
      ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_NO_MATCH, gDebug1PackageHandle, u"dmpstore");
    }
  } else if (Run.Sfo) {
    // A GUID prints as 36 characters, so with its NUL it needs 37 of the 40. UnicodeFormat takes
    // the buffer's size in bytes, hence sizeof.
    CHAR16 Guid[40];
    UnicodeFormat(Guid, sizeof(Guid), u"%g", Run.Guid);
    ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_VAR_SFO, gDebug1PackageHandle, u"", Guid, u"", u"", u"");
  } else {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_NO_MATCH_GUID, gDebug1PackageHandle, u"dmpstore", Run.Guid);
  }
}

// The flag checks, in the order the command makes them; the GUID filter goes to *Guid (NULL for -all).
SHELL_STATUS CheckFlags(SHELL_ARG_PACKAGE *Package, EFI_GUID *Guid, CONST EFI_GUID **Filter) {
  const BOOLEAN Save = ShellArgsHasFlag(Package, u"-s");
  const BOOLEAN Load = ShellArgsHasFlag(Package, u"-l");
  // Position 0 is counted too and the name pattern is position 1, so a count of 2 means one
  // pattern and a count of 3 is refused.
  if (ShellArgsCountPositional(Package) > 2) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gDebug1PackageHandle, u"dmpstore");
    return SHELL_INVALID_PARAMETER;
  }
  if (ShellArgsHasFlag(Package, u"-all") && ShellArgsHasFlag(Package, u"-guid")) {
    return Conflict(u"-all", u"-guid");
  }
  if (Save && Load) {
    return Conflict(u"-l", u"-s");
  }
  if ((Save || Load) && ShellArgsHasFlag(Package, u"-d")) {
    return Conflict(u"-l or -s", u"-d");
  }
  if ((Save || Load) && ShellArgsHasFlag(Package, u"-sfo")) {
    return Conflict(u"-l or -s", u"-sfo");
  }
  if (ShellArgsHasFlag(Package, u"-all")) {
    *Filter = nullptr;
    return SHELL_SUCCESS;
  }
  *Filter = &gEfiGlobalVariableGuid;
  // Without -all or -guid the filter is the global variable GUID, so a bare dmpstore shows only
  // those variables.
  if (!ShellArgsHasFlag(Package, u"-guid")) {
    return SHELL_SUCCESS;
  }
  CONST CHAR16 *Text = ShellArgsGetValue(Package, u"-guid");
  // The hyphenated form has 8+4+4+4+12 hex digits and 4 hyphens, 36 characters in all. Checking
  // the length first refuses trailing text whatever the parser would make of it. Text is NULL when
  // -guid came without a value, and the message then names the flag itself.
  if (Text == nullptr || StrLen(Text) != 36 || EFI_ERROR(StrParseGuid(Text, Guid))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INVALID, gDebug1PackageHandle, u"dmpstore",
                    Text != nullptr ? Text : u"-guid");
    return SHELL_INVALID_PARAMETER;
  }
  *Filter = Guid;
  return SHELL_SUCCESS;
}

// Opens the file of a save or load run.
SHELL_STATUS OpenRunFile(SHELL_ARG_PACKAGE *Package, DMPSTORE_RUN *Run, CONST CHAR16 **FileName) {
  // Meant for save and load runs only: any mode other than Save is taken as a load.
  CONST CHAR16 *Flag = Run->Mode == DmpStoreMode::Save ? u"-s" : u"-l";
  *FileName = ShellArgsGetValue(Package, Flag);
  if (*FileName == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NO_VALUE, gDebug1PackageHandle, u"dmpstore", Flag);
    return SHELL_INVALID_PARAMETER;
  }
  return Run->Mode == DmpStoreMode::Save ? OpenSaveFile(*FileName, &Run->File) : OpenLoadFile(*FileName, &Run->File);
}

SHELL_STATUS RunDmpStore(SHELL_ARG_PACKAGE *Package) {
  // Run.Guid may point at this variable after CheckFlags, so it has to live as long as the run
  // does.
  EFI_GUID Guid;
  // Starting from zero matters: a NULL File means nothing to close, and Found stays FALSE until a
  // chosen variable is met.
  DMPSTORE_RUN Run = {};
  SHELL_STATUS Status = CheckFlags(Package, &Guid, &Run.Guid);
  if (Status != SHELL_SUCCESS) {
    return Status;
  }
  Run.Pattern = ShellArgsGetPositional(Package, 1);
  Run.Sfo = ShellArgsHasFlag(Package, u"-sfo");
  // CheckFlags has already refused -s with -l and either of them with -d, so at most one of these
  // tests is true and their order decides nothing.
  Run.Mode = ShellArgsHasFlag(Package, u"-s")   ? DmpStoreMode::Save
             : ShellArgsHasFlag(Package, u"-l") ? DmpStoreMode::Load
             : ShellArgsHasFlag(Package, u"-d") ? DmpStoreMode::Delete
                                                : DmpStoreMode::Display;
  CONST CHAR16 *FileName = nullptr;
  if (Run.Mode == DmpStoreMode::Save || Run.Mode == DmpStoreMode::Load) {
    Status = OpenRunFile(Package, &Run, &FileName);
    if (Status != SHELL_SUCCESS) {
      // OpenLoadFile can fail with the file still open, whereas a failed OpenSaveFile leaves NULL
      // here.
      if (Run.File != nullptr) {
        CloseFile(&Run.File);
      }
      return Status;
    }
    ShellPrintHiiAt(-1, -1, nullptr, Run.Mode == DmpStoreMode::Save ? STR_DMPSTORE_SAVE : STR_DMPSTORE_LOAD,
                    gDebug1PackageHandle, FileName);
  }
  // Printed before the work starts, so that the header precedes every VariableInfo row, including
  // the blank one ReportNoMatch may print.
  if (Run.Sfo) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_SFO_HEADER, gDebug1PackageHandle, u"dmpstore");
  }
  Status = Run.Mode == DmpStoreMode::Load ? DmpStoreLoad(&Run) : DmpStoreWalkVariables(&Run);
  if (!Run.Found) {
    // Running out of memory says nothing about whether a variable would have matched, so it keeps
    // its own message and status.
    if (Status == SHELL_OUT_OF_RESOURCES) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_OUT_MEM, gDebug1PackageHandle, u"dmpstore");
    } else {
      ReportNoMatch(Run);
      Status = SHELL_NOT_FOUND;
    }
  }
  if (Run.File != nullptr) {
    CloseFile(&Run.File);
  }
  return Status;
}

}  // namespace

// Appends one piece per attribute, each led by "+", then drops the first "+". Attributes 7
// (non-volatile, boot service and runtime access) build "+NV+RT+BS" and return "NV+RT+BS"; 3 gives
// "NV+BS". The caller frees the result, which is NULL when memory ran out.
CHAR16 *DmpStoreAttributeText(IN UINT32 Attributes) {
  ShellGrowingText Text;
  if ((Attributes & EFI_VARIABLE_NON_VOLATILE) != 0) {
    Text.Append(u"+NV");
  }
  // Runtime access implies boot service access in UEFI, so the runtime bit alone prints both, and
  // the else keeps "+BS" from appearing twice.
  if ((Attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0) {
    Text.Append(u"+RT+BS");
  } else if ((Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) != 0) {
    Text.Append(u"+BS");
  }
  if ((Attributes & EFI_VARIABLE_HARDWARE_ERROR_RECORD) != 0) {
    Text.Append(u"+HR");
  }
  if ((Attributes & EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS) != 0) {
    Text.Append(u"+AW");
  }
  if ((Attributes & EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS) != 0) {
    Text.Append(u"+AT");
  }
  CHAR16 *Built = Text.Take();
  if (Built == nullptr) {
    // No text has two causes. If Complete is still set, no known bit was present and the answer is
    // "Invalid", copied so that the caller can free it like any other result; otherwise an append
    // failed.
    return Text.Complete ? ShellCopyText(u"Invalid") : nullptr;
  }
  // Source and destination overlap, which CopyMem allows. StrSize counts the NUL, so "+NV" moves 6
  // bytes and stays terminated.
  CopyMem(Built, Built + 1, StrSize(Built + 1));  // the leading "+"
  return Built;
}

// Both filters must agree, and a NULL one accepts everything. MetaiMatch ignores case and knows
// wildcards, so "boot*" also chooses Boot0000. The casts are there because the protocol takes
// non-const strings.
BOOLEAN DmpStoreChosen(IN CONST DMPSTORE_RUN *Run, IN CONST CHAR16 *Name, IN CONST EFI_GUID *Guid) {
  if (Run->Pattern != nullptr &&
      !gShellCollation->MetaiMatch(gShellCollation, const_cast<CHAR16 *>(Name), const_cast<CHAR16 *>(Run->Pattern))) {
    return FALSE;
  }
  return Run->Guid == nullptr || GuidEquals(Guid, Run->Guid);
}

// If the attribute text can't be built, the line is still printed with that part empty.
VOID DmpStorePrintHeader(IN UINT32 Attributes, IN CONST EFI_GUID *Guid, IN CONST CHAR16 *Name, IN UINTN DataSize) {
  CHAR16 *Text = DmpStoreAttributeText(Attributes);
  ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_HEADER, gDebug1PackageHandle, Text != nullptr ? Text : u"", Guid, Name,
                  DataSize);
  ShellFreeIfSet(Text);
}

SHELL_STATUS EFIAPI DmpStoreMain(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1WithArguments(u"dmpstore", kDmpStoreFlags, FALSE, RunDmpStore);
}
