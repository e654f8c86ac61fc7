// File lists from names that may hold wildcards, and the search for a file along the current directory
// and the path.
#include <Internal/ShellFileHandle.h>
#include <Internal/ShellPool.h>
#include <Library/DebugLib.h>
#include <Library/ShellLib.h>
#include <Protocol/SimpleFileSystem.h>

namespace {

// Prefix (its first PrefixLength characters), then a '\' unless the prefix ends with one, then Name.
CHAR16 *JoinPath(CONST CHAR16 *Prefix, UINTN PrefixLength, CONST CHAR16 *Name) {
  const UINTN Size = (PrefixLength + 1 + StrLen(Name) + 1) * sizeof(CHAR16);
  CHAR16 *Joined = static_cast<CHAR16 *>(PoolAllocZero(Size));
  if (Joined == nullptr) {
    return nullptr;
  }
  StrnCopyS(Joined, Size / sizeof(CHAR16), Prefix, PrefixLength);
  if (PrefixLength == 0 || Prefix[PrefixLength - 1] != u'\\') {
    StrAppendS(Joined, Size / sizeof(CHAR16), u"\\");
  }
  StrAppendS(Joined, Size / sizeof(CHAR16), Name);
  return Joined;
}

// Candidate when it names a file (not a directory), else NULL; the candidate is freed either way.
CHAR16 *KeepIfFile(CHAR16 *Candidate) {
  if (Candidate != nullptr && EFI_ERROR(ShellLibIsFile(Candidate))) {
    PoolFree(Candidate);
    return nullptr;
  }
  return Candidate;
}

CHAR16 *FindAlongPath(CONST CHAR16 *Path, CONST CHAR16 *FileName) {
  CONST CHAR16 *Name = *FileName == u'\\' ? FileName + 1 : FileName;
  for (CONST CHAR16 *Entry = Path; Entry != nullptr;) {
    CONST CHAR16 *End = Entry;
    while (*End != u'\0' && *End != u';') {
      ++End;
    }
    if (CHAR16 *Found = KeepIfFile(JoinPath(Entry, UINTN(End - Entry), Name)); Found != nullptr) {
      return Found;
    }
    Entry = *End == u';' ? End + 1 : nullptr;
  }
  return nullptr;
}

constexpr CONST CHAR16 *kDefaultExtensions[] = {u".NSH", u".EFI"};

CHAR16 *Concatenate(CONST CHAR16 *FileName, CONST CHAR16 *Extension) {
  const UINTN Size = StrSize(FileName) + StrLen(Extension) * sizeof(CHAR16);
  CHAR16 *Named = static_cast<CHAR16 *>(PoolAllocZero(Size));
  if (Named != nullptr) {
    StrCopyS(Named, Size / sizeof(CHAR16), FileName);
    StrAppendS(Named, Size / sizeof(CHAR16), Extension);
  }
  return Named;
}

}  // namespace

EFI_STATUS EFIAPI ShellLibOpenFileList(IN CONST CHAR16 *Arg, IN UINT64 OpenMode,
                                       IN OUT EFI_SHELL_FILE_INFO **ListHead) {
  ASSERT(Arg != nullptr && ListHead != nullptr);
  if (gShellProtocolInstance == nullptr) {
    return EFI_UNSUPPORTED;
  }
  CHAR16 *Unquoted = nullptr;
  EFI_STATUS Status = ShellStrDupWithoutQuotes(Arg, &Unquoted);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (*ListHead == nullptr && (*ListHead = ShellNewFileListHead()) == nullptr) {
    PoolFree(Unquoted);
    return EFI_OUT_OF_RESOURCES;
  }
  Status = gShellProtocolInstance->OpenFileList(Unquoted, OpenMode, ListHead);
  PoolFree(Unquoted);
  const EFI_STATUS DuplicatesStatus = gShellProtocolInstance->RemoveDupInFileList(ListHead);
  Status = EFI_ERROR(Status) ? Status : DuplicatesStatus;
  // Nothing found because nothing could be looked at (no memory, a damaged directory) is that failure, not
  // an answer that the name does not exist.
  if (IsListEmpty(&(*ListHead)->Link)) {
    gShellProtocolInstance->FreeFileList(ListHead);
    return EFI_ERROR(Status) && Status != EFI_NOT_FOUND ? Status : EFI_NOT_FOUND;
  }
  return Status;
}

EFI_STATUS EFIAPI ShellLibFreeFileList(IN EFI_SHELL_FILE_INFO **ListHead) {
  ASSERT(ListHead != nullptr);
  return gShellProtocolInstance != nullptr ? gShellProtocolInstance->FreeFileList(ListHead) : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ShellLibFileExists(IN CONST CHAR16 *Name) {
  EFI_SHELL_FILE_INFO *List = nullptr;
  const EFI_STATUS Status = ShellLibOpenFileList(Name, EFI_FILE_MODE_READ, &List);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  ShellLibFreeFileList(&List);
  return EFI_SUCCESS;
}

// The name as given, then in the current directory, then in each entry of path from left to right.
CHAR16 *EFIAPI ShellLibFindFileInPath(IN CONST CHAR16 *FileName) {
  if (CHAR16 *Found = KeepIfFile(ShellCopyText(FileName)); Found != nullptr) {
    return Found;
  }
  if (CONST CHAR16 *Current = ShellLibGetEnv(u"cwd"); Current != nullptr) {
    if (CHAR16 *Found = KeepIfFile(JoinPath(Current, StrLen(Current), FileName)); Found != nullptr) {
      return Found;
    }
  }
  CONST CHAR16 *Path = ShellLibGetEnv(u"path");
  return Path != nullptr ? FindAlongPath(Path, FileName) : nullptr;
}

CHAR16 *EFIAPI ShellLibFindFileWithExtensions(IN CONST CHAR16 *FileName) {
  if (CHAR16 *Found = ShellLibFindFileInPath(FileName); Found != nullptr) {
    return Found;
  }
  for (CONST CHAR16 *Extension : kDefaultExtensions) {
    CHAR16 *Named = Concatenate(FileName, Extension);
    CHAR16 *Found = Named != nullptr ? ShellLibFindFileInPath(Named) : nullptr;
    ShellFreeIfSet(Named);
    if (Found != nullptr) {
      return Found;
    }
  }
  return nullptr;
}
