/*
 * Finds the man page of a command and returns the sections asked for as one pool string.
 * FindHelpText tries the command's own page text first, then a man file, and last the image beside
 * it through ManSectionsFromImage. Text held in memory is written to a memory file, so both kinds
 * of page pass through SectionsFromFile. There ManFindTitle must run before ManCopySections: the
 * copy goes on from the file position where the title search stopped and uses the Ascii flag it
 * filled in.
 */
#include "ShellManParser.h"

#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/HiiLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>

#include "FileHandleWrappers.h"
#include "Shell.h"
#include "ShellProtocolFiles.h"

namespace {

// In bytes, as both the allocation and the line reader take it: 512 CHAR16 units.
constexpr UINTN kLineSize = 1024;

BOOLEAN IsBlank(CHAR16 Char) {
  return Char == u' ' || Char == u'\t';
}

CONST CHAR16 *SkipBlanks(CONST CHAR16 *Text) {
  while (IsBlank(*Text)) {
    ++Text;
  }
  return Text;
}

BOOLEAN StartsWith(CONST CHAR16 *Text, CONST CHAR16 *Prefix) {
  return StrnCompare(Text, Prefix, StrLen(Prefix)) == 0;
}

// The title word of a ".TH" line: at least one blank after ".TH", and a blank after the word. *Length 0: none.
CONST CHAR16 *TitleWord(CONST CHAR16 *Line, UINTN *Length) {
  *Length = 0;
  CONST CHAR16 *Text = SkipBlanks(Line);
  // Text[3] can be read because three characters have matched; at worst it is the terminator,
  // which is no blank. So a bare ".TH" and ".THX" are both refused.
  if (!StartsWith(Text, u".TH") || !IsBlank(Text[3])) {
    return nullptr;
  }
  CONST CHAR16 *Word = SkipBlanks(Text + 3);
  // In ".TH ls 0" the word is "ls" and Count stops at 2 on a blank, so *Length is 2. In ".TH ls"
  // it stops on the terminator, *Length is 0 and ManFindTitle reads on.
  UINTN Count = 0;
  while (Word[Count] != u'\0' && !IsBlank(Word[Count])) {
    ++Count;
  }
  *Length = Word[Count] != u'\0' ? Count : 0;
  return Word;
}

// Folds a to z only; other characters are compared as they stand.
CHAR16 UpperAscii(CHAR16 Char) {
  return Char >= u'a' && Char <= u'z' ? CHAR16(Char - u'a' + u'A') : Char;
}

// The part of a command after its last '/', ':' or '\'.
CONST CHAR16 *BaseName(CONST CHAR16 *Command) {
  // "fs0:\tools\ls" gives "ls". A command that ends in a separator gives an empty string, which
  // matches no title.
  CONST CHAR16 *Base = Command;
  for (CONST CHAR16 *Walker = Command; *Walker != u'\0'; ++Walker) {
    if (*Walker == u'/' || *Walker == u':' || *Walker == u'\\') {
      Base = Walker + 1;
    }
  }
  return Base;
}

// One line, cut to the buffer when longer (the rest of it is passed over). EFI_END_OF_FILE comes with the
// file's last line, which may be empty.
EFI_STATUS ReadManLine(SHELL_FILE_HANDLE Handle, CHAR16 *Line, BOOLEAN *Ascii) {
  // Set again for each line, since the reader may change it.
  UINTN Size = kLineSize;
  const EFI_STATUS Status = ShellFileHandleReadLine(Handle, Line, &Size, TRUE, Ascii);
  return Status == EFI_BUFFER_TOO_SMALL ? EFI_SUCCESS : Status;
}

// Calls Visit on each line until it answers FALSE, the file ends or a read fails (that failure is returned).
template <typename Body>
EFI_STATUS ForEachLine(SHELL_FILE_HANDLE Handle, BOOLEAN *Ascii, Body &&Visit) {
  CHAR16 *Line = static_cast<CHAR16 *>(PoolAllocZero(kLineSize));
  if (Line == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = EFI_SUCCESS;
  for (BOOLEAN More = TRUE; More;) {
    Status = ReadManLine(Handle, Line, Ascii);
    if (EFI_ERROR(Status) && Status != EFI_END_OF_FILE) {
      break;
    }
    // The last line is visited only when it has text, so the empty one after a final line break
    // does not become an extra blank line. Status is then reset: reaching the end, or Visit
    // stopping the loop, counts as success.
    const BOOLEAN Last = Status == EFI_END_OF_FILE;
    More = (!Last || Line[0] != u'\0' ? Visit(Line) : TRUE) && !Last;
    Status = EFI_SUCCESS;
  }
  PoolFree(Line);
  return Status;
}

// A section is chosen when its name stands in Sections as one whole ','-separated item.
BOOLEAN SectionChosen(CONST CHAR16 *Sections, CONST CHAR16 *Name) {
  if (Sections == nullptr) {
    return TRUE;
  }
  const UINTN Length = StrLen(Name);
  // A heading without a name is chosen only when Sections is NULL.
  if (Length == 0) {
    return FALSE;
  }
  for (CONST CHAR16 *Item = Sections;;) {
    // Item[Length] is within the string because Length characters have just matched. With Sections
    // "NAME,OPTIONS", the name "OPTION" matches six characters of the second item, but 'S'
    // follows, so it is not chosen. Case and blanks count.
    if (StrnCompare(Item, Name, Length) == 0 && (Item[Length] == u',' || Item[Length] == u'\0')) {
      return TRUE;
    }
    while (*Item != u'\0' && *Item != u',') {
      ++Item;
    }
    if (*Item == u'\0') {
      return FALSE;
    }
    ++Item;
  }
}

EFI_STATUS SectionsFromFile(SHELL_FILE_HANDLE Handle, CONST CHAR16 *Command, CONST CHAR16 *Sections,
                            CHAR16 **HelpText) {
  BOOLEAN Ascii = FALSE;
  EFI_STATUS Status = ManFindTitle(Handle, Command, &Ascii);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Collected apart from *HelpText, so a failed copy is freed here and the caller never receives
  // part of a page.
  CHAR16 *Text = nullptr;
  UINTN Size = 0;
  Status = ManCopySections(Handle, Sections, &Text, &Size, Ascii);
  if (EFI_ERROR(Status)) {
    ShellFreeIfSet(Text);
    return Status;
  }
  *HelpText = Text;
  return EFI_SUCCESS;
}

// The page text of a registered or a dynamic command, in pool; NULL when it has none.
CHAR16 *CommandPage(CONST CHAR16 *Command) {
  // A registered command without a help string, or whose string cannot be fetched, still falls
  // through to the dynamic lookup.
  if (SHELL_COMMAND_ENTRY *Entry = ShellCommandFind(Command); Entry != nullptr && Entry->HelpStringId != 0) {
    if (CHAR16 *Page = HiiLookupString(Entry->HiiHandle, Entry->HelpStringId, nullptr); Page != nullptr) {
      return Page;
    }
  }
  EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *Dynamic = ShellCommandLookupDynamic(Command);
  if (Dynamic == nullptr) {
    return nullptr;
  }
  return Dynamic->GetHelp(Dynamic, "en");
}

// The man file by its name (as given, in the current directory, along path), else on the shell's own device.
EFI_STATUS OpenManFile(CONST CHAR16 *FileName, SHELL_FILE_HANDLE *Handle) {
  EFI_STATUS Status = EFI_NOT_FOUND;
  if (CHAR16 *Found = ShellLibFindFileInPath(FileName); Found != nullptr) {
    Status = ShellOpenFileByName(Found, Handle, EFI_FILE_MODE_READ);
    PoolFree(Found);
  }
  // The shell's own device is tried both when the search found nothing and when the file it found
  // would not open.
  if (!EFI_ERROR(Status) || ShellInfoObject.ShellImageDevicePath == nullptr) {
    return Status;
  }
  EFI_DEVICE_PATH_PROTOCOL *Node = BuildFileDevicePath(nullptr, FileName);
  EFI_DEVICE_PATH_PROTOCOL *Path =
      Node != nullptr ? AppendDevicePath(ShellInfoObject.ShellImageDevicePath, Node) : nullptr;
  Status = Path != nullptr ? OpenFileAlongDevicePath(Path, Handle, EFI_FILE_MODE_READ, 0) : EFI_OUT_OF_RESOURCES;
  // AppendDevicePath builds a new path, so the node and the joined path are freed separately.
  // ShellImageDevicePath itself is left alone.
  ShellFreeIfSet(Node);
  ShellFreeIfSet(Path);
  return Status;
}

EFI_STATUS SectionsFromManFile(CONST CHAR16 *ManFileName, CONST CHAR16 *Command, CONST CHAR16 *Sections,
                               CHAR16 **HelpText) {
  const UINTN Length = StrLen(ManFileName);
  // "ls" becomes "ls.man", while "ls.man" stays. The extension is compared with case.
  const BOOLEAN HasExtension = Length >= 4 && StrCompare(ManFileName + Length - 4, u".man") == 0;
  ShellGrowingText Name;
  Name.Append(ManFileName);
  Name.Append(HasExtension ? u"" : u".man");
  CHAR16 *FileName = Name.Take();
  if (FileName == nullptr) {
    return Length == 0 ? EFI_NOT_FOUND : EFI_INVALID_PARAMETER;
  }
  SHELL_FILE_HANDLE Handle = nullptr;
  EFI_STATUS Status = OpenManFile(FileName, &Handle);
  PoolFree(FileName);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = SectionsFromFile(Handle, Command, Sections, HelpText);
  ShellCloseFile(Handle);
  return Status;
}

}  // namespace

// Pages kept in memory are read through a memory file.
EFI_STATUS ManSectionsFromText(IN CONST CHAR16 *Page, IN CONST CHAR16 *Command, IN CONST CHAR16 *Sections OPTIONAL,
                               OUT CHAR16 **HelpText) {
  EFI_FILE_PROTOCOL *File = NewMemoryFile(TRUE);
  if (File == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Leaves the terminator out, so the file ends with the page's last character.
  UINTN Size = StrLen(Page) * sizeof(CHAR16);
  EFI_STATUS Status = File->Write(File, &Size, const_cast<CHAR16 *>(Page));
  if (!EFI_ERROR(Status)) {
    // Writing moved the position to the end; the title search has to start at the beginning.
    Status = File->SetPosition(File, 0);
  }
  if (!EFI_ERROR(Status)) {
    Status = SectionsFromFile(File, Command, Sections, HelpText);
  }
  File->Close(File);
  return Status;
}

EFI_STATUS ManFindTitle(IN SHELL_FILE_HANDLE Handle, IN CONST CHAR16 *Command, IN OUT BOOLEAN *Ascii) {
  if (Handle == nullptr || Command == nullptr || Ascii == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CONST CHAR16 *Base = BaseName(Command);
  const UINTN BaseLength = StrLen(Base);
  EFI_STATUS Found = EFI_NOT_FOUND;
  const EFI_STATUS Status = ForEachLine(Handle, Ascii, [&](CONST CHAR16 *Line) {
    UINTN Length = 0;
    CONST CHAR16 *Word = TitleWord(Line, &Length);
    if (Length == 0) {
      return TRUE;
    }
    // Equal lengths are required first, which keeps "l" from matching "ls" and keeps both indexes
    // in range.
    BOOLEAN Same = Length == BaseLength;
    for (UINTN Index = 0; Same && Index < Length; ++Index) {
      Same = UpperAscii(Word[Index]) == UpperAscii(Base[Index]);
    }
    // The first title line settles the search: a different word ends it with EFI_NOT_FOUND, and
    // later titles are not looked at.
    Found = Same ? EFI_SUCCESS : EFI_NOT_FOUND;
    return FALSE;
  });
  return EFI_ERROR(Status) ? Status : Found;
}

EFI_STATUS ManCopySections(IN SHELL_FILE_HANDLE Handle, IN CONST CHAR16 *Sections OPTIONAL, IN OUT CHAR16 **HelpText,
                           IN OUT UINTN *HelpSize, IN BOOLEAN Ascii) {
  if (Handle == nullptr || HelpText == nullptr || HelpSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Nothing is copied until a chosen heading is met, so lines between the title and the first
  // ".SH" are dropped.
  BOOLEAN Copying = FALSE;
  BOOLEAN Copied = FALSE;
  BOOLEAN Complete = TRUE;
  const EFI_STATUS Status = ForEachLine(Handle, &Ascii, [&](CONST CHAR16 *Line) {
    if (Line[0] == u'#') {
      return TRUE;
    }
    // The next title begins another page, which ends this one.
    if (StartsWith(Line, u".TH")) {
      return FALSE;
    }
    if (StartsWith(Line, u".SH")) {
      // Decided anew at each heading, so a section that is not chosen switches copying off. The
      // heading line itself is not copied.
      Copying = SectionChosen(Sections, SkipBlanks(Line + 3));
      return TRUE;
    }
    if (Copying) {
      // An empty line adds only its line end. When an append fails, Complete turns FALSE, which
      // also stops the loop.
      Complete = (Line[0] == u'\0' || ShellStrAppendGrow(HelpText, HelpSize, Line, 0) != nullptr) &&
                 ShellStrAppendGrow(HelpText, HelpSize, u"\r\n", 0) != nullptr;
      Copied = TRUE;
    }
    return Complete;
  });
  if (!Complete) {
    return EFI_OUT_OF_RESOURCES;
  }
  // A chosen section with no lines under its heading also ends as EFI_NOT_FOUND.
  return EFI_ERROR(Status) ? Status : Copied ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS FindHelpText(IN CONST CHAR16 *ManFileName, IN CONST CHAR16 *Command, IN CONST CHAR16 *Sections OPTIONAL,
                        OUT CHAR16 **HelpText) {
  if (ManFileName == nullptr || Command == nullptr || HelpText == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *HelpText = nullptr;
  // A command that has its own page is answered from it alone: if the title or section is missing
  // there, that failure is returned and no file is tried.
  if (CHAR16 *Page = CommandPage(Command); Page != nullptr) {
    const EFI_STATUS Status = ManSectionsFromText(Page, Command, Sections, HelpText);
    PoolFree(Page);
    return Status;
  }
  const EFI_STATUS Status = SectionsFromManFile(ManFileName, Command, Sections, HelpText);
  // Any failure of the man file leads to the image, whose status then replaces the file's.
  return EFI_ERROR(Status) ? ManSectionsFromImage(ManFileName, Command, Sections, HelpText) : Status;
}

EFI_STATUS EFIAPI ShellGetHelpText(IN CONST CHAR16 *Command, IN CONST CHAR16 *Sections OPTIONAL,
                                   OUT CHAR16 **HelpText) {
  if (Command == nullptr || HelpText == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // A registered command may name its man file; otherwise the command's own text serves as the
  // file name.
  if (SHELL_COMMAND_ENTRY *Entry = ShellCommandFind(Command); Entry != nullptr && Entry->GetManFileName != nullptr) {
    if (CONST CHAR16 *ManFileName = Entry->GetManFileName(); ManFileName != nullptr) {
      return FindHelpText(ManFileName, Command, Sections, HelpText);
    }
  }
  // An image's page is found by its name without the extension.
  const UINTN Length = StrLen(Command);
  // The length test comes first so that Length - 4 cannot wrap below zero, and it leaves a bare
  // ".efi" as it is. The collation ignores case, so ".EFI" is cut too.
  if (Length <= 4 || gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(Command + Length - 4),
                                               const_cast<CHAR16 *>(u".efi")) != 0) {
    return FindHelpText(Command, Command, Sections, HelpText);
  }
  // Room for the name without its extension, plus a terminator: "ls.efi" has Length 6, so three
  // characters are allocated and two copied.
  CHAR16 *Name = static_cast<CHAR16 *>(PoolAllocZero((Length - 3) * sizeof(CHAR16)));
  if (Name == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(Name, Command, (Length - 4) * sizeof(CHAR16));
  // The shortened name is also the title to match, so a page titled "ls" answers for "ls.efi".
  const EFI_STATUS Status = FindHelpText(Name, Name, Sections, HelpText);
  PoolFree(Name);
  return Status;
}
