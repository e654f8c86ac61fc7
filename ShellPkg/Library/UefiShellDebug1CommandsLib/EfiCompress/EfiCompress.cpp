/*
 * Implements eficompress. Debug1ConvertFile checks the arguments and then calls Compress, which
 * opens both files, reads the input whole, has CompressWhole encode it and writes the result.
 * Failures are printed where they occur and collected in Result, so control still reaches the one
 * place that frees the buffers and closes the handles.
 */
#include <Compress.h>
#include <Internal/ShellPool.h>

#include "EfiCompressCommands.h"
#include "FileConversion.h"

namespace {

// Compressed in a pool buffer: the size asked for first, then the bytes.
EFI_STATUS CompressWhole(CONST UINT8 *Data, UINT64 Size, UINT8 **Compressed, UINT64 *CompressedSize) {
  *Compressed = nullptr;
  *CompressedSize = 0;
  // With no buffer and a size of 0 this call asks for the size, so EFI_BUFFER_TOO_SMALL is the
  // answer that lets the work go on. A success here gives no size to allocate and is turned into
  // EFI_DEVICE_ERROR.
  EFI_STATUS Status = CompressBuffer(Data, Size, nullptr, CompressedSize);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR(Status) ? Status : EFI_DEVICE_ERROR;
  }
  *Compressed = static_cast<UINT8 *>(PoolAllocZero(static_cast<UINTN>(*CompressedSize)));
  if (*Compressed == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // If this call fails the buffer stays in *Compressed, and the caller has to free it.
  return CompressBuffer(Data, Size, *Compressed, CompressedSize);
}

SHELL_STATUS Compress(CONST CHAR16 *Command, CONST CHAR16 *Input, CONST CHAR16 *InputArgument, CONST CHAR16 *Output) {
  SHELL_FILE_HANDLE InputHandle = nullptr;
  SHELL_FILE_HANDLE OutputHandle = nullptr;
  SHELL_STATUS Result = SHELL_SUCCESS;
  if (EFI_ERROR(ShellLibOpenFileByName(Input, &InputHandle, EFI_FILE_MODE_READ, 0))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_OPEN_FAIL, gDebug1PackageHandle, Command, InputArgument);
    Result = SHELL_NOT_FOUND;
  }
  // Tried even when the input could not be opened, so that one run reports both names.
  if (EFI_ERROR(ShellLibOpenFileByName(Output, &OutputHandle, kDebug1OutputOpenMode, 0))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_OPEN_FAIL, gDebug1PackageHandle, Command, Output);
    Result = SHELL_NOT_FOUND;
  }
  UINT8 *Data = nullptr;
  UINT8 *Compressed = nullptr;
  if (Result == SHELL_SUCCESS) {
    UINT64 Size = 0;
    UINT64 CompressedSize = 0;
    EFI_STATUS Status = Debug1ReadWholeFile(InputHandle, &Data, &Size);
    if (!EFI_ERROR(Status)) {
      Status = CompressWhole(Data, Size, &Compressed, &CompressedSize);
    }
    if (EFI_ERROR(Status)) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_EFI_COMPRESS_FAIL, gDebug1PackageHandle, Status);
      Result = Status == EFI_OUT_OF_RESOURCES ? SHELL_OUT_OF_RESOURCES : SHELL_DEVICE_ERROR;
    } else if (EFI_ERROR(Debug1WriteWholeFile(OutputHandle, Compressed, static_cast<UINTN>(CompressedSize)))) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_WRITE_FAIL, gDebug1PackageHandle, Command, Output);
      Result = SHELL_DEVICE_ERROR;
    }
  }
  ShellFreeIfSet(Data);
  ShellFreeIfSet(Compressed);
  if (InputHandle != nullptr) {
    ShellLibCloseFile(&InputHandle);
  }
  if (OutputHandle != nullptr) {
    ShellLibCloseFile(&OutputHandle);
  }
  return Result;
}

}  // namespace

SHELL_STATUS EFIAPI EfiCompressCommand(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1ConvertFile(u"eficompress", Compress);
}
