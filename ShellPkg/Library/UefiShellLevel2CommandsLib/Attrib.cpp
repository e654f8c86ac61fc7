/*
 * Shows or changes the attributes of the files that the command line names. The flags are first
 * gathered into two masks, bits to set and bits to clear; with both empty the command only lists,
 * otherwise it changes. Both ways run ForEachValue over the values and ForEachMatch over the files
 * each value opens, with ShowOne or ChangeOne supplying the work for one file. The masks are
 * checked for conflict before any file is opened.
 */
#include <Internal/ShellPool.h>

#include "Level2FileEngines.h"

namespace {

// Each flag and the attribute it sets (+) or clears (-).
struct AttributeFlag {
  CONST CHAR16 *Name;
  UINT64 Bit;
};

constexpr AttributeFlag kAttributeFlags[] = {
    {u"-a", EFI_FILE_ARCHIVE}, {u"+a", EFI_FILE_ARCHIVE}, {u"-s", EFI_FILE_SYSTEM},    {u"+s", EFI_FILE_SYSTEM},
    {u"-h", EFI_FILE_HIDDEN},  {u"+h", EFI_FILE_HIDDEN},  {u"-r", EFI_FILE_READ_ONLY}, {u"+r", EFI_FILE_READ_ONLY},
};

// The parser's list must hold the same names as kAttributeFlags, since the command looks up each
// of those in the parsed package.
constexpr SHELL_FLAG_ITEM kAttribFlags[] = {
    {u"-a", ShellFlagPlain}, {u"+a", ShellFlagPlain}, {u"-s", ShellFlagPlain},
    {u"+s", ShellFlagPlain}, {u"-h", ShellFlagPlain}, {u"+h", ShellFlagPlain},
    {u"-r", ShellFlagPlain}, {u"+r", ShellFlagPlain}, {nullptr, ShellFlagPlain},
};

// Every file a value names, opened with OpenMode; a value that opens nothing is reported. Visit returns FALSE
// to stop the walk.
template <typename Visit>
SHELL_STATUS ForEachMatch(CONST CHAR16 *Value, UINT64 OpenMode, Visit &&Each) {
  EFI_SHELL_FILE_INFO *List = nullptr;
  // An open that succeeds with no list counts as a failure too, so the walk below can rely on a
  // list.
  if (EFI_ERROR(ShellLibOpenFileList(Value, OpenMode, &List)) || List == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_OPEN_FAIL, gShellLevel2HiiHandle, u"attrib", Value);
    return SHELL_NOT_FOUND;
  }
  SHELL_STATUS Status = SHELL_SUCCESS;
  for (EFI_LIST_ENTRY *Link = GetFirstNode(&List->Link); Link != &List->Link; Link = GetNextNode(&List->Link, Link)) {
    if (!Each(reinterpret_cast<EFI_SHELL_FILE_INFO *>(Link), &Status)) {
      break;
    }
  }
  // The list is freed also after an early stop. A failure to free it replaces the status that the
  // visits left.
  if (EFI_ERROR(ShellLibFreeFileList(&List))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_CLOSE, gShellLevel2HiiHandle, u"attrib", Value);
    Status = SHELL_NOT_FOUND;
  }
  return Status;
}

CHAR16 Mark(UINT64 Attribute, UINT64 Bit, CHAR16 Letter) {
  return (Attribute & Bit) != 0 ? Letter : u' ';
}

SHELL_STATUS ShowOne(CONST CHAR16 *Value) {
  return ForEachMatch(Value, EFI_FILE_MODE_READ, [](EFI_SHELL_FILE_INFO *Entry, SHELL_STATUS *Status) {
    // An entry without file information is still listed, with all its marks blank.
    const UINT64 Attribute = Entry->Info != nullptr ? Entry->Info->Attribute : 0;
    ShellPrintHiiAt(-1, -1, nullptr, STR_ATTRIB_OUTPUT_LINE, gShellLevel2HiiHandle,
                    UINTN(Mark(Attribute, EFI_FILE_DIRECTORY, u'D')), UINTN(Mark(Attribute, EFI_FILE_ARCHIVE, u'A')),
                    UINTN(Mark(Attribute, EFI_FILE_SYSTEM, u'S')), UINTN(Mark(Attribute, EFI_FILE_HIDDEN, u'H')),
                    UINTN(Mark(Attribute, EFI_FILE_READ_ONLY, u'R')), Entry->FileName);
    if (ShellLibCheckExecutionBreak()) {
      *Status = SHELL_ABORTED;
      return FALSE;
    }
    return TRUE;
  });
}

// A read-only bit to clear goes first by itself, so that the file takes the second write. The files open for
// writing too: a handle opened only for reading takes no change of its information.
SHELL_STATUS ChangeOne(CONST CHAR16 *Value, UINT64 Set, UINT64 Clear) {
  constexpr UINT64 kReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
  return ForEachMatch(Value, kReadWrite, [&](EFI_SHELL_FILE_INFO *Entry, SHELL_STATUS *Status) {
    if (ShellIsDotName(Entry->FileName)) {
      return TRUE;
    }
    // GetFileInfo returns pool memory that belongs to the caller, and the guard frees it on each
    // way out of the visit.
    EFI_FILE_INFO *Info = Entry->Handle != nullptr ? gShellProtocolInstance->GetFileInfo(Entry->Handle) : nullptr;
    ShellPoolGuard Guard{Info};
    // Written carries the success from step to step: once one fails, the later writes are skipped
    // and a single message follows.
    BOOLEAN Written = Info != nullptr;
    if (Written && (Clear & EFI_FILE_READ_ONLY) != 0) {
      Info->Attribute &= ~EFI_FILE_READ_ONLY;
      Written = !EFI_ERROR(gShellProtocolInstance->SetFileInfo(Entry->Handle, Info));
    }
    if (Written) {
      // Clearing comes before setting. With -r +h on a file of 0x21 (archive and read-only), the
      // first write leaves 0x20 and this one makes it 0x22 (archive and hidden). Bits in neither
      // mask keep their value.
      Info->Attribute = (Info->Attribute & ~Clear) | Set;
      Written = !EFI_ERROR(gShellProtocolInstance->SetFileInfo(Entry->Handle, Info));
    }
    if (!Written) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_AD, gShellLevel2HiiHandle, u"attrib", Value);
      *Status = SHELL_ACCESS_DENIED;
    }
    // The walk goes on after a failure, so one refused file does not keep the others of the
    // pattern from being changed; the denied status stays.
    return TRUE;
  });
}

// The status of the last value that failed, else SHELL_SUCCESS.
template <typename Each>
SHELL_STATUS ForEachValue(SHELL_ARG_PACKAGE *Package, Each &&Run) {
  SHELL_STATUS Status = SHELL_SUCCESS;
  // Values are counted from 1, and the first position without one ends the loop.
  for (UINTN Position = 1; CONST CHAR16 *Value = ShellArgsGetPositional(Package, Position); Position++) {
    if (const SHELL_STATUS Result = Run(Value); Result != SHELL_SUCCESS) {
      Status = Result;
    }
  }
  return Status;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunAttrib(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(u"attrib", kAttribFlags, [](SHELL_ARG_PACKAGE *Package) {
    UINT64 Set = 0;
    UINT64 Clear = 0;
    for (CONST AttributeFlag &Flag : kAttributeFlags) {
      if (ShellArgsHasFlag(Package, Flag.Name)) {
        (Flag.Name[0] == u'+' ? Set : Clear) |= Flag.Bit;
      }
    }
    // Without flags and values, everything in the current directory is shown, as if * had been
    // typed.
    if (Set == 0 && Clear == 0) {
      return ShellArgsGetPositional(Package, 1) == nullptr ? ShowOne(u"*") : ForEachValue(Package, ShowOne);
    }
    // A bit in both masks, as from +r -r, has no clear result. Different bits, as in +a -r, pass.
    if ((Set & Clear) != 0) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_CONFLICT, gShellLevel2HiiHandle, u"attrib");
      return SHELL_INVALID_PARAMETER;
    }
    // Only showing has a default; a change needs its files named.
    if (ShellArgsGetPositional(Package, 1) == nullptr) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gShellLevel2HiiHandle, u"attrib");
      return SHELL_INVALID_PARAMETER;
    }
    return ForEachValue(Package, [Set, Clear](CONST CHAR16 *Value) { return ChangeOne(Value, Set, Clear); });
  });
}
