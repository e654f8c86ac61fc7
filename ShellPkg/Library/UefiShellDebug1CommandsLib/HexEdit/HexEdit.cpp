/*
 * Implements the hexedit command, from parsing the command line to running the editor.
 * ChooseSource turns flags and positional arguments into a HEX_SOURCE, and RunEditor initialises
 * the editor, reads that source, paints the screen and stays in the key loop until it ends. Errors
 * met while the editor owns the screen are kept and printed after cleanup. Argument errors are
 * printed at once, before the editor starts.
 */
#include <Internal/ShellPool.h>
#include <Library/UefiBootServicesTableLib.h>

#include "HexEditor.h"

namespace {

// The entry with a null name ends the list, so new flags go before it.
constexpr SHELL_FLAG_ITEM kHexEditFlags[] = {
    {u"-f", ShellFlagPlain}, {u"-d", ShellFlagPlain}, {u"-m", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

// What the command line asks to edit.
struct HEX_SOURCE {
  EDIT_FILE_TYPE Type;
  CONST CHAR16 *Name;  // the file or the mapping name
  CHAR16 *Picked;      // a new file's name, in pool
  UINTN Offset;
  UINTN Size;
};

// Returns the same status whatever the message, so that callers can print and leave in one
// statement.
SHELL_STATUS Refuse(IN EFI_STRING_ID Message, IN CONST CHAR16 *Argument = nullptr) {
  ShellPrintHiiAt(-1, -1, nullptr, Message, gDebug1PackageHandle, u"hexedit", Argument);
  return SHELL_INVALID_PARAMETER;
}

// Positional entries count the command name.
SHELL_STATUS CheckCount(IN UINTN Count, IN UINTN Wanted) {
  if (Count < Wanted) {
    return Refuse(STR_GEN_TOO_FEW);
  }
  return Count > Wanted ? Refuse(STR_GEN_TOO_MANY) : SHELL_SUCCESS;
}

SHELL_STATUS ChooseFile(IN CONST CHAR16 *Name, OUT HEX_SOURCE *Source) {
  if (Name == nullptr || !EditorFileNameIsValid(Name)) {
    return Refuse(STR_GEN_PARAM_INVALID, Name != nullptr ? Name : u"");
  }
  Source->Type = FileTypeFileBuffer;
  Source->Name = Name;
  return SHELL_SUCCESS;
}

SHELL_STATUS ChooseSource(IN SHELL_ARG_PACKAGE *Package, OUT HEX_SOURCE *Source) {
  const UINTN Count = ShellArgsCountPositional(Package);
  CONST CHAR16 *First = ShellArgsGetPositional(Package, 1);
  SHELL_STATUS Status = SHELL_SUCCESS;
  if (ShellArgsHasFlag(Package, u"-d")) {
    // For "hexedit -d blk0 0 2" the count is 4: the command name, the device, the first block and
    // the number of blocks.
    Status = CheckCount(Count, 4);
    if (Status != SHELL_SUCCESS) {
      return Status;
    }
    Source->Offset = ShellTextToUintn(ShellArgsGetPositional(Package, 2));
    Source->Size = ShellTextToUintn(ShellArgsGetPositional(Package, 3));
    if (Source->Offset == UINTN(-1) || Source->Size == UINTN(-1)) {
      return Refuse(STR_GEN_NO_VALUE, u"-d");
    }
    Source->Type = FileTypeDiskBuffer;
    Source->Name = First;
    return SHELL_SUCCESS;
  }
  if (ShellArgsHasFlag(Package, u"-f")) {
    Status = CheckCount(Count, 2);
    return Status != SHELL_SUCCESS ? Status : ChooseFile(First, Source);
  }
  if (ShellArgsHasFlag(Package, u"-m")) {
    Status = CheckCount(Count, 3);
    if (Status != SHELL_SUCCESS) {
      return Status;
    }
    // An address or size that does not parse, or a range past 4 GiB, is refused rather than cut.
    CONST CHAR16 *Address = ShellArgsGetPositional(Package, 1);
    CONST CHAR16 *Length = ShellArgsGetPositional(Package, 2);
    Source->Offset = ShellTextToUintn(Address);
    Source->Size = ShellTextToUintn(Length);
    if (Source->Offset == UINTN(-1) || !HexMemRangeIsValid(Source->Offset, Source->Size)) {
      // Names the argument at fault: the address when it is itself above 0xFFFFFFFF, otherwise the
      // length. Address 0xFFFFFFF0 with length 0x20 blames the length.
      return Refuse(STR_GEN_PARAM_INVALID, Source->Offset > 0xFFFFFFFF ? Address : Length);
    }
    Source->Type = FileTypeMemBuffer;
    return SHELL_SUCCESS;
  }
  // A bare name is treated as if -f had been given.
  if (First != nullptr) {
    return Count > 2 ? Refuse(STR_GEN_TOO_MANY) : ChooseFile(First, Source);
  }
  // With no argument at all a new .bin name is picked, which needs a current directory to put it
  // in.
  if (gShellProtocolInstance->GetCurDir(nullptr) == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NO_CWD, gDebug1PackageHandle, u"hexedit");
    return SHELL_NOT_FOUND;
  }
  Source->Picked = EditorPickNewFileName(u"bin");
  if (Source->Picked == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_OUT_MEM, gDebug1PackageHandle, u"hexedit");
    return SHELL_OUT_OF_RESOURCES;
  }
  Source->Type = FileTypeFileBuffer;
  Source->Name = Source->Picked;
  return SHELL_SUCCESS;
}

EFI_STATUS ReadSource(IN CONST HEX_SOURCE &Source) {
  mHexBufferImage.BufferType = Source.Type;
  switch (Source.Type) {
    case FileTypeFileBuffer:
      return HexFileImageRead(Source.Name, FALSE);
    case FileTypeDiskBuffer:
      return HexDiskImageRead(Source.Name, Source.Offset, Source.Size, FALSE);
    // Memory is the fallback, so Source must come from a ChooseSource call that succeeded;
    // FileTypeNone would end up here too.
    default:
      return HexMemImageRead(Source.Offset, Source.Size, FALSE);
  }
}

SHELL_STATUS RunEditor(IN CONST HEX_SOURCE &Source) {
  EFI_STATUS Status = HexEditorInit();
  const BOOLEAN Started = !EFI_ERROR(Status);
  CHAR16 *Report = nullptr;
  if (Started) {
    mHexMainEditorBackup.SelectStart = mHexMainEditor.SelectStart;
    mHexMainEditorBackup.SelectEnd = mHexMainEditor.SelectEnd;
    HexBufferBackup();
    Status = ReadSource(Source);
    if (!EFI_ERROR(Status)) {
      HexEditorRefresh();
      Status = HexEditorKeyInput();
    }
    // The status bar text is copied now because it is printed after HexEditorCleanup. Out of
    // memory is left out, as it has a message of its own below.
    CONST CHAR16 *Text = EditorStatusBarGetString();
    if (Status != EFI_OUT_OF_RESOURCES && Text != nullptr && Text[0] != u'\0') {
      Report = AppendFormattedString(nullptr, u"%s\r\n", Text);
    }
  }
  // Runs after a failed HexEditorInit as well, so it has to cope with an editor that is partly set
  // up.
  HexEditorCleanup();
  // Said once the screen is the shell's again, so that clearing it does not take the message away.
  if (!Started) {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
    ConOut->ClearScreen(ConOut);
    ConOut->EnableCursor(ConOut, TRUE);
    ShellPrintHiiAt(-1, -1, nullptr, STR_HEXEDIT_INIT_FAILED, gDebug1PackageHandle);
  }
  if (Status == EFI_OUT_OF_RESOURCES) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_OUT_MEM, gDebug1PackageHandle, u"hexedit");
  } else if (EFI_ERROR(Status)) {
    if (Report != nullptr) {
      ShellPrintAt(-1, -1, u"%s", Report);
    } else {
      ShellPrintHiiAt(-1, -1, nullptr, STR_HEXEDIT_UNKNOWN_EDITOR, gDebug1PackageHandle);
    }
  }
  ShellFreeIfSet(Report);
  // Whatever went wrong in the editor, the shell sees the one status SHELL_UNSUPPORTED; the
  // details are in the printed text.
  return EFI_ERROR(Status) ? SHELL_UNSUPPORTED : SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI HexEditCommandHandler(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1WithArguments(u"hexedit", kHexEditFlags, FALSE, [](SHELL_ARG_PACKAGE *Package) {
    HEX_SOURCE Source = {FileTypeNone, nullptr, nullptr, 0, 0};
    SHELL_STATUS Status = ChooseSource(Package, &Source);
    if (Status == SHELL_SUCCESS && Source.Type == FileTypeFileBuffer && ShellLibGetCurDir(nullptr) == nullptr) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NO_CWD, gDebug1PackageHandle, u"hexedit");
      Status = SHELL_INVALID_PARAMETER;
    }
    if (Status == SHELL_SUCCESS) {
      Status = RunEditor(Source);
    }
    // Freed after RunEditor, since Source.Name may point to this string. It is NULL unless a name
    // was picked.
    ShellFreeIfSet(Source.Picked);
    return Status;
  });
}
