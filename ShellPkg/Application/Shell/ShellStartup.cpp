#include "ShellStartup.h"

#include <Internal/ShellPool.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Shell.h"
#include "ShellConfig.h"
#include "ShellEnvVar.h"
#include "ShellRunner.h"
#include "ShellScript.h"
#include "ShellStrings.h"

namespace {

constexpr UINTN kReadOnlyBufferBytes = 100;
constexpr UINTN kMicrosecondsPerSecond = 1000000;
constexpr CONST CHAR16 kStartupScript[] = u"startup.nsh";

INT32 CursorRow() {
  return gST->ConOut->Mode->CursorRow;
}

EFI_STATUS SetFormatted(CONST CHAR16 *Name, CONST CHAR16 *Format, UINT32 First, UINT32 Second) {
  CHAR16 Text[kReadOnlyBufferBytes / sizeof(CHAR16)];
  UnicodeFormat(Text, sizeof(Text), Format, First, Second);
  return ShellEnvSetVariable(Name, Text, TRUE);
}

// Any key ends the count-down early; TRUE when that key was ESC, which skips startup.nsh.
bool CountDown(const SHELL_START_OPTIONS &Settings) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  ConOut->EnableCursor(ConOut, FALSE);
  bool KeyRead = false;
  EFI_INPUT_KEY Key = {};
  for (UINTN Left = Settings.StartupDelay; Left > 0 && !KeyRead; --Left) {
    ShellPrintHiiAt(0, CursorRow(), nullptr, STR_SHELL_STARTUP_COUNTDOWN, ShellInfoObject.HiiHandle, INT32(Left));
    gBS->Stall(kMicrosecondsPerSecond);
    if ((Settings.Options & ShellOptNoConsoleIn) == 0) {
      KeyRead = !EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, &Key));
    }
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_CRLF, ShellInfoObject.HiiHandle);
  ConOut->EnableCursor(ConOut, TRUE);
  return KeyRead && Key.ScanCode == SCAN_ESC && Key.UnicodeChar == 0;
}

// startup.nsh beside the shell's own image: its volume's first name and the image's file path, cut at its
// last item. NULL when the image lies on no named volume or has no file path node.
CHAR16 *StartupBesideImage() {
  EFI_DEVICE_PATH_PROTOCOL *Device = ShellInfoObject.ShellImageDevicePath;
  CONST EFI_DEVICE_PATH_PROTOCOL *File = ShellInfoObject.ShellImageFilePath;
  if (Device == nullptr || File == nullptr || DevicePathType(File) != MEDIA_DEVICE_PATH ||
      DevicePathSubType(File) != MEDIA_FILEPATH_DP || DevicePathNodeSize(File) < SIZE_OF_FILEPATH_DEVICE_PATH) {
    return nullptr;
  }
  CONST CHAR16 *Names = gShellProtocolInstance->GetMapFromDevicePath(&Device);
  if (Names == nullptr) {
    return nullptr;
  }
  CONST CHAR16 *Separator = StrStr(Names, u";");
  const UINTN NameLength = Separator != nullptr ? UINTN(Separator - Names) : StrLen(Names);
  // The node's text is bounded by the node, whether or not it ends in a NUL.
  CONST CHAR16 *PathName = reinterpret_cast<CONST FILEPATH_DEVICE_PATH *>(File)->PathName;
  UINTN PathLength = 0;
  const UINTN PathLimit = (DevicePathNodeSize(File) - SIZE_OF_FILEPATH_DEVICE_PATH) / sizeof(CHAR16);
  while (PathLength < PathLimit && UnalignedRead16(reinterpret_cast<CONST UINT16 *>(PathName + PathLength)) != 0) {
    ++PathLength;
  }
  CHAR16 *Name = nullptr;
  UINTN Size = 0;
  if (ShellStrAppendGrow(&Name, &Size, Names, NameLength) == nullptr ||
      ShellStrAppendGrow(&Name, &Size, PathName, PathLength) == nullptr) {
    ShellFreeIfSet(Name);
    return nullptr;
  }
  ShellPathDropLastItem(Name);
  if (ShellStrAppendGrow(&Name, &Size, kStartupScript, 0) == nullptr) {
    PoolFree(Name);
    return nullptr;
  }
  return Name;
}

// Beside the image first, else as given, in the current directory or along path; NULL when none.
CHAR16 *FindStartupScript() {
  CHAR16 *Name = StartupBesideImage();
  if (Name != nullptr && EFI_ERROR(ShellLibIsFile(Name))) {
    PoolFree(Name);
    Name = nullptr;
  }
  return Name != nullptr ? Name : ShellLibFindFileInPath(kStartupScript);
}

// A startup.nsh that is no regular file (a directory on path) is refused rather than run.
EFI_STATUS RunStartupScript() {
  CHAR16 *Name = FindStartupScript();
  if (Name == nullptr) {
    return EFI_SUCCESS;
  }
  // No arguments, but %0 is the name the script was found under, as for a script run by its name.
  ShellGrowingText Line;
  Line.Append(u"\"");
  Line.Append(Name);
  Line.Append(u"\"");
  ShellPoolGuard LineGuard{Line.Take()};
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  if (EFI_ERROR(ShellLibIsFile(Name))) {
    Status = EFI_INVALID_PARAMETER;
  } else if (LineGuard.Buffer != nullptr) {
    Status =
        ShellExecuteScript(Name, static_cast<CHAR16 *>(LineGuard.Buffer), ShellInfoObject.NewShellParametersProtocol);
  }
  PoolFree(Name);
  return Status;
}

EFI_STATUS RunStartupCommand(const SHELL_START_OPTIONS &Settings) {
  CHAR16 *Line = nullptr;
  UINTN Size = 0;
  if (ShellStrAppendGrow(&Line, &Size, Settings.FileName, 0) == nullptr ||
      (Settings.FileOptions != nullptr && (ShellStrAppendGrow(&Line, &Size, u" ", 0) == nullptr ||
                                           ShellStrAppendGrow(&Line, &Size, Settings.FileOptions, 0) == nullptr))) {
    ShellFreeIfSet(Line);
    return EFI_OUT_OF_RESOURCES;
  }
  UINT64 ExitStatus = 0;
  const EFI_STATUS Status = ShellRunCommandLine(Line, &ExitStatus);
  PoolFree(Line);
  // A line that failed before any command ran has no result of its own; its failure is the exit code.
  if (EFI_ERROR(Status) && ExitStatus == 0) {
    ExitStatus = Status;
  }
  // An exit the command itself asked for stands: raising the request again would withdraw it.
  if ((Settings.Options & ShellOptExit) != 0 && !ShellCommandExitPending()) {
    ShellCommandToggleExit(gShellProtocolInstance->BatchIsActive(), ExitStatus);
  }
  return Status;
}

}  // namespace

VOID ShellPrintBanner() {
  const EFI_HII_HANDLE Strings = ShellInfoObject.HiiHandle;
  ShellPrintHiiAt(0, CursorRow(), nullptr, STR_SHELL_BANNER_VERSION, Strings, u"Interactive",
                  INT32(gShellProtocolInstance->MajorVersion), INT32(gShellProtocolInstance->MinorVersion));
  ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_BANNER_SUPPLIER, Strings, kShellSupplier);
  ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_BANNER_FIRMWARE, Strings, INT32(gST->Hdr.Revision >> 16),
                  INT32(gST->Hdr.Revision & 0xFFFF), gST->FirmwareVendor, gST->FirmwareRevision);
}

EFI_STATUS ShellSetReadOnlyVariables() {
  if (mProfileList != nullptr) {
    const EFI_STATUS Status = ShellEnvSetVariable(u"profiles", mProfileList, TRUE);
    ASSERT_EFI_ERROR(Status);
  }
  EFI_STATUS Status = SetFormatted(u"uefishellsupport", u"%d", SHELL_SUPPORT_LEVEL, 0);
  ASSERT_EFI_ERROR(Status);
  Status = SetFormatted(u"uefishellversion", u"%d.%d", gShellProtocolInstance->MajorVersion,
                        gShellProtocolInstance->MinorVersion);
  ASSERT_EFI_ERROR(Status);
  Status = SetFormatted(u"uefiversion", u"%d.%d", gST->Hdr.Revision >> 16, gST->Hdr.Revision & 0xFFFF);
  ASSERT_EFI_ERROR(Status);
  return Status;
}

EFI_STATUS ShellRunStartup() {
  const SHELL_START_OPTIONS &Settings = ShellInfoObject.ShellInitSettings;
  const bool Startup = (Settings.Options & ShellOptStartup) != 0;
  if (Settings.FileName != nullptr && !Startup) {
    return RunStartupCommand(Settings);
  }
  if ((Settings.Options & ShellOptNoStartup) != 0 && !Startup) {
    return EFI_SUCCESS;
  }
  return CountDown(Settings) ? EFI_SUCCESS : RunStartupScript();
}
