/*
 * Prints the table of mapped devices, file systems first and then the block devices that carry no
 * file system. For each handle, the ';'-separated names kept by the shell are tested against the
 * request, one name is picked to stand first, and the line is printed with the device path.
 * MapSearchNameList does the matching throughout and works on pool copies, as the shell's own text
 * must not be altered. Failures on a single device do not stop the table.
 */
#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/HandleParsingLib.h>
#include <Library/HiiLib.h>
#include <Protocol/SimpleFileSystem.h>

#include "Map.h"

namespace {

constexpr CONST CHAR16 *kConsistentPatterns[] = {u"HD*", u"CD*", u"F*", u"FP*"};
// The order in which a consistent name is chosen to be shown.
constexpr CONST CHAR16 *kShownConsistentPatterns[] = {u"HD*", u"CD*", u"FP*", u"F*"};
constexpr CONST CHAR16 *kDefaultNames[] = {u"FS", u"BLK"};

// Target is the pattern and Name the text, so the two cannot be swapped. The wildcard form ignores
// case, which lets "hd*" find "HD0b"; the other form needs the same case.
BOOLEAN Matches(CONST CHAR16 *Name, CONST CHAR16 *Target, BOOLEAN Wildcard) {
  return Wildcard
             ? gShellCollation->MetaiMatch(gShellCollation, const_cast<CHAR16 *>(Name), const_cast<CHAR16 *>(Target))
             : StrCompare(Name, Target) == 0;
}

// Works back from the end and stops at the first other character: "FS12:" becomes "FS", but
// "HD0b:" only "HD0b". Name is changed in place, so it must be a copy.
VOID StripDigitsAndColons(CHAR16 *Name) {
  for (UINTN Length = StrLen(Name);
       Length > 0 && ((Name[Length - 1] >= u'0' && Name[Length - 1] <= u'9') || Name[Length - 1] == u':'); --Length) {
    Name[Length - 1] = u'\0';
  }
}

// Trailing digits and ':' are taken off each name first, which is why the exact targets "FS" and
// "BLK" can match names such as "FS0:" and "BLK12:".
template <UINTN N>
BOOLEAN AnyMatches(CONST CHAR16 *Names, CONST CHAR16 *const (&Targets)[N], BOOLEAN Wildcard) {
  for (CONST CHAR16 *Target : Targets) {
    if (MapSearchNameList(Names, Target, nullptr, Wildcard, TRUE)) {
      return TRUE;
    }
  }
  return FALSE;
}

// A specific name replaces the tests for consistent and default names, but a type pattern can
// still select a device that the name did not.
BOOLEAN Selected(CONST MAP_SHOW_REQUEST &Request, CONST CHAR16 *TypePattern, CONST CHAR16 *Names) {
  if (Request.Specific != nullptr) {
    const UINTN Length = StrLen(Request.Specific);
    const BOOLEAN HasColon = Length > 0 && Request.Specific[Length - 1] == u':';
    // Names are compared here with their ':' on, so a request for "fs0" is turned into "fs0:".
    // Without memory for this the name counts as not matched.
    CHAR16 *Target = AppendFormattedString(nullptr, u"%s%s", Request.Specific, HasColon ? u"" : u":");
    const BOOLEAN Hit = Target != nullptr && MapSearchNameList(Names, Target, nullptr, TRUE, FALSE);
    ShellFreeIfSet(Target);
    if (Hit) {
      return TRUE;
    }
  } else if ((Request.Consist && AnyMatches(Names, kConsistentPatterns, TRUE)) ||
             (Request.Normal && AnyMatches(Names, kDefaultNames, FALSE))) {
    return TRUE;
  }
  return TypePattern != nullptr && MapSearchNameList(Names, TypePattern, nullptr, TRUE, TRUE);
}

// The name shown first and the other names, both in pool.
struct ShownNames {
  CHAR16 *Name = nullptr;
  CHAR16 *Others = nullptr;
  ~ShownNames() {
    ShellFreeIfSet(Name);
    ShellFreeIfSet(Others);
  }
};

// A consistent name (not the first) is shown with the whole list less that name as the others.
BOOLEAN PickConsistent(CONST CHAR16 *Names, ShownNames &Shown) {
  CONST CHAR16 *Semicolon = StrStr(Names, u";");
  if (Semicolon == nullptr) {
    return FALSE;
  }
  // The order of the patterns decides, not the order of the list: in "FS0:;F1:;HD0b:" the name
  // picked is "HD0b:".
  for (CONST CHAR16 *Pattern : kShownConsistentPatterns) {
    // Stripping is off so that Shown.Name is an entry exactly as it stands in the list; the search
    // loop below relies on finding it again.
    if (!MapSearchNameList(Semicolon + 1, Pattern, &Shown.Name, TRUE, FALSE)) {
      continue;
    }
    // The name's place in the list, after the first name: remove it with the ';' after it (or before it at the end).
    ShellGrowingText Others;
    CONST CHAR16 *Start = Semicolon + 1;
    const UINTN Length = StrLen(Shown.Name);
    // Comparing the character after the match makes sure a whole entry was found, not the start of
    // a longer one. The entry is known to be there, so StrStr finds a ';' each time the loop moves
    // on.
    while (StrnCompare(Start, Shown.Name, Length) != 0 || (Start[Length] != u';' && Start[Length] != u'\0')) {
      Start = StrStr(Start, u";") + 1;
    }
    // For "FS0:;HD0b:;BLK1:" Before is "FS0:;" and After is "BLK1:", giving "FS0:;BLK1:". For
    // "FS0:;HD0b:" After is empty, so Before loses its last ';' and "FS0:" is left.
    CHAR16 *Before = AppendFormattedString(nullptr, u"%.*s", UINTN(Start - Names), Names);
    if (Before == nullptr) {
      break;
    }
    CONST CHAR16 *After = Start[Length] == u';' ? Start + Length + 1 : Start + Length;
    if (After[0] == u'\0') {
      Before[StrLen(Before) - 1] = u'\0';  // the ';' that led to the name
    }
    Others.Append(Before);
    Others.Append(After);
    PoolFree(Before);
    Shown.Others = Others.Take();
    if (Shown.Others != nullptr) {
      return TRUE;
    }
    break;
  }
  // Without memory for the other names the first name is shown instead.
  ShellFreeIfSet(Shown.Name);
  // Cleared because PickNames goes on to fill the same struct, and its destructor would otherwise
  // free the old pointer again.
  Shown.Name = nullptr;
  return FALSE;
}

// A consistent name goes first only when consistent names alone were asked for. Otherwise, or if
// none can be picked, the list is split at its first ';': "FS0:;HD0b:" gives "FS0:" and "HD0b:".
BOOLEAN PickNames(CONST MAP_SHOW_REQUEST &Request, CONST CHAR16 *Names, ShownNames &Shown) {
  if (Request.Consist && !Request.Normal && PickConsistent(Names, Shown)) {
    return TRUE;
  }
  CONST CHAR16 *Semicolon = StrStr(Names, u";");
  Shown.Name = Semicolon == nullptr ? ShellCopyText(Names)
                                    : AppendFormattedString(nullptr, u"%.*s", UINTN(Semicolon - Names), Names);
  Shown.Others = ShellCopyText(Semicolon == nullptr ? u"" : Semicolon + 1);
  return Shown.Name != nullptr && Shown.Others != nullptr;
}

// Walks from the start of the path, and the first node that tells the medium decides.
EFI_STRING_ID MediaTypeOf(CONST EFI_DEVICE_PATH_PROTOCOL *Path) {
  for (CONST EFI_DEVICE_PATH_PROTOCOL *Node = Path; Node != nullptr; Node = DevicePathNextNode(Node)) {
    if (IsEndTypeDevicePathNode(Node)) {
      break;
    }
    const UINT8 Type = DevicePathType(Node);
    const UINT8 SubType = DevicePathSubType(Node);
    if (Type == MEDIA_DEVICE_PATH && SubType == MEDIA_HARDDRIVE_DP) {
      return STR_MAP_MEDIA_HARDDISK;
    }
    if (Type == MEDIA_DEVICE_PATH && SubType == MEDIA_CDROM_DP) {
      return STR_MAP_MEDIA_CDROM;
    }
    // The hardware ID of an ACPI node takes bytes 4 to 7, and its upper half is read from offset
    // 6. The size test keeps that read inside the node, and the unaligned read is needed because
    // nodes are packed without padding.
    if (Type == ACPI_DEVICE_PATH && DevicePathNodeSize(Node) >= 8 &&
        UnalignedRead16(reinterpret_cast<CONST UINT8 *>(Node) + 6) == 0x0604) {
      return STR_MAP_MEDIA_FLOPPY;
    }
  }
  return STR_MAP_MEDIA_UNKNOWN;
}

// The first messaging node alone decides: SCSI or USB gives yes, another kind gives no even if a
// USB node follows. A path with no messaging node gives no.
EFI_STRING_ID RemovableOf(CONST EFI_DEVICE_PATH_PROTOCOL *Path) {
  for (CONST EFI_DEVICE_PATH_PROTOCOL *Node = Path; Node != nullptr && !IsEndTypeDevicePathNode(Node);
       Node = DevicePathNextNode(Node)) {
    if (DevicePathType(Node) == MESSAGING_DEVICE_PATH) {
      const UINT8 SubType = DevicePathSubType(Node);
      return SubType == MSG_SCSI_DP || SubType == MSG_USB_DP ? STR_MAP_REMOVABLE_YES : STR_MAP_REMOVABLE_NO;
    }
  }
  return STR_MAP_REMOVABLE_NO;
}

// The handle's shell number and its media details.
VOID ShowDetails(EFI_HANDLE Handle, CONST EFI_DEVICE_PATH_PROTOCOL *Path, CONST CHAR16 *Name) {
  // A text that cannot be had is replaced in the print call, so the line still appears. Media and
  // Removable are pool copies to free; Directory is not freed here.
  CHAR16 *Media = HiiLookupString(gShellLevel2HiiHandle, MediaTypeOf(Path), nullptr);
  CHAR16 *Removable = HiiLookupString(gShellLevel2HiiHandle, RemovableOf(Path), nullptr);
  CONST CHAR16 *Directory = gShellProtocolInstance->GetCurDir(Name);
  Level2Print(STR_MAP_ENTRY_VERBOSE, HandleParsingIndexOfHandle(Handle), Media == nullptr ? u"" : Media,
              Removable == nullptr ? u"" : Removable, Directory == nullptr ? u"" : Directory);
  ShellFreeIfSet(Media);
  ShellFreeIfSet(Removable);
}

// EFI_SUCCESS means that a line was printed; MapShowTable uses this to tell whether anything was
// found.
EFI_STATUS ShowDevice(CONST MAP_SHOW_REQUEST &Request, CONST CHAR16 *TypePattern, EFI_HANDLE Handle) {
  CONST CHAR16 *Names = MapNamesOfHandle(Handle);
  if (Names == nullptr || !Selected(Request, TypePattern, Names)) {
    return EFI_NOT_FOUND;
  }
  ShownNames Shown;
  if (!PickNames(Request, Names, Shown)) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Handle);
  CHAR16 *PathText = FormatDevicePathText(Path, TRUE, FALSE);
  CONST CHAR16 *PathShown = PathText == nullptr ? u"" : PathText;
  if (Request.Sfo) {
    Level2Print(STR_MAP_SFO_ENTRY, Shown.Name, PathShown, Request.Consist ? u"" : Shown.Others);
  } else {
    Level2Print(STR_MAP_ENTRY, Shown.Name, Shown.Others, PathShown);
    // Details are left out of a listing by type, even with -v, and the Sfo form never has them.
    if (Request.Verbose && TypePattern == nullptr) {
      ShowDetails(Handle, Path, Shown.Name);
    }
  }
  ShellFreeIfSet(PathText);
  return EFI_SUCCESS;
}

// The pattern for a type item, or NULL when it names no type.
CONST CHAR16 *TypePatternOf(CONST CHAR16 *TypeString) {
  constexpr CONST CHAR16 *kTypes[][2] = {{u"cd", u"cd*"}, {u"hd", u"hd*"}, {u"fp", u"fp*"}};
  for (const auto &Type : kTypes) {
    // Only the first two characters count, so "hd1" also gives "hd*".
    if (StrnCompare(TypeString, Type[0], 2) == 0) {
      return Type[1];
    }
  }
  return nullptr;
}

}  // namespace

// Empty entries between ';' are skipped. *FoundName is written only on a match, so callers set it
// to null beforehand, and they free what they get. With StripTrailing the text handed out is the
// stripped one. Running out of memory looks the same as no match.
BOOLEAN MapSearchNameList(IN CONST CHAR16 *List, IN CONST CHAR16 *Target, OUT CHAR16 **FoundName OPTIONAL,
                          IN BOOLEAN Wildcard, IN BOOLEAN StripTrailing) {
  for (CONST CHAR16 *Start = List; *Start != u'\0';) {
    if (*Start == u';') {
      ++Start;
      continue;
    }
    UINTN Length = 0;
    while (Start[Length] != u'\0' && Start[Length] != u';') {
      ++Length;
    }
    CHAR16 *Name = AppendFormattedString(nullptr, u"%.*s", Length, Start);
    if (Name == nullptr) {
      return FALSE;
    }
    if (StripTrailing) {
      StripDigitsAndColons(Name);
    }
    if (Matches(Name, Target, Wildcard)) {
      if (FoundName != nullptr) {
        *FoundName = Name;
      } else {
        PoolFree(Name);
      }
      return TRUE;
    }
    PoolFree(Name);
    // Leaves Start on the ';' or the terminator after the entry, which the loop then skips or ends
    // on.
    Start += Length;
  }
  return FALSE;
}

// The request is checked before anything is printed, so a refused one leaves no header behind. A
// table without a single device still returns SHELL_SUCCESS, so callers cannot tell that case from
// the result.
SHELL_STATUS MapShowTable(IN CONST MAP_SHOW_REQUEST &Request, IN BOOLEAN Header) {
  if (!Request.Consist && !Request.Normal && Request.Specific == nullptr && Request.TypeString == nullptr) {
    Level2Print(STR_GEN_TOO_FEW, kMapCommand);
    return SHELL_INVALID_PARAMETER;
  }
  CONST CHAR16 *TypePattern = nullptr;
  if (Request.TypeString != nullptr) {
    TypePattern = TypePatternOf(Request.TypeString);
    if (TypePattern == nullptr) {
      Level2Print(STR_GEN_PARAM_INV, kMapCommand, Request.TypeString);
      return SHELL_INVALID_PARAMETER;
    }
  }
  if (Header) {
    Request.Sfo ? Level2Print(STR_GEN_SFO_HEADER, kMapCommand) : Level2Print(STR_MAP_HEADER);
  }
  UINTN FileSystemCount = 0;
  UINTN BlockCount = 0;
  EFI_STATUS Located = EFI_SUCCESS;
  EFI_HANDLE *FileSystems = MapHandlesWith(&gEfiSimpleFileSystemProtocolGuid, &FileSystemCount, &Located);
  // Only lack of memory ends the command; a protocol that no handle carries gives an empty list,
  // and the other list may still have devices to show.
  if (Located == EFI_OUT_OF_RESOURCES) {
    return SHELL_OUT_OF_RESOURCES;
  }
  EFI_HANDLE *Blocks = MapHandlesWith(&gEfiBlockIoProtocolGuid, &BlockCount, &Located);
  if (Located == EFI_OUT_OF_RESOURCES) {
    ShellFreeIfSet(FileSystems);
    return SHELL_OUT_OF_RESOURCES;
  }
  BOOLEAN Found = FALSE;
  for (UINTN Index = 0; Index < FileSystemCount; ++Index) {
    Found = ShowDevice(Request, TypePattern, FileSystems[Index]) == EFI_SUCCESS || Found;
  }
  for (UINTN Index = 0; Index < BlockCount; ++Index) {
    // A block device with a file system was already handled in the loop above and would otherwise
    // be listed twice.
    if (!MapHandleHas(Blocks[Index], &gEfiSimpleFileSystemProtocolGuid)) {
      Found = ShowDevice(Request, TypePattern, Blocks[Index]) == EFI_SUCCESS || Found;
    }
  }
  ShellFreeIfSet(FileSystems);
  ShellFreeIfSet(Blocks);
  if (!Found) {
    // The message takes the place of the line above it on the console.
    EFI_SIMPLE_TEXT_OUTPUT_MODE *Mode = gST->ConOut->Mode;
    // From row 5 the message goes to row 4; on row 0 it stays there, as no row lies above.
    const INT32 Row = Mode->CursorRow > 0 ? Mode->CursorRow - 1 : Mode->CursorRow;
    if (Request.Specific != nullptr) {
      ShellPrintHiiAt(Mode->CursorColumn, Row, nullptr, STR_MAP_NOT_FOUND, gShellLevel2HiiHandle, kMapCommand,
                      Request.Specific);
    } else {
      ShellPrintHiiAt(Mode->CursorColumn, Row, nullptr, STR_GEN_NO_MAPPING, gShellLevel2HiiHandle, kMapCommand);
    }
  }
  return SHELL_SUCCESS;
}
