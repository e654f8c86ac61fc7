// Runs the operations its arguments name, in order, through the shell protocol and prints each answer:
//   args ...             the argument vector the shell gave this image; nothing after it runs
//   exit HEX             ends the image with that status
//   open NAME MODE       OpenFileByName with MODE made of r, w and c
//   read NAME            OpenFileByName for reading, then the file read to its end
//   create NAME file|dir CreateFile of a file or a directory
//   delete NAME          DeleteFileByName
//   find PATTERN         FindFiles; the entries are printed in name order
//   indir NAME           FindFilesInDir of the directory NAME opened for reading, in name order
//   add PATH             OpenFileList of PATH into the image's one list, which "show" prints in list order,
//   dedup / show / free  RemoveDupInFileList, the list, FreeFileList
//   cd DIR               SetCurDir of DIR
//   setnv NAME VALUE     a non-volatile shell variable
//   execute LINE         Execute of LINE; its answer and the status code the line ended with
//   execute-env PAIR LINE   the same with the environment PAIR ("name=value")
//   reset                a cold reset of the machine
// and the same through the shell library:
//   lib-create NAME      ShellLibOpenFileByName creating a file (its directory first)
//   lib-delete NAME      ShellLibDeleteFileByName
//   lib-isfile NAME, lib-isdir NAME, lib-exists NAME   ShellLibIsFile, ShellLibIsDirectory, ShellLibFileExists
//   lib-find NAME        ShellLibFindFileWithExtensions
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Internal/ShellPool.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/Shell.h>
#include <Protocol/ShellParameters.h>
#include <Protocol/SimpleFileSystem.h>

EFI_STATUS EFIAPI ShellFileProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

constinit EFI_SHELL_PROTOCOL *mShell = nullptr;
constinit EFI_SHELL_PARAMETERS_PROTOCOL *mParameters = nullptr;
constinit EFI_SHELL_FILE_INFO *mList = nullptr;

VOID Say(CONST CHAR16 *Format, ...) {
  CHAR16 Line[512];
  VA_LIST Marker;
  VA_START(Marker, Format);
  UnicodeFormatVa(Line, sizeof(Line), Format, Marker);
  VA_END(Marker);
  gST->ConOut->OutputString(gST->ConOut, Line);
}

EFI_SHELL_FILE_INFO *EntryOf(EFI_LIST_ENTRY *Link) {
  return reinterpret_cast<EFI_SHELL_FILE_INFO *>(Link);
}

CONST CHAR16 *OrNull(CONST CHAR16 *Text) {
  return Text != nullptr ? Text : u"(null)";
}

VOID SayEntry(CONST EFI_SHELL_FILE_INFO *Entry) {
  Say(u"  %s [%s]%s\r\n", OrNull(Entry->FullName), OrNull(Entry->FileName),
      Entry->Info != nullptr && (Entry->Info->Attribute & EFI_FILE_DIRECTORY) != 0 ? u" dir" : u"");
}

// Directory order is the file system's; the entries are printed sorted so that the output is the same on
// every host.
VOID SaySorted(EFI_SHELL_FILE_INFO *List) {
  if (List == nullptr) {
    return;
  }
  EFI_LIST_ENTRY *Head = &List->Link;
  for (EFI_LIST_ENTRY *Printed = nullptr;;) {
    EFI_LIST_ENTRY *Next = nullptr;
    for (EFI_LIST_ENTRY *Link = GetFirstNode(Head); Link != Head; Link = GetNextNode(Head, Link)) {
      CONST CHAR16 *Name = OrNull(EntryOf(Link)->FullName);
      const bool AfterPrinted = Printed == nullptr || StrCompare(Name, OrNull(EntryOf(Printed)->FullName)) > 0;
      if (AfterPrinted && (Next == nullptr || StrCompare(Name, OrNull(EntryOf(Next)->FullName)) < 0)) {
        Next = Link;
      }
    }
    if (Next == nullptr) {
      return;
    }
    SayEntry(EntryOf(Next));
    Printed = Next;
  }
}

UINT64 ModeOf(CONST CHAR16 *Letters) {
  UINT64 Mode = 0;
  for (CONST CHAR16 *Letter = Letters; *Letter != u'\0'; ++Letter) {
    Mode |= *Letter == u'r' ? EFI_FILE_MODE_READ : *Letter == u'w' ? EFI_FILE_MODE_WRITE : EFI_FILE_MODE_CREATE;
  }
  return Mode;
}

VOID ReadToEnd(SHELL_FILE_HANDLE Handle) {
  UINT8 Buffer[64];
  UINTN Total = 0;
  for (UINTN Size = sizeof(Buffer); Size != 0; Total += Size) {
    Size = sizeof(Buffer);
    const EFI_STATUS Status = mShell->ReadFile(Handle, &Size, Buffer);
    if (EFI_ERROR(Status)) {
      Say(u"  read: %r\r\n", Status);
      return;
    }
  }
  Say(u"  read %d bytes\r\n", Total);
}

// "open" prints the mode it was given; "read" reads what it opened to the end.
VOID Open(CHAR16 **Argument, BOOLEAN Read) {
  SHELL_FILE_HANDLE Handle = nullptr;
  const EFI_STATUS Status =
      mShell->OpenFileByName(Argument[0], &Handle, Read ? EFI_FILE_MODE_READ : ModeOf(Argument[1]));
  Say(u"%s %s%s%s: %r\r\n", Read ? u"read" : u"open", Argument[0], Read ? u"" : u" ", Read ? u"" : Argument[1], Status);
  if (!EFI_ERROR(Status)) {
    if (Read) {
      ReadToEnd(Handle);
    }
    mShell->CloseFile(Handle);
  }
}

VOID Create(CHAR16 *Name, UINT64 Attributes) {
  SHELL_FILE_HANDLE Handle = nullptr;
  const EFI_STATUS Status = mShell->CreateFile(Name, Attributes, &Handle);
  Say(u"create %s: %r\r\n", Name, Status);
  if (!EFI_ERROR(Status)) {
    mShell->CloseFile(Handle);
  }
}

VOID Find(CONST CHAR16 *Pattern) {
  EFI_SHELL_FILE_INFO *List = nullptr;
  Say(u"find %s: %r\r\n", Pattern, mShell->FindFiles(Pattern, &List));
  SaySorted(List);
  if (List != nullptr) {
    mShell->FreeFileList(&List);
  }
}

VOID InDir(CHAR16 *Name) {
  SHELL_FILE_HANDLE Directory = nullptr;
  EFI_STATUS Status = mShell->OpenFileByName(Name, &Directory, EFI_FILE_MODE_READ);
  if (EFI_ERROR(Status)) {
    Say(u"indir %s: open %r\r\n", Name, Status);
    return;
  }
  EFI_SHELL_FILE_INFO *List = nullptr;
  Status = mShell->FindFilesInDir(Directory, &List);
  Say(u"indir %s: %r%s\r\n", Name, Status, List == nullptr ? u", no list" : u"");
  SaySorted(List);
  if (List != nullptr) {
    mShell->FreeFileList(&List);
  }
  mShell->CloseFile(Directory);
}

VOID Add(CHAR16 *Path) {
  if (mList == nullptr) {
    mList = static_cast<EFI_SHELL_FILE_INFO *>(PoolAllocZero(sizeof(EFI_SHELL_FILE_INFO)));
    if (mList == nullptr) {
      Say(u"add: no memory\r\n");
      return;
    }
    InitListHead(&mList->Link);
  }
  Say(u"add %s: %r\r\n", Path, mShell->OpenFileList(Path, EFI_FILE_MODE_READ, &mList));
}

VOID Show() {
  Say(u"show:\r\n");
  if (mList == nullptr) {
    return;
  }
  EFI_LIST_ENTRY *Head = &mList->Link;
  for (EFI_LIST_ENTRY *Link = GetFirstNode(Head); Link != Head; Link = GetNextNode(Head, Link)) {
    EFI_SHELL_FILE_INFO *Entry = EntryOf(Link);
    Say(u"  %s: %r, %s\r\n", OrNull(Entry->FullName), Entry->Status, Entry->Handle != nullptr ? u"open" : u"closed");
  }
}

VOID Args() {
  Say(u"argc %d\r\n", mParameters->Argc);
  for (UINTN Index = 0; Index < mParameters->Argc; ++Index) {
    Say(u"argv[%d] %s\r\n", Index, mParameters->Argv[Index]);
  }
}

struct Operation {
  CONST CHAR16 *Name;
  UINTN Arguments;
};

constexpr Operation kOperations[] = {
    {u"args", 0},       {u"exit", 1},       {u"open", 2},      {u"read", 1},       {u"create", 2},
    {u"delete", 1},     {u"find", 1},       {u"indir", 1},     {u"add", 1},        {u"dedup", 0},
    {u"show", 0},       {u"free", 0},       {u"cd", 1},        {u"setnv", 2},      {u"lib-create", 1},
    {u"lib-delete", 1}, {u"lib-isfile", 1}, {u"lib-isdir", 1}, {u"lib-exists", 1}, {u"lib-find", 1},
    {u"execute", 1},    {u"execute-env", 2}, {u"reset", 0},
};

// The library's answers that are a status alone.
struct LibraryCall {
  CONST CHAR16 *Name;
  EFI_STATUS(EFIAPI *Call)(IN CONST CHAR16 *);
};

constexpr LibraryCall kLibraryCalls[] = {
    {u"lib-delete", ShellLibDeleteFileByName},
    {u"lib-isfile", ShellLibIsFile},
    {u"lib-isdir", ShellLibIsDirectory},
    {u"lib-exists", ShellLibFileExists},
};

VOID LibraryCreate(CHAR16 *Name) {
  SHELL_FILE_HANDLE Handle = nullptr;
  const EFI_STATUS Status = ShellLibOpenFileByName(
      Name, &Handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, EFI_FILE_READ_ONLY);
  Say(u"lib-create %s: %r\r\n", Name, Status);
  if (!EFI_ERROR(Status)) {
    EFI_FILE_INFO *Info = ShellLibGetFileInfo(Handle);
    Say(u"  attributes 0x%x\r\n", Info != nullptr ? UINTN(Info->Attribute) : 0);
    ShellFreeIfSet(Info);
    ShellLibCloseFile(&Handle);
  }
}

VOID LibraryFind(CONST CHAR16 *Name) {
  CHAR16 *Found = ShellLibFindFileWithExtensions(Name);
  Say(u"lib-find %s: %s\r\n", Name, Found != nullptr ? Found : u"(none)");
  ShellFreeIfSet(Found);
}

VOID Execute(EFI_HANDLE ImageHandle, CHAR16 *Line, CHAR16 *Pair) {
  CHAR16 *Environment[] = {Pair, nullptr};
  EFI_STATUS Code = EFI_ABORTED;
  const EFI_STATUS Status = mShell->Execute(&ImageHandle, Line, Pair != nullptr ? Environment : nullptr, &Code);
  Say(u"execute %s: %r, code %r\r\n", Line, Status, Code);
}

// Runs one operation; TRUE when the image is to end with *Status.
BOOLEAN Run(EFI_HANDLE ImageHandle, CONST CHAR16 *Name, CHAR16 **Argument, EFI_STATUS *Status) {
  if (StrCompare(Name, u"args") == 0) {
    Args();
    return TRUE;
  } else if (StrCompare(Name, u"exit") == 0) {
    *Status = StrHexToU64(Argument[0]);
    return TRUE;
  } else if (StrCompare(Name, u"open") == 0) {
    Open(Argument, FALSE);
  } else if (StrCompare(Name, u"read") == 0) {
    Open(Argument, TRUE);
  } else if (StrCompare(Name, u"create") == 0) {
    Create(Argument[0], StrCompare(Argument[1], u"dir") == 0 ? EFI_FILE_DIRECTORY : 0);
  } else if (StrCompare(Name, u"delete") == 0) {
    Say(u"delete %s: %r\r\n", Argument[0], mShell->DeleteFileByName(Argument[0]));
  } else if (StrCompare(Name, u"find") == 0) {
    Find(Argument[0]);
  } else if (StrCompare(Name, u"indir") == 0) {
    InDir(Argument[0]);
  } else if (StrCompare(Name, u"add") == 0) {
    Add(Argument[0]);
  } else if (StrCompare(Name, u"dedup") == 0) {
    Say(u"dedup: %r\r\n", mShell->RemoveDupInFileList(&mList));
  } else if (StrCompare(Name, u"show") == 0) {
    Show();
  } else if (StrCompare(Name, u"free") == 0) {
    Say(u"free: %r\r\n", mShell->FreeFileList(&mList));
  } else if (StrCompare(Name, u"lib-create") == 0) {
    LibraryCreate(Argument[0]);
  } else if (StrCompare(Name, u"lib-find") == 0) {
    LibraryFind(Argument[0]);
  } else if (StrnCompare(Name, u"lib-", 4) == 0) {
    for (const LibraryCall &Call : kLibraryCalls) {
      if (StrCompare(Name, Call.Name) == 0) {
        Say(u"%s %s: %r\r\n", Name, Argument[0], Call.Call(Argument[0]));
      }
    }
  } else if (StrCompare(Name, u"execute") == 0) {
    Execute(ImageHandle, Argument[0], nullptr);
  } else if (StrCompare(Name, u"execute-env") == 0) {
    Execute(ImageHandle, Argument[1], Argument[0]);
  } else if (StrCompare(Name, u"reset") == 0) {
    gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  } else if (StrCompare(Name, u"cd") == 0) {
    Say(u"cd %s: %r\r\n", Argument[0], mShell->SetCurDir(nullptr, Argument[0]));
  } else {
    Say(u"setnv %s: %r\r\n", Argument[0], mShell->SetEnv(Argument[0], Argument[1], FALSE));
  }
  return FALSE;
}

EFI_STATUS RunAll(EFI_HANDLE ImageHandle, CHAR16 **Argv, UINTN Argc) {
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN Index = 1; Index < Argc;) {
    const Operation *Found = nullptr;
    for (const Operation &Candidate : kOperations) {
      if (StrCompare(Argv[Index], Candidate.Name) == 0) {
        Found = &Candidate;
      }
    }
    if (Found == nullptr || Index + Found->Arguments >= Argc) {
      Say(u"probe: cannot run '%s'\r\n", Argv[Index]);
      return EFI_INVALID_PARAMETER;
    }
    if (Run(ImageHandle, Found->Name, Argv + Index + 1, &Status)) {
      return Status;
    }
    Index += 1 + Found->Arguments;
  }
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI ShellFileProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  DebugSerialPortSetup();
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiShellProtocolGuid, nullptr, reinterpret_cast<VOID **>(&mShell))) ||
      EFI_ERROR(gBS->OpenProtocol(ImageHandle, &gEfiShellParametersProtocolGuid,
                                  reinterpret_cast<VOID **>(&mParameters), ImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    Say(u"probe: not started by a shell\r\n");
    return EFI_UNSUPPORTED;
  }
  ShellLibBindProtocols(ImageHandle);
  const EFI_STATUS Status = RunAll(ImageHandle, mParameters->Argv, mParameters->Argc);
  if (mList != nullptr) {
    mShell->FreeFileList(&mList);
  }
  ShellLibReleaseProtocols(ImageHandle);
  return Status;
}
