#include "ShellExecute.h"

#include <Guid/ShellVariableGuid.h>
#include <Internal/ShellPool.h>
#include <Library/DevicePathLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Shell.h"
#include "ShellEnvVar.h"
#include "ShellExecuteImage.h"
#include "ShellRunner.h"

namespace {

constexpr CONST CHAR16 kNestedPrefix[] = u"Shell.efi -exit ";

// Only a shell started with -nonest may run a line itself, and only while "nonesting" says "True" in storage.
// A value that does not fit the buffer cannot be "True".
BOOLEAN RunsInThisShell() {
  if ((ShellInfoObject.ShellInitSettings.Options & ShellOptNoNest) == 0) {
    return FALSE;
  }
  CHAR16 Value[8] = {};
  UINTN Size = sizeof(Value) - sizeof(CHAR16);
  if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16 *>(u"nonesting"), &gShellVariableGuid, nullptr, &Size, Value))) {
    return FALSE;
  }
  Value[Size / sizeof(CHAR16)] = u'\0';
  return gShellCollation->StriColl(gShellCollation, Value, const_cast<CHAR16 *>(u"True")) == 0;
}

// A new instance of this shell's image that runs the line and exits.
EFI_STATUS RunNested(EFI_HANDLE *ParentImageHandle, CONST CHAR16 *CommandLine, CONST CHAR16 **Environment,
                     EFI_STATUS *StatusCode) {
  if (ParentImageHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // A shell loaded from a memory buffer has no device to load its image from again.
  if (ShellInfoObject.ShellImageDevicePath == nullptr || ShellInfoObject.ShellImageFilePath == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_DEVICE_PATH_PROTOCOL *Image =
      AppendDevicePath(ShellInfoObject.ShellImageDevicePath, ShellInfoObject.ShellImageFilePath);
  ShellGrowingText Line;
  Line.Append(kNestedPrefix);
  Line.Append(CommandLine);
  CHAR16 *Text = Line.Take();
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  if (Image != nullptr && Text != nullptr) {
    Status = ExecuteImageByDevicePath(ParentImageHandle, Image, Text, Environment, StatusCode);
  }
  ShellFreeIfSet(Image);
  ShellFreeIfSet(Text);
  return Status;
}

EFI_STATUS RunHere(CONST CHAR16 *CommandLine, CONST CHAR16 **Environment, EFI_STATUS *StatusCode) {
  return ShellEnvWithEnvironment(Environment, [&]() {
    UINT64 ExitStatus = EFI_SUCCESS;
    const EFI_STATUS Status = ShellRunCommandLine(CommandLine, &ExitStatus);
    if (StatusCode != nullptr) {
      *StatusCode = EFI_STATUS(ExitStatus);
    }
    return Status;
  });
}

}  // namespace

EFI_STATUS EFIAPI ShellExecute(IN EFI_HANDLE *ParentImageHandle, IN CHAR16 *CommandLine OPTIONAL,
                               IN CHAR16 **Environment OPTIONAL, OUT EFI_STATUS *StatusCode OPTIONAL) {
  CONST CHAR16 *Line = CommandLine != nullptr ? CommandLine : u"";
  CONST CHAR16 **Pairs = const_cast<CONST CHAR16 **>(Environment);
  return RunsInThisShell() ? RunHere(Line, Pairs, StatusCode) : RunNested(ParentImageHandle, Line, Pairs, StatusCode);
}
