#include "ShellStartup.h"

#include <Internal/ShellPool.h>
#include <Library/DebugLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Shell.h"
#include "ShellConfig.h"
#include "ShellEnvVar.h"
#include "ShellRunner.h"
#include "ShellStrings.h"

namespace {

constexpr UINTN kReadOnlyBufferBytes = 100;
constexpr UINTN kMicrosecondsPerSecond = 1000000;

INT32 CursorRow() { return gST->ConOut->Mode->CursorRow; }

EFI_STATUS SetFormatted(CONST CHAR16 *Name, CONST CHAR16 *Format, UINT32 First, UINT32 Second) {
  CHAR16 Text[kReadOnlyBufferBytes / sizeof(CHAR16)];
  UnicodeFormat(Text, sizeof(Text), Format, First, Second);
  return ShellEnvSetVariable(Name, Text, TRUE);
}

// Any key ends the count-down early.
VOID CountDown(const SHELL_START_OPTIONS &Settings) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  ConOut->EnableCursor(ConOut, FALSE);
  bool KeyRead = false;
  for (UINTN Left = Settings.StartupDelay; Left > 0 && !KeyRead; --Left) {
    ShellPrintHiiAt(0, CursorRow(), nullptr, STR_SHELL_STARTUP_COUNTDOWN, ShellInfoObject.HiiHandle, INT32(Left));
    gBS->Stall(kMicrosecondsPerSecond);
    if ((Settings.Options & ShellOptNoConsoleIn) == 0) {
      EFI_INPUT_KEY Key = {};
      KeyRead = !EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, &Key));
    }
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_CRLF, ShellInfoObject.HiiHandle);
  ConOut->EnableCursor(ConOut, TRUE);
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

// startup.nsh is found through the file services of the shell protocol, and ESC during the count-down skips
// it; until those services exist there is no script to find, which start-up treats as none being there.
EFI_STATUS ShellRunStartup() {
  const SHELL_START_OPTIONS &Settings = ShellInfoObject.ShellInitSettings;
  const bool Startup = (Settings.Options & ShellOptStartup) != 0;
  if (Settings.FileName != nullptr && !Startup) {
    return RunStartupCommand(Settings);
  }
  if ((Settings.Options & ShellOptNoStartup) == 0 || Startup) {
    CountDown(Settings);
  }
  return EFI_SUCCESS;
}
