/*
 * Implements efidecompress. Debug1ConvertFile checks the arguments and calls Decompress, which
 * reads the input whole and passes it to Expand. Expand asks the firmware's decompress protocol
 * for the sizes, opens the output and fills a pool buffer, which Decompress then writes out.
 * Expand reports its own failures, while the buffers and file handles it hands back are released
 * by Decompress.
 */
#include <Internal/ShellPool.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Decompress.h>

#include "EfiCompressCommands.h"
#include "FileConversion.h"

namespace {

// Meant for a Status that is already known to be an error: EFI_SUCCESS would also come out as
// SHELL_DEVICE_ERROR.
SHELL_STATUS ResultOf(EFI_STATUS Status) {
  return Status == EFI_OUT_OF_RESOURCES ? SHELL_OUT_OF_RESOURCES : SHELL_DEVICE_ERROR;
}

// Expands Data into a pool buffer of the size GetInfo gives, opening the output once that size is known;
// every failure is reported and leaves its shell result in *Result.
EFI_STATUS Expand(CONST CHAR16 *Input, UINT8 *Data, UINT32 Size, UINT8 **Expanded, UINT32 *ExpandedSize,
                  CONST CHAR16 *Output, SHELL_FILE_HANDLE *OutputHandle, SHELL_STATUS *Result) {
  EFI_DECOMPRESS_PROTOCOL *Decompress = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiDecompressProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Decompress));
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_EFI_DECOMPRESS_FAIL, gDebug1PackageHandle, Status);
    *Result = SHELL_UNSUPPORTED;
    return Status;
  }
  UINT32 ScratchSize = 0;
  Status = Decompress->GetInfo(Decompress, Data, Size, ExpandedSize, &ScratchSize);
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_EFI_DECOMPRESS_NOT_COMPRESSED, gDebug1PackageHandle, Input);
    ShellPrintHiiAt(-1, -1, nullptr, STR_EFI_DECOMPRESS_FAIL, gDebug1PackageHandle, Status);
    *Result = ResultOf(Status);
    return Status;
  }
  if (*ExpandedSize == 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_EFI_DECOMPRESS_NOT_COMPRESSED, gDebug1PackageHandle, Input);
    *Result = SHELL_NOT_FOUND;
    return EFI_NOT_FOUND;
  }
  // The open mode creates a missing file, so this waits until GetInfo has accepted the data. An
  // input that is not compressed therefore leaves no new output file behind.
  Status = ShellLibOpenFileByName(Output, OutputHandle, kDebug1OutputOpenMode, 0);
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_EFI_DECOMPRESS_FILE_OPEN_FAIL, gDebug1PackageHandle, Output, Status);
    ShellPrintHiiAt(-1, -1, nullptr, STR_EFI_DECOMPRESS_FAIL, gDebug1PackageHandle, Status);
    *Result = ResultOf(Status);
    return Status;
  }
  *Expanded = static_cast<UINT8 *>(PoolAllocZero(*ExpandedSize));
  VOID *Scratch = PoolAllocZero(ScratchSize);
  // The guard covers Scratch, which is needed just for this call. *Expanded goes back to the
  // caller, even on failure, and is freed there.
  ShellPoolGuard Guard{Scratch};
  // Both allocations are checked in one place, so running out of memory takes the same reporting
  // path as a failed expansion.
  Status = *Expanded == nullptr || Scratch == nullptr
               ? EFI_OUT_OF_RESOURCES
               : Decompress->Decompress(Decompress, Data, Size, *Expanded, *ExpandedSize, Scratch, ScratchSize);
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_EFI_DECOMPRESS_FAIL, gDebug1PackageHandle, Status);
    *Result = ResultOf(Status);
  }
  return Status;
}

SHELL_STATUS Decompress(CONST CHAR16 *Command, CONST CHAR16 *Input, CONST CHAR16 *InputArgument, CONST CHAR16 *Output) {
  SHELL_FILE_HANDLE InputHandle = nullptr;
  if (EFI_ERROR(ShellLibOpenFileByName(Input, &InputHandle, EFI_FILE_MODE_READ, 0))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_OPEN_FAIL, gDebug1PackageHandle, Command, InputArgument);
    return SHELL_NOT_FOUND;
  }
  SHELL_FILE_HANDLE OutputHandle = nullptr;
  UINT8 *Data = nullptr;
  UINT8 *Expanded = nullptr;
  UINT64 Size = 0;
  SHELL_STATUS Result = SHELL_SUCCESS;
  EFI_STATUS Status = Debug1ReadWholeFile(InputHandle, &Data, &Size);
  // Must come before the cast to UINT32 below, which would turn a size of 0x100000000 into 0.
  if (!EFI_ERROR(Status) && Size > 0xFFFFFFFFu) {
    Status = EFI_UNSUPPORTED;  // the protocol takes 32-bit sizes
  }
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_EFI_DECOMPRESS_NOT_COMPRESSED, gDebug1PackageHandle, Input);
    ShellPrintHiiAt(-1, -1, nullptr, STR_EFI_DECOMPRESS_FAIL, gDebug1PackageHandle, Status);
    Result = ResultOf(Status);
  } else {
    UINT32 ExpandedSize = 0;
    // The order of the two tests matters: the write runs only after Expand succeeded and so opened
    // OutputHandle. When Expand fails it has already printed the error and set Result.
    if (!EFI_ERROR(
            Expand(Input, Data, static_cast<UINT32>(Size), &Expanded, &ExpandedSize, Output, &OutputHandle, &Result)) &&
        EFI_ERROR(Debug1WriteWholeFile(OutputHandle, Expanded, ExpandedSize))) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_WRITE_FAIL, gDebug1PackageHandle, Command, Output);
      Result = SHELL_DEVICE_ERROR;
    }
  }
  ShellFreeIfSet(Data);
  ShellFreeIfSet(Expanded);
  ShellLibCloseFile(&InputHandle);
  // The handle is still null when Expand failed before it got to opening the output, or was not
  // called.
  if (OutputHandle != nullptr) {
    ShellLibCloseFile(&OutputHandle);
  }
  return Result;
}

}  // namespace

SHELL_STATUS EFIAPI EfiDecompressCommand(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1ConvertFile(u"efidecompress", Decompress);
}
