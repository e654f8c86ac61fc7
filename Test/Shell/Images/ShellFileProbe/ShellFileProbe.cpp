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
//   setvar NAME HEX      a non-volatile global UEFI variable holding the bytes HEX spells (pairs of digits)
//   getvar NAME          that global variable's bytes in hexadecimal
//   guid NAME            GetGuidFromName, then GetGuidName of the GUID found
//   register NAME        RegisterGuidName of the probe's own GUID
//   devname MAP FLAGS    GetDeviceName (FLAGS in hex) of the volume that the mapping MAP names
//   execute LINE         Execute of LINE; its answer and the status code the line ended with
//   execute-env PAIR LINE   the same with the environment PAIR ("name=value")
//   reset                a cold reset of the machine
//   stdin wide|narrow    standard input read to its end: its size, whether it starts with the FF FE tag, and
//                        its text read as 16-bit or as 8-bit characters, outside printable ASCII as '.'
//   relay                standard input after its FF FE tag copied to standard output
//   keys                 the console input read key by key (waiting for each) until it has none, shown as stdin
//   err TEXT             TEXT on the console's standard error
//   screen TEXT          clears, moves, colours and prints TEXT through the console output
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

// Up to a buffer's worth, which is all a case needs; *Total 0 when the read fails.
BOOLEAN ReadStdIn(UINT8 *Bytes, UINTN Capacity, UINTN *Total) {
  *Total = 0;
  for (UINTN Size = 1; Size != 0 && *Total < Capacity; *Total += Size) {
    Size = Capacity - *Total;
    const EFI_STATUS Status = mShell->ReadFile(mParameters->StdIn, &Size, Bytes + *Total);
    if (EFI_ERROR(Status)) {
      Say(u"stdin: %r\r\n", Status);
      *Total = 0;
      return FALSE;
    }
  }
  return TRUE;
}

// Line ends and the tag would move the console's cursor or show nothing: they print as '.'.
CHAR16 Printable(CHAR16 Character) {
  return Character < u' ' || Character > u'~' ? u'.' : Character;
}

BOOLEAN Tagged(CONST UINT8 *Bytes, UINTN Total) {
  return Total >= 2 && Bytes[0] == 0xFF && Bytes[1] == 0xFE;
}

VOID StdIn(CONST CHAR16 *Width) {
  UINT8 Bytes[1024];
  UINTN Total = 0;
  if (!ReadStdIn(Bytes, sizeof(Bytes), &Total)) {
    return;
  }
  const UINTN Step = StrCompare(Width, u"wide") == 0 ? 2 : 1;
  CHAR16 Text[sizeof(Bytes) + 1];
  UINTN Length = 0;
  for (UINTN Index = Tagged(Bytes, Total) ? 2 : 0; Index + Step <= Total; Index += Step) {
    Text[Length++] = Printable(Step == 2 ? CHAR16(Bytes[Index] | (Bytes[Index + 1] << 8)) : CHAR16(Bytes[Index]));
  }
  Text[Length] = u'\0';
  Say(u"stdin %d bytes%s [%s]\r\n", Total, Tagged(Bytes, Total) ? u", tagged" : u"", Text);
}

VOID Relay() {
  UINT8 Bytes[1024];
  UINTN Total = 0;
  if (ReadStdIn(Bytes, sizeof(Bytes), &Total)) {
    const UINTN Skip = Tagged(Bytes, Total) ? 2 : 0;
    UINTN Size = Total - Skip;
    mShell->WriteFile(mParameters->StdOut, &Size, Bytes + Skip);
  }
}

VOID Keys() {
  CHAR16 Text[128];
  UINTN Count = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  while (Count + 1 < sizeof(Text) / sizeof(CHAR16)) {
    UINTN Index = 0;
    gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &Index);
    EFI_INPUT_KEY Key;
    Status = gST->ConIn->ReadKeyStroke(gST->ConIn, &Key);
    if (EFI_ERROR(Status)) {
      break;
    }
    Text[Count++] = Printable(Key.UnicodeChar);
  }
  Text[Count] = u'\0';
  Say(u"keys %d [%s]: %r\r\n", Count, Text, Status);
}

VOID Screen(CHAR16 *Text) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = gST->ConOut;
  const EFI_STATUS Clear = Out->ClearScreen(Out);
  const EFI_STATUS Move = Out->SetCursorPosition(Out, 3, 1);
  const EFI_STATUS Colour = Out->SetAttribute(Out, EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE));
  Say(u"screen %r %r %r: %s\r\n", Clear, Move, Colour, Text);
}

// A GUID no table knows, for names registered by the probe.
constexpr EFI_GUID kProbeGuid = {0x7e57ab1e, 0x5eed, 0x4c0d, {0x9a, 0x11, 0x0b, 0xe5, 0x70, 0xbe, 0x7a, 0x11}};

VOID Guid(CONST CHAR16 *Name) {
  EFI_GUID Found = {};
  const EFI_STATUS Status = mShell->GetGuidFromName(Name, &Found);
  Say(u"guid %s: %r\r\n", Name, Status);
  if (!EFI_ERROR(Status)) {
    CONST CHAR16 *Back = nullptr;
    const EFI_STATUS Named = mShell->GetGuidName(&Found, &Back);
    Say(u"  %g: %r %s\r\n", &Found, Named, OrNull(Back));
  }
}

VOID DeviceName(CONST CHAR16 *Map, CONST CHAR16 *Flags) {
  EFI_DEVICE_PATH_PROTOCOL *Path = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(mShell->GetDevicePathFromMap(Map));
  EFI_HANDLE Device = nullptr;
  if (Path == nullptr || EFI_ERROR(gBS->LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &Path, &Device))) {
    Say(u"devname %s: no volume\r\n", Map);
    return;
  }
  CHAR16 *Name = nullptr;
  const EFI_STATUS Status =
      mShell->GetDeviceName(Device, EFI_SHELL_DEVICE_NAME_FLAGS(StrHexToU64(Flags)), nullptr, &Name);
  Say(u"devname %s %s: %r %s\r\n", Map, Flags, Status, OrNull(Name));
  ShellFreeIfSet(Name);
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
    {u"args", 0},       {u"exit", 1},        {u"open", 2},      {u"read", 1},       {u"create", 2},
    {u"delete", 1},     {u"find", 1},        {u"indir", 1},     {u"add", 1},        {u"dedup", 0},
    {u"show", 0},       {u"free", 0},        {u"cd", 1},        {u"setnv", 2},      {u"lib-create", 1},
    {u"lib-delete", 1}, {u"lib-isfile", 1},  {u"lib-isdir", 1}, {u"lib-exists", 1}, {u"lib-find", 1},
    {u"execute", 1},    {u"execute-env", 2}, {u"reset", 0},     {u"stdin", 1},      {u"relay", 0},
    {u"keys", 0},       {u"err", 1},         {u"screen", 1},    {u"guid", 1},       {u"register", 1},
    {u"devname", 2},    {u"setvar", 2},      {u"getvar", 1},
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

UINT8 HexDigit(CHAR16 Digit) {
  return static_cast<UINT8>(Digit <= u'9' ? Digit - u'0' : (Digit | 0x20) - u'a' + 10);
}

VOID SetGlobalVariable(CHAR16 *Name, CONST CHAR16 *Hex) {
  UINT8 Bytes[256];
  UINTN Size = 0;
  for (; Hex[0] != u'\0' && Hex[1] != u'\0' && Size < sizeof(Bytes); Hex += 2) {
    Bytes[Size++] = static_cast<UINT8>(HexDigit(Hex[0]) << 4 | HexDigit(Hex[1]));
  }
  const EFI_STATUS Status = gRT->SetVariable(Name, &gEfiGlobalVariableGuid, 7, Size, Bytes);
  Say(u"setvar %s: %r\r\n", Name, Status);
}

VOID GetGlobalVariable(CHAR16 *Name) {
  UINT8 Bytes[256];
  UINTN Size = sizeof(Bytes);
  const EFI_STATUS Status = gRT->GetVariable(Name, &gEfiGlobalVariableGuid, nullptr, &Size, Bytes);
  Say(u"getvar %s: %r ", Name, Status);
  for (UINTN Index = 0; !EFI_ERROR(Status) && Index < Size; Index++) {
    Say(u"%02x", Bytes[Index]);
  }
  Say(u"\r\n");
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
  } else if (StrCompare(Name, u"setvar") == 0) {
    SetGlobalVariable(Argument[0], Argument[1]);
  } else if (StrCompare(Name, u"getvar") == 0) {
    GetGlobalVariable(Argument[0]);
  } else if (StrCompare(Name, u"guid") == 0) {
    Guid(Argument[0]);
  } else if (StrCompare(Name, u"register") == 0) {
    Say(u"register %s: %r\r\n", Argument[0], mShell->RegisterGuidName(&kProbeGuid, Argument[0]));
  } else if (StrCompare(Name, u"devname") == 0) {
    DeviceName(Argument[0], Argument[1]);
  } else if (StrCompare(Name, u"execute") == 0) {
    Execute(ImageHandle, Argument[0], nullptr);
  } else if (StrCompare(Name, u"execute-env") == 0) {
    Execute(ImageHandle, Argument[1], Argument[0]);
  } else if (StrCompare(Name, u"reset") == 0) {
    gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  } else if (StrCompare(Name, u"stdin") == 0) {
    StdIn(Argument[0]);
  } else if (StrCompare(Name, u"relay") == 0) {
    Relay();
  } else if (StrCompare(Name, u"keys") == 0) {
    Keys();
  } else if (StrCompare(Name, u"err") == 0) {
    gST->StdErr->OutputString(gST->StdErr, Argument[0]);
    gST->StdErr->OutputString(gST->StdErr, const_cast<CHAR16 *>(u"\r\n"));
  } else if (StrCompare(Name, u"screen") == 0) {
    Screen(Argument[0]);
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
