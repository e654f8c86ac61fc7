// The shell's protocol table, with the environment and state members; the others live in the
// ShellProtocol*.cpp files of their services.
#include <Internal/ShellFileHandle.h>
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/HandleParsingLib.h>
#include <Library/ShellCommandLib.h>
#include <Protocol/SimpleFileSystem.h>

#include "Shell.h"
#include "ShellAliases.h"
#include "ShellEnvVar.h"
#include "ShellExecute.h"
#include "ShellManParser.h"
#include "ShellProtocolFiles.h"
#include "ShellProtocolMappings.h"
#include "ShellProtocolNames.h"
#include "ShellRedirection.h"

namespace {

// Every name of the environment list in list order, each with its NUL, and one more NUL at the end.
CHAR16 *NameList() {
  // Two characters beyond the names give even an empty list a double NUL. With "path" and "cwd"
  // Size is 4 + 10 + 8 = 22 bytes, and the zeroed pool supplies the ending.
  UINTN Size = 2 * sizeof(CHAR16);
  ShellForEach<SHELL_ENV_ENTRY>(&mShellEnvList, [&](SHELL_ENV_ENTRY *Entry) { Size += StrSize(Entry->Key); });
  CHAR16 *List = static_cast<CHAR16 *>(PoolAllocZero(Size));
  CHAR16 *Next = List;
  ShellForEach<SHELL_ENV_ENTRY>(&mShellEnvList, [&](SHELL_ENV_ENTRY *Entry) {
    // Without memory Next stays NULL, the walk copies nothing and the function returns NULL.
    if (Next != nullptr) {
      CopyMem(Next, Entry->Key, StrSize(Entry->Key));
      Next += StrLen(Entry->Key) + 1;
    }
  });
  return List;
}

// With a NULL Name the result is the list of names and Attributes is not written. Otherwise NULL
// means either an unknown variable or no memory; in the second case Attributes has already been
// set.
CONST CHAR16 *EFIAPI GetEnvEx(IN CONST CHAR16 *Name, OUT UINT32 *Attributes OPTIONAL) {
  if (Name == nullptr) {
    return ShellHandOut(NameList());
  }
  SHELL_ENV_ENTRY *Entry = ShellEnvListFind(Name);
  if (Entry == nullptr) {
    return nullptr;
  }
  if (Attributes != nullptr) {
    *Attributes = Entry->Attributes;
  }
  // The caller gets a copy, so its text does not follow a later change of the list entry; it lasts
  // until the pending buffers are freed.
  return ShellHandOut(static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Entry->Value), Entry->Value)));
}

CONST CHAR16 *EFIAPI GetEnv(IN CONST CHAR16 *Name OPTIONAL) {
  return GetEnvEx(Name, nullptr);
}

BOOLEAN EFIAPI BatchIsActive() {
  return ShellCommandCurrentScript() != nullptr;
}
BOOLEAN EFIAPI IsRootShell() {
  return ShellInfoObject.RootShell;
}
VOID EFIAPI EnablePageBreak() {
  ShellInfoObject.PageBreakEnabled = TRUE;
}
VOID EFIAPI DisablePageBreak() {
  ShellInfoObject.PageBreakEnabled = FALSE;
}
BOOLEAN EFIAPI GetPageBreak() {
  return ShellInfoObject.PageBreakEnabled;
}

// Variables the shell keeps itself; "nonesting" too unless the shell was started with -nonest.
constexpr CONST CHAR16 *kReadOnlyVariables[] = {
    u"cwd", u"Lasterror", u"profiles", u"uefishellsupport", u"uefishellversion", u"uefiversion"};

// StriColl compares without regard to case, so "CWD" counts as "cwd". Its parameters are not
// const, hence the casts; gShellCollation must be set before the first call.
BOOLEAN SameName(CONST CHAR16 *Name, CONST CHAR16 *Other) {
  return gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(Name), const_cast<CHAR16 *>(Other)) == 0;
}

BOOLEAN IsReadOnlyVariable(CONST CHAR16 *Name) {
  for (CONST CHAR16 *ReadOnly : kReadOnlyVariables) {
    if (SameName(Name, ReadOnly)) {
      return TRUE;
    }
  }
  return (ShellInfoObject.ShellInitSettings.Options & ShellOptNoNest) == 0 && SameName(Name, u"nonesting");
}

// Read-only names are refused here, before ShellEnvSetVariable is reached, with the same status as
// an empty name. Value, NULL included, is passed on as it is.
EFI_STATUS EFIAPI SetEnv(IN CONST CHAR16 *Name, IN CONST CHAR16 *Value, IN BOOLEAN Volatile) {
  if (Name == nullptr || Name[0] == u'\0' || IsReadOnlyVariable(Name)) {
    return EFI_INVALID_PARAMETER;
  }
  return ShellEnvSetVariable(Name, Value, Volatile);
}

// The shell's file handles are file protocol objects of their own.
EFI_FILE_PROTOCOL *AsFile(SHELL_FILE_HANDLE Handle) {
  // The cast checks nothing, so callers test for NULL first.
  return static_cast<EFI_FILE_PROTOCOL *>(Handle);
}

// ReadSize holds the buffer's size on entry and the bytes read on return; Buffer goes to the
// file's own Read as it is.
EFI_STATUS EFIAPI ReadFile(IN SHELL_FILE_HANDLE FileHandle, IN OUT UINTN *ReadSize, IN OUT VOID *Buffer) {
  if (FileHandle == nullptr || ReadSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return AsFile(FileHandle)->Read(AsFile(FileHandle), ReadSize, Buffer);
}

EFI_STATUS EFIAPI WriteFile(IN SHELL_FILE_HANDLE FileHandle, IN OUT UINTN *BufferSize, IN VOID *Buffer) {
  if (FileHandle == nullptr || BufferSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS Status = AsFile(FileHandle)->Write(AsFile(FileHandle), BufferSize, Buffer);
  // A failed write is returned to the caller and also given to ShellNoteFailedWrite; a call
  // refused for a NULL argument is not noted.
  if (EFI_ERROR(Status)) {
    ShellNoteFailedWrite(FileHandle, Status);
  }
  return Status;
}

}  // namespace

// Strings handed out by the shell belong to it until the current command line ends.
CONST CHAR16 *ShellHandOut(CHAR16 *Buffer) {
  SHELL_BUFFER_ENTRY *Entry = static_cast<SHELL_BUFFER_ENTRY *>(PoolAllocZero(sizeof(SHELL_BUFFER_ENTRY)));
  // Either allocation may have failed, and whatever exists is then freed. Callers can therefore
  // pass a fresh allocation without testing it, and must not free Buffer themselves whatever comes
  // back.
  if (Entry == nullptr || Buffer == nullptr) {
    ShellFreeIfSet(Entry);
    ShellFreeIfSet(Buffer);
    return nullptr;
  }
  Entry->Buffer = Buffer;
  InsertEntryAtTail(&ShellInfoObject.PendingFreeList, &Entry->Link);
  return Buffer;
}

// constinit demands that the table be built at compile time, so its members are set before any
// code runs. It is not const, and ExecutionBreak starts as NULL because an event can only be
// created at run time. The designated initializers must keep the order in which EFI_SHELL_PROTOCOL
// declares its members, so a new entry belongs at its declared place.
constinit EFI_SHELL_PROTOCOL mShellProtocol = {
    .Execute = ShellExecute,
    .GetEnv = GetEnv,
    .SetEnv = SetEnv,
    .GetAlias = ShellGetAlias,
    .SetAlias = ShellSetAlias,
    .GetHelpText = ShellGetHelpText,
    .GetDevicePathFromMap = ShellGetDevicePathFromMap,
    .GetMapFromDevicePath = ShellGetMapFromDevicePath,
    .GetDevicePathFromFilePath = ShellGetDevicePathFromFilePath,
    .GetFilePathFromDevicePath = ShellGetFilePathFromDevicePath,
    .SetMap = ShellSetMap,
    .GetCurDir = ShellGetCurDir,
    .SetCurDir = ShellSetCurDir,
    .OpenFileList = ShellOpenFileList,
    .FreeFileList = ShellFreeFileList,
    .RemoveDupInFileList = ShellRemoveDupInFileList,
    .BatchIsActive = BatchIsActive,
    .IsRootShell = IsRootShell,
    .EnablePageBreak = EnablePageBreak,
    .DisablePageBreak = DisablePageBreak,
    .GetPageBreak = GetPageBreak,
    .GetDeviceName = ShellGetDeviceName,
    .GetFileInfo = ShellHandleMember<GetFileHandleInfo>::Call,
    .SetFileInfo = ShellHandleMember<SetFileHandleInfo>::Call,
    .OpenFileByName = ShellOpenFileByName,
    .CloseFile = ShellCloseFile,
    .CreateFile = ShellCreateFile,
    .ReadFile = ReadFile,
    .WriteFile = WriteFile,
    .DeleteFile = ShellHandleMember<DeleteFileHandle>::Call,
    .DeleteFileByName = ShellDeleteFileByName,
    .GetFilePosition = ShellHandleMember<GetFileHandlePosition>::Call,
    .SetFilePosition = ShellHandleMember<SetFileHandlePosition>::Call,
    .FlushFile = ShellHandleMember<FlushFileHandle>::Call,
    .FindFiles = ShellFindFiles,
    .FindFilesInDir = ShellFindFilesInDir,
    .GetFileSize = ShellHandleMember<GetFileHandleSize>::Call,
    .OpenRoot = ShellOpenRoot,
    .OpenRootByHandle = ShellOpenRootByHandle,
    .ExecutionBreak = nullptr,
    .MajorVersion = SHELL_MAJOR_VERSION,
    .MinorVersion = SHELL_MINOR_VERSION,
    .RegisterGuidName = HandleParsingRegisterGuidName,
    .GetGuidName = ShellGetGuidName,
    .GetGuidFromName = ShellGetGuidFromName,
    .GetEnvEx = GetEnvEx,
};
