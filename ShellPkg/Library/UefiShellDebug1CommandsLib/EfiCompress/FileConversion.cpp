/*
 * Holds the steps both conversion commands share. Debug1ConvertFile checks the arguments, finds
 * the input and then hands over to the command's Run function, which uses Debug1ReadWholeFile and
 * Debug1WriteWholeFile on the handles it opens. A buffer from a successful read belongs to the
 * caller.
 */
#include "FileConversion.h"

#include <Internal/ShellPool.h>

namespace {

// The entry with a null name ends the list, so no flags are accepted.
constexpr SHELL_FLAG_ITEM kNoFlags[] = {{nullptr, ShellFlagPlain}};

}  // namespace

SHELL_STATUS Debug1ConvertFile(IN CONST CHAR16 *Command,
                               SHELL_STATUS (*Run)(CONST CHAR16 *Command, CONST CHAR16 *Input,
                                                   CONST CHAR16 *InputArgument, CONST CHAR16 *Output)) {
  return Debug1WithArguments(Command, kNoFlags, FALSE, [Command, Run](SHELL_ARG_PACKAGE *Package) {
    const UINTN Count = ShellArgsCountPositional(Package);
    // The command name counts as positional 0, so "eficompress a b" gives 3 and the files are at 1
    // and 2.
    if (Count != 3) {
      ShellPrintHiiAt(-1, -1, nullptr, Count > 3 ? STR_GEN_TOO_MANY : STR_GEN_TOO_FEW, gDebug1PackageHandle, Command);
      return SHELL_INVALID_PARAMETER;
    }
    CONST CHAR16 *InputArgument = ShellArgsGetPositional(Package, 1);
    CONST CHAR16 *Output = ShellArgsGetPositional(Package, 2);
    CHAR16 *Input = ShellLibFindFileInPath(InputArgument);
    ShellPoolGuard Guard{Input};
    if (Input == nullptr) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_NF, gDebug1PackageHandle, Command, InputArgument);
      return SHELL_NOT_FOUND;
    }
    // Both names are tested before returning, so two directories give two messages. A status other
    // than EFI_SUCCESS lets the name through.
    SHELL_STATUS Status = SHELL_SUCCESS;
    if (ShellLibIsDirectory(Input) == EFI_SUCCESS) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_IS_DIR, gDebug1PackageHandle, Command, Input);
      Status = SHELL_INVALID_PARAMETER;
    }
    if (ShellLibIsDirectory(Output) == EFI_SUCCESS) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_IS_DIR, gDebug1PackageHandle, Command, Output);
      Status = SHELL_INVALID_PARAMETER;
    }
    return Status != SHELL_SUCCESS ? Status : Run(Command, Input, InputArgument, Output);
  });
}

EFI_STATUS Debug1ReadWholeFile(IN SHELL_FILE_HANDLE Handle, OUT UINT8 **Buffer, OUT UINT64 *Size) {
  *Buffer = nullptr;
  *Size = 0;
  UINT64 FileSize = 0;
  EFI_STATUS Status = ShellLibGetFileSize(Handle, &FileSize);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Leaves room for the extra byte: the size plus 1 must not wrap to 0, and it has to fit a UINTN.
  if (FileSize >= static_cast<UINTN>(-1)) {
    return EFI_OUT_OF_RESOURCES;
  }
  auto *Data = static_cast<UINT8 *>(PoolAllocZero(static_cast<UINTN>(FileSize) + 1));
  if (Data == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Read = static_cast<UINTN>(FileSize);
  Status = Read == 0 ? EFI_SUCCESS : ShellLibReadFile(Handle, &Read, Data);
  if (EFI_ERROR(Status)) {
    PoolFree(Data);
    return Status;
  }
  *Buffer = Data;
  *Size = Read;
  return EFI_SUCCESS;
}

// Does not set the file position, so it relies on a freshly opened handle.
EFI_STATUS Debug1WriteWholeFile(IN SHELL_FILE_HANDLE Handle, IN VOID *Buffer, IN UINTN Size) {
  UINTN Written = Size;
  EFI_STATUS Status = Size == 0 ? EFI_SUCCESS : ShellLibWriteFile(Handle, &Written, Buffer);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_FILE_INFO *Info = ShellLibGetFileInfo(Handle);
  ShellPoolGuard Guard{Info};
  if (Info == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  // The write alone does not shorten a file. After 40 bytes over an old 100, FileSize is still 100
  // and is set to 40 here; a Size of 0 empties the file.
  if (Info->FileSize == Written) {
    return EFI_SUCCESS;
  }
  Info->FileSize = Written;
  return gShellProtocolInstance->SetFileInfo(Handle, Info);
}
