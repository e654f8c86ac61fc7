#include "ShellExecuteImage.h"

#include <Internal/ShellPool.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/LoadedImage.h>

#include "Shell.h"
#include "ShellEnvVar.h"
#include "ShellParametersProtocol.h"
#include "ShellProtocolMappings.h"
#include "ShellRunner.h"
#include "ShellStrings.h"

namespace {

// The child's argument vector: the command line split with quotes removed, Argv[0] the image's file path.
EFI_STATUS BuildArguments(CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath, CONST CHAR16 *CommandLine, CHAR16 ***Argv,
                          UINTN *Argc) {
  EFI_STATUS Status = ShellSplitCommandLine(CommandLine, TRUE, Argv, Argc);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CHAR16 *FilePath = ShellGetFilePathFromDevicePath(DevicePath);
  if (FilePath == nullptr) {
    return EFI_SUCCESS;
  }
  Status = ShellReplaceFirstArgument(Argv, Argc, FilePath);
  PoolFree(FilePath);
  return Status;
}

// Runs a loaded application with its own parameters protocol; the answer is that of installing it.
EFI_STATUS StartWithParameters(EFI_HANDLE Image, CHAR16 **Argv, UINTN Argc, EFI_STATUS *StartImageStatus) {
  EFI_SHELL_PARAMETERS_PROTOCOL *Shell = ShellInfoObject.NewShellParametersProtocol;
  EFI_SHELL_PARAMETERS_PROTOCOL Parameters = {Argv, Argc, Shell->StdIn, Shell->StdOut, Shell->StdErr};
  EFI_STATUS Status =
      gBS->InstallProtocolInterface(&Image, &gEfiShellParametersProtocolGuid, EFI_NATIVE_INTERFACE, &Parameters);
  if (EFI_ERROR(Status)) {
    gBS->UnloadImage(Image);
    return Status;
  }
  const EFI_STATUS Started = gBS->StartImage(Image, nullptr, nullptr);
  if (StartImageStatus != nullptr) {
    *StartImageStatus = Started;
  }
  gBS->UninstallProtocolInterface(Image, &gEfiShellParametersProtocolGuid, &Parameters);
  return Status;
}

EFI_STATUS StartLoaded(EFI_HANDLE Image, CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath, CHAR16 *CommandLine,
                       CONST CHAR16 *CONST *Environment, EFI_STATUS *StartImageStatus) {
  EFI_LOADED_IMAGE_PROTOCOL *Loaded = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(Image, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Loaded),
                                        gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    gBS->UnloadImage(Image);
    return Status;
  }
  // A driver would stay resident behind a command line; the image did not run, which its status says.
  if (Loaded->ImageCodeType != EfiLoaderCode) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_IMAGE_NOT_APPLICATION, ShellInfoObject.HiiHandle);
    gBS->UnloadImage(Image);
    if (StartImageStatus != nullptr) {
      *StartImageStatus = EFI_UNSUPPORTED;
    }
    return EFI_SUCCESS;
  }
  Loaded->LoadOptionsSize = UINT32(StrSize(CommandLine));
  Loaded->LoadOptions = CommandLine;
  BOOLEAN Ran = FALSE;
  Status = ShellEnvWithEnvironment(Environment, [&]() {
    Ran = TRUE;
    CHAR16 **Argv = nullptr;
    UINTN Argc = 0;
    EFI_STATUS Started = BuildArguments(DevicePath, CommandLine, &Argv, &Argc);
    if (EFI_ERROR(Started)) {
      gBS->UnloadImage(Image);
    } else {
      // The child may rewrite its record's vector; what is freed is what was made here.
      Started = StartWithParameters(Image, Argv, Argc, StartImageStatus);
    }
    ShellFreeArguments(Argv);
    return Started;
  });
  // An environment that could not be set leaves the image unstarted.
  if (!Ran) {
    gBS->UnloadImage(Image);
  }
  return Status;
}

}  // namespace

EFI_STATUS ExecuteImageByDevicePath(IN EFI_HANDLE *ParentImageHandle, IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                    IN CONST CHAR16 *CommandLine, IN CONST CHAR16 **Environment OPTIONAL,
                                    OUT EFI_STATUS *StartImageStatus OPTIONAL) {
  CHAR16 *Line = ShellCopyText(CommandLine);
  if (Line == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ShellDropCommentEscapes(Line);
  EFI_HANDLE Image = nullptr;
  EFI_STATUS Status =
      gBS->LoadImage(FALSE, *ParentImageHandle, const_cast<EFI_DEVICE_PATH_PROTOCOL *>(DevicePath), nullptr, 0, &Image);
  if (EFI_ERROR(Status)) {
    if (Image != nullptr) {
      gBS->UnloadImage(Image);
    }
  } else {
    Status = StartLoaded(Image, DevicePath, Line, Environment, StartImageStatus);
  }
  PoolFree(Line);
  return Status;
}
