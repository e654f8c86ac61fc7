// The shell's entry: start-up in its fixed order, the main loop, and a tear-down that undoes exactly the steps
// that ran, whichever step ended start-up.
#include "Shell.h"

#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/HiiLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Guid/ShellVariableGuid.h>
#include <Protocol/LoadedImage.h>

#include "FileHandleConsole.h"
#include "FileHandleWrappers.h"
#include "ShellAliases.h"
#include "ShellConfig.h"
#include "ShellConstructors.h"
#include "ShellEnvVar.h"
#include "ShellParametersProtocol.h"
#include "ShellRunner.h"
#include "ShellStartOptions.h"
#include "ShellStartup.h"
#include "ShellStrings.h"

namespace {

// Records one handle whose shell interface was swapped for mShellProtocol. Link has to stay the
// first member, because PutBackOldShells casts the list node straight back to the entry.
struct SHELL_OLD_PROTOCOL_ENTRY {
  EFI_LIST_ENTRY Link;
  EFI_SHELL_PROTOCOL *Interface;
  EFI_HANDLE Handle;
};

// What start-up has built, so that tear-down undoes only that.
struct StartupProgress {
  // Logger, Strings, Parameters and ShellProtocol are set only after their step succeeded, since
  // those steps clean up after their own failure or leave nothing to undo here. Environment and
  // KeyNotifications are set before their step, so that tear-down also runs over a half-finished
  // one.
  bool Logger = false;
  bool Strings = false;
  bool Parameters = false;
  bool ShellProtocol = false;
  bool Environment = false;
  bool KeyNotifications = false;
};

// Registrations per key: two character codes times two control keys. The break and pause groups
// together fill the eight slots of CtrlKeyNotifyHandle.
constexpr UINTN kKeyNotifications = 4;

// The page-break prompt of the console logger, answered through the shell library's prompt.
EFI_STATUS PageBreakPrompt(CONSOLE_LOGGER_PAGE_ANSWER *Answer) {
  // Stays null when the prompt delivers no answer; *Answer then keeps the LoggerPageNoAnswer set
  // before the test, so the caller gets a defined value even when an error status is returned.
  VOID *Response = nullptr;
  const EFI_STATUS Status =
      ShellPromptForAnswerHii(ShellPromptQuitContinue, STR_SHELL_PAGE_BREAK, ShellInfoObject.HiiHandle, &Response);
  *Answer = LoggerPageNoAnswer;
  if (Response != nullptr) {
    // The answer is copied out before the buffer is freed. Replies other than quit and continue
    // count as no answer.
    const SHELL_PROMPT_ANSWER Given = *static_cast<SHELL_PROMPT_ANSWER *>(Response);
    *Answer = Given == ShellAnswerQuit       ? LoggerPageQuit
              : Given == ShellAnswerContinue ? LoggerPageContinue
                                             : LoggerPageNoAnswer;
    PoolFree(Response);
  }
  return Status;
}

// Holds addresses rather than values, so later changes to the flags show through. ExecutionBreak
// in particular is created only in InstallShellProtocol, after the logger has been installed with
// this table.
constinit const CONSOLE_LOGGER_SHELL kLoggerShell = {FALSE, &ShellInfoObject.PageBreakEnabled,
                                                     &ShellInfoObject.OutputPaused, &mShellProtocol.ExecutionBreak,
                                                     PageBreakPrompt};

// *CommandLine receives the text the arguments came from (pool, NULL when there was none).
EFI_STATUS InstallParameters(EFI_HANDLE ImageHandle, CHAR16 **CommandLineOut) {
  // A parameters protocol already on the shell's own image handle means that another shell started
  // this one. Its absence makes this the root shell, and RootShell later decides between install
  // and reinstall here and between uninstall and reinstall in RemoveParameters.
  if (EFI_ERROR(gBS->OpenProtocol(ImageHandle, &gEfiShellParametersProtocolGuid,
                                  reinterpret_cast<VOID **>(&ShellInfoObject.ParentShellParameters), ImageHandle,
                                  nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    ShellInfoObject.ParentShellParameters = nullptr;
    ShellInfoObject.RootShell = TRUE;
  }
  EFI_SHELL_PARAMETERS_PROTOCOL *Parameters =
      static_cast<EFI_SHELL_PARAMETERS_PROTOCOL *>(PoolAllocZero(sizeof(EFI_SHELL_PARAMETERS_PROTOCOL)));
  // Loaded is read further down only when Status is a success, so the failed allocation and the
  // failed open share one exit.
  EFI_LOADED_IMAGE_PROTOCOL *Loaded = nullptr;
  EFI_STATUS Status = Parameters == nullptr ? EFI_OUT_OF_RESOURCES
                                            : gBS->OpenProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid,
                                                                reinterpret_cast<VOID **>(&Loaded), ImageHandle,
                                                                nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    ShellFreeIfSet(Parameters);
    return Status;
  }
  // ShellOpt gives the command line only to an image without load options of its own, and only when the
  // shell wrote it: a variable the operating system can reach does not choose what the shell runs.
  CHAR16 *CommandLine = nullptr;
  UINT32 Attributes = 0;
  UINTN OptSize = 0;
  // The call with size 0 and no buffer only asks whether the variable exists: EFI_BUFFER_TOO_SMALL
  // means yes and puts the needed size in OptSize. Its result is not kept in Status, so a missing
  // variable is no error, and CommandLine stays null if there are no load options either.
  if (gRT->GetVariable(const_cast<CHAR16 *>(u"ShellOpt"), &gShellVariableGuid, &Attributes, &OptSize, nullptr) ==
          EFI_BUFFER_TOO_SMALL &&
      Loaded->LoadOptionsSize == 0) {
    // The zeroed buffer has three spare bytes. With 5 bytes of data it is 8 bytes long: the last
    // data byte shares character 2 with a zero byte, and character 3 (bytes 6 and 7) is the
    // terminator.
    CommandLine = static_cast<CHAR16 *>(PoolAllocZero(OptSize + sizeof(CHAR16) + 1));  // ends an odd size too
    if (CommandLine == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
    } else {
      Status =
          gRT->GetVariable(const_cast<CHAR16 *>(u"ShellOpt"), &gShellVariableGuid, &Attributes, &OptSize, CommandLine);
      // The attributes come from the same read as the data. Emptying the text instead of failing
      // lets start-up go on as if no arguments had been given, with Argc 0 and Argv NULL.
      if (!EFI_ERROR(Status) && (Attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0) {
        CommandLine[0] = u'\0';
      }
    }
  } else if (Loaded->LoadOptionsSize != 0) {
    // Load options are counted in bytes and need not end in a NUL, so they get the same three
    // spare zero bytes as the variable above.
    CommandLine = static_cast<CHAR16 *>(PoolAllocZero(Loaded->LoadOptionsSize + sizeof(CHAR16) + 1));
    Status = CommandLine == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
    if (CommandLine != nullptr) {
      CopyMem(CommandLine, Loaded->LoadOptions, Loaded->LoadOptionsSize);
    }
  }
  if (!EFI_ERROR(Status)) {
    // Quotes are stripped here for Argv. ReadStartOptions later splits the same text literally,
    // which is why the text is handed to the caller instead of being freed after the split.
    Status = ShellSplitCommandLine(CommandLine, TRUE, &Parameters->Argv, &Parameters->Argc);
  }
  if (EFI_ERROR(Status)) {
    ShellFreeIfSet(CommandLine);
    PoolFree(Parameters);
    return Status;
  }
  if (ShellInfoObject.RootShell) {
    Parameters->StdIn = &ShellStdInFile;
    Parameters->StdOut = &ShellStdOutFile;
    Parameters->StdErr = &ShellStdErrFile;
    // InstallProtocolInterface takes a pointer to a handle and would create a new handle for a
    // null one. ImageHandle is already set, so the protocol is added to the shell's own image.
    Status =
        gBS->InstallProtocolInterface(&ImageHandle, &gEfiShellParametersProtocolGuid, EFI_NATIVE_INTERFACE, Parameters);
  } else {
    // The three files are borrowed from the parent. RemoveParameters therefore frees only the
    // argument block and the structure, and leaves the files alone.
    Parameters->StdIn = ShellInfoObject.ParentShellParameters->StdIn;
    Parameters->StdOut = ShellInfoObject.ParentShellParameters->StdOut;
    Parameters->StdErr = ShellInfoObject.ParentShellParameters->StdErr;
    // A handle carries one interface per protocol GUID, so the parent's is exchanged for this one.
    // ParentShellParameters keeps the old pointer for the exchange back.
    Status = gBS->ReinstallProtocolInterface(ImageHandle, &gEfiShellParametersProtocolGuid,
                                             ShellInfoObject.ParentShellParameters, Parameters);
  }
  // The protocol never reached the handle, so nothing else refers to the structure and all three
  // blocks can be freed here. StartUp leaves Built.Parameters false, and tear-down does not free
  // them again.
  if (EFI_ERROR(Status)) {
    ShellFreeIfSet(CommandLine);
    ShellFreeArguments(Parameters->Argv);
    PoolFree(Parameters);
    return Status;
  }
  // From here ShellInfoObject owns the structure until RemoveParameters; the text passes to the
  // caller.
  ShellInfoObject.NewShellParametersProtocol = Parameters;
  *CommandLineOut = CommandLine;
  return EFI_SUCCESS;
}

VOID RemoveParameters(EFI_HANDLE ImageHandle) {
  EFI_SHELL_PARAMETERS_PROTOCOL *Parameters = ShellInfoObject.NewShellParametersProtocol;
  if (ShellInfoObject.RootShell) {
    gBS->UninstallProtocolInterface(ImageHandle, &gEfiShellParametersProtocolGuid, Parameters);
  } else {
    gBS->ReinstallProtocolInterface(ImageHandle, &gEfiShellParametersProtocolGuid, Parameters,
                                    ShellInfoObject.ParentShellParameters);
  }
  // Freed only after the handle no longer offers this interface, so a lookup cannot return
  // released memory. Argv is NULL when the command line was empty.
  ShellFreeArguments(Parameters->Argv);
  PoolFree(Parameters);
  ShellInfoObject.NewShellParametersProtocol = nullptr;
}

// Empties the list from the front, giving each handle its former interface. It serves both the
// failure path of InstallShellProtocol and the normal tear-down, and does nothing on an empty
// list.
VOID PutBackOldShells() {
  while (!IsListEmpty(&ShellInfoObject.OldShellList)) {
    SHELL_OLD_PROTOCOL_ENTRY *Old =
        reinterpret_cast<SHELL_OLD_PROTOCOL_ENTRY *>(GetFirstNode(&ShellInfoObject.OldShellList));
    RemoveListEntry(&Old->Link);
    gBS->ReinstallProtocolInterface(Old->Handle, &gEfiShellProtocolGuid, &mShellProtocol, Old->Interface);
    PoolFree(Old);
  }
}

// Every handle that carries another shell's protocol gets this one instead, until the shell ends.
EFI_STATUS InstallShellProtocol(EFI_HANDLE ImageHandle) {
  // Type 0 makes a plain event without a notification function or timer; it can be signalled and
  // checked. It must exist before the protocol table is published, because the table carries it.
  EFI_STATUS Status = gBS->CreateEvent(0, 0, nullptr, nullptr, &mShellProtocol.ExecutionBreak);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  // The call also fails when no handle has the protocol, which is the ordinary case for a first
  // shell. Count 0 then skips the loop and leads to the install on ImageHandle below.
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiShellProtocolGuid, nullptr, &Count, &Handles))) {
    Count = 0;
  }
  for (UINTN Index = 0; Index < Count && !EFI_ERROR(Status); ++Index) {
    SHELL_OLD_PROTOCOL_ENTRY *Old =
        static_cast<SHELL_OLD_PROTOCOL_ENTRY *>(PoolAllocZero(sizeof(SHELL_OLD_PROTOCOL_ENTRY)));
    if (Old == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
      break;
    }
    Old->Handle = Handles[Index];
    // The old interface has to be fetched first, since the reinstall needs it and PutBackOldShells
    // returns it. A handle where either call fails is passed over without an entry, so it is not
    // touched later.
    if (EFI_ERROR(gBS->OpenProtocol(Old->Handle, &gEfiShellProtocolGuid, reinterpret_cast<VOID **>(&Old->Interface),
                                    ImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
        EFI_ERROR(
            gBS->ReinstallProtocolInterface(Old->Handle, &gEfiShellProtocolGuid, Old->Interface, &mShellProtocol))) {
      PoolFree(Old);
      continue;
    }
    InsertEntryAtTail(&ShellInfoObject.OldShellList, &Old->Link);
  }
  ShellFreeIfSet(Handles);
  if (!EFI_ERROR(Status) && Count == 0) {
    Status = gBS->InstallProtocolInterface(&ImageHandle, &gEfiShellProtocolGuid, EFI_NATIVE_INTERFACE, &mShellProtocol);
  }
  // Undoes its own work, because StartUp sets Built.ShellProtocol only on success. Entries
  // collected before a failed allocation are in the list and get their interfaces back.
  if (EFI_ERROR(Status)) {
    PutBackOldShells();
    gBS->CloseEvent(mShellProtocol.ExecutionBreak);
    mShellProtocol.ExecutionBreak = nullptr;
    return Status;
  }
  ShellInfoObject.NewEfiShellProtocol = &mShellProtocol;
  return EFI_SUCCESS;
}

VOID RemoveShellProtocol(EFI_HANDLE ImageHandle) {
  if (ShellInfoObject.RootShell) {
    ShellEnvSetVariable(u"cwd", nullptr, TRUE);
  }
  // Entries in the list mean that the table replaced other interfaces and was not installed on
  // ImageHandle, so there is nothing to uninstall in that case.
  if (IsListEmpty(&ShellInfoObject.OldShellList)) {
    gBS->UninstallProtocolInterface(ImageHandle, &gEfiShellProtocolGuid, &mShellProtocol);
  } else {
    PutBackOldShells();
  }
  // Closed after the handles have stopped offering the table, so a client that looks up the
  // protocol does not find a closed event in it.
  gBS->CloseEvent(mShellProtocol.ExecutionBreak);
  mShellProtocol.ExecutionBreak = nullptr;
  ShellInfoObject.NewEfiShellProtocol = nullptr;
}

struct CtrlKey {
  CHAR16 Char;
  UINT32 Control;
};
// A console may report Ctrl+C as the letter with a control state or as the control code, which is
// the letter's low five bits: 0x63 & 0x1F = 3. Left and right control are different shift states
// and need a registration each.
constexpr CtrlKey kBreakKeys[kKeyNotifications] = {{u'c', EFI_LEFT_CONTROL_PRESSED},
                                                   {u'c', EFI_RIGHT_CONTROL_PRESSED},
                                                   {3, EFI_LEFT_CONTROL_PRESSED},
                                                   {3, EFI_RIGHT_CONTROL_PRESSED}};
// Same scheme for Ctrl+S: 0x73 & 0x1F = 0x13, which is 19.
constexpr CtrlKey kPauseKeys[kKeyNotifications] = {{u's', EFI_LEFT_CONTROL_PRESSED},
                                                   {u's', EFI_RIGHT_CONTROL_PRESSED},
                                                   {19, EFI_LEFT_CONTROL_PRESSED},
                                                   {19, EFI_RIGHT_CONTROL_PRESSED}};

// Looks at the current ConsoleInHandle on each call. Registering and unregistering must therefore
// see the same handle, which holds because RunWithoutConsoleInput swaps it only after registration
// and restores it before tear-down.
EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *ConsoleInputEx() {
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *InputEx = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(gST->ConsoleInHandle, &gEfiSimpleTextInputExProtocolGuid,
                                  reinterpret_cast<VOID **>(&InputEx), gImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return nullptr;
  }
  return InputEx;
}

EFI_STATUS RegisterKeys(const CtrlKey (&Keys)[kKeyNotifications], VOID **Handles) {
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *InputEx = ConsoleInputEx();
  // A console without the extended input protocol costs only the hot keys: the user gets a message
  // and start-up continues, as the result is a success.
  if (InputEx == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_NO_INPUT_EX, ShellInfoObject.HiiHandle);
    return EFI_SUCCESS;
  }
  if (mShellProtocol.ExecutionBreak == nullptr) {
    return EFI_UNSUPPORTED;
  }
  for (UINTN Index = 0; Index < kKeyNotifications; ++Index) {
    EFI_KEY_DATA Key = {};
    Key.Key.UnicodeChar = Keys[Index].Char;
    // EFI_SHIFT_STATE_VALID marks the shift state as meaningful, so the registration asks for this
    // control key and not for the bare character.
    Key.KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID | Keys[Index].Control;
    const EFI_STATUS Status = InputEx->RegisterKeyNotify(InputEx, &Key, ShellCtrlKeyNotify, &Handles[Index]);
    // Registrations made before the failure stay in Handles. The status ends start-up, and
    // UnregisterKeys then releases them.
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

// Clears each slot even when the input protocol is gone, and skips null ones, so it can run after
// a partial registration or one that options left out.
VOID UnregisterKeys() {
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *InputEx = ConsoleInputEx();
  for (VOID *&Handle : ShellInfoObject.CtrlKeyNotifyHandle) {
    if (InputEx != nullptr && Handle != nullptr) {
      InputEx->UnregisterKeyNotify(InputEx, Handle);
    }
    Handle = nullptr;
  }
}

EFI_STATUS RegisterKeyNotifications() {
  const UINT16 Options = ShellInfoObject.ShellInitSettings.Options;
  EFI_STATUS Status = EFI_SUCCESS;
  // The two options work apart: with only ShellOptNoConsoleIn set, the break keys are still
  // registered in slots 0 to 3 and the pause keys in slots 4 to 7 are left out.
  if ((Options & ShellOptNoInterrupt) == 0) {
    Status = RegisterKeys(kBreakKeys, &ShellInfoObject.CtrlKeyNotifyHandle[0]);
  }
  if (!EFI_ERROR(Status) && (Options & ShellOptNoConsoleIn) == 0) {
    Status = RegisterKeys(kPauseKeys, &ShellInfoObject.CtrlKeyNotifyHandle[kKeyNotifications]);
  }
  return Status;
}

// Only checks that one of the two collation protocols is present, preferring the newer; the
// interface itself is dropped. StartUp ends when neither is found.
EFI_STATUS LocateCollation() {
  VOID *Collation = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiUnicodeCollation2ProtocolGuid, nullptr, &Collation);
  if (EFI_ERROR(Status)) {
    Status = gBS->LocateProtocol(&gEfiUnicodeCollationProtocolGuid, nullptr, &Collation);
  }
  return Status;
}

// An image loaded from a memory buffer has no device; it then has no device path to keep, which only the
// search for startup.nsh beside the image needs.
EFI_STATUS KeepImagePaths(EFI_HANDLE ImageHandle) {
  EFI_LOADED_IMAGE_PROTOCOL *Loaded = nullptr;
  const EFI_STATUS Status =
      gBS->OpenProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Loaded), ImageHandle,
                        nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_DEVICE_PATH_PROTOCOL *DevicePath = nullptr;
  if (Loaded->DeviceHandle != nullptr &&
      !EFI_ERROR(gBS->OpenProtocol(Loaded->DeviceHandle, &gEfiDevicePathProtocolGuid,
                                   reinterpret_cast<VOID **>(&DevicePath), ImageHandle, nullptr,
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    // A copy, owned by ShellInfoObject and freed in TearDown; the original belongs to the device
    // handle.
    ShellInfoObject.ShellImageDevicePath = DuplicateDevicePath(DevicePath);
    gBS->CloseProtocol(Loaded->DeviceHandle, &gEfiDevicePathProtocolGuid, ImageHandle, nullptr);
  }
  if (Loaded->FilePath != nullptr) {
    ShellInfoObject.ShellImageFilePath = DuplicateDevicePath(Loaded->FilePath);
  }
  gBS->CloseProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, ImageHandle, nullptr);
  return EFI_SUCCESS;
}

// The arguments a second time as written, so that the command to run keeps its quotes and escapes.
EFI_STATUS ReadStartOptions(CONST CHAR16 *CommandLine) {
  CHAR16 **TypedArgv = nullptr;
  UINTN TypedArgc = 0;
  EFI_STATUS Status = ShellSplitLiterally(CommandLine, &TypedArgv, &TypedArgc);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Both splits come from the same text by the same rules and differ only in keeping quotes and
  // escapes, so index i must name the same parameter in both vectors.
  ASSERT(TypedArgc == gShellParametersInstance->Argc);
  Status = ShellProcessStartOptions(gShellParametersInstance->Argv, TypedArgv, TypedArgc,
                                    &ShellInfoObject.ShellInitSettings);
  ShellFreeArguments(TypedArgv);
  return Status;
}

// Steps that fail with a status end start-up there; tear-down then undoes what the earlier steps built.
// -noconsolein: start-up runs with the console input over the NUL file, so nothing reads the keyboard, and
// the input is put back afterwards; there is no prompt.
EFI_STATUS RunWithoutConsoleInput() {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *SavedConIn = gST->ConIn;
  EFI_HANDLE SavedHandle = gST->ConsoleInHandle;
  EFI_HANDLE NulHandle = nullptr;
  SHELL_TEXT_IN_OVER_FILE *Nul = NewTextInOverFile(&ShellNulFile, &NulHandle);
  if (Nul == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // ConIn and ConsoleInHandle are changed together so that users of either see the NUL input. The
  // system table's header holds a CRC over these fields, hence the recalculation after each
  // change.
  gST->ConIn = &Nul->TextIn;
  gST->ConsoleInHandle = NulHandle;
  ShellUpdateSystemTableCrc(gST);
  const EFI_STATUS Status = ShellRunStartup();
  // Restored whatever start-up returned, and before Nul is closed, so the system table does not
  // point to a released object.
  gST->ConIn = SavedConIn;
  gST->ConsoleInHandle = SavedHandle;
  ShellUpdateSystemTableCrc(gST);
  CloseTextInOverFile(Nul);
  return Status;
}

EFI_STATUS StartUp(EFI_HANDLE ImageHandle, StartupProgress &Built) {
  // Nothing before the first possible failure may skip the list heads: TearDown walks
  // PendingFreeList, SplitList and LineHistory regardless of the progress flags, even when the
  // logger install fails.
  ShellInfoObject.LineEditInsert = TRUE;
  ShellInfoObject.PageBreakEnabled = FALSE;
  ShellInfoObject.HistoryScreens = kShellHistoryScreens;
  InitListHead(&ShellInfoObject.PendingFreeList);
  InitListHead(&ShellInfoObject.LineHistory);
  InitListHead(&ShellInfoObject.SplitList);
  InitListHead(&ShellInfoObject.OldShellList);
  // A timeout of 0 turns the watchdog off. Firmware arms it before starting a boot option and
  // would otherwise reset the machine under an interactive shell.
  gBS->SetWatchdogTimer(0, 0, 0, nullptr);
  EFI_STATUS Status =
      ConsoleLoggerInstall(ImageHandle, ShellInfoObject.HistoryScreens, &kLoggerShell, &ShellInfoObject.ConsoleInfo);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Built.Logger = true;
  gST->ConOut->EnableCursor(gST->ConOut, TRUE);

  ShellInfoObject.HiiHandle = ShellPublishStrings(ImageHandle);
  if (ShellInfoObject.HiiHandle == nullptr) {
    return EFI_NOT_STARTED;
  }
  Built.Strings = true;

  CHAR16 *CommandLine = nullptr;
  Status = InstallParameters(ImageHandle, &CommandLine);
  // Made after the call so that it holds the pointer the call returned, which is still null on
  // failure. The text has to last until ReadStartOptions below.
  const ShellPoolGuard CommandLineGuard{CommandLine};
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Built.Parameters = true;
  Status = InstallShellProtocol(ImageHandle);
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Built.ShellProtocol = true;

  Status = ShellLibBindProtocols(ImageHandle);
  ASSERT_EFI_ERROR(Status);
  Status = ShellCommandInitCollation();
  ASSERT_EFI_ERROR(Status);

  // Set before the load, so that whatever part of the list was built is discarded.
  Built.Environment = true;
  ShellEnvListLoad(&mShellEnvList);
  Status = LocateCollation();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = ReadStartOptions(CommandLine);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The options are known only from here on; the steps above run the same way whatever was asked
  // for.
  const UINT16 Options = ShellInfoObject.ShellInitSettings.Options;
  ShellInfoObject.ConsoleInfo->Shell.NoConsoleOut = (Options & ShellOptNoConsoleOut) != 0;
  // A machine without storage simply has no mappings yet.
  ShellCommandRebuildMappings();
  ShellEnvSetVariable(u"nonesting", (Options & ShellOptNoNest) != 0 ? u"True" : u"False", TRUE);
  Status = KeepImagePaths(ImageHandle);
  ASSERT_EFI_ERROR(Status);

  if ((Options & ShellOptNoVersion) == 0) {
    ShellPrintBanner();
  }
  if ((Options & ShellOptNoMap) == 0) {
    // Only asserted: Status is overwritten by ShellSetReadOnlyVariables, so a failing map command
    // does not by itself end start-up.
    Status = ShellRunCommandLine(u"map", nullptr);
    ASSERT_EFI_ERROR(Status);
  }
  ShellSetDefaultAliases();
  Status = ShellSetReadOnlyVariables();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Set before registering, since RegisterKeys can fail after some keys are already registered.
  Built.KeyNotifications = true;
  Status = RegisterKeyNotifications();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if ((Options & ShellOptNoConsoleIn) != 0) {
    return RunWithoutConsoleInput();
  }
  Status = ShellRunStartup();
  // Three ways to finish without a prompt: start-up failed, the exit option was given, or the
  // start-up commands asked to exit.
  if (EFI_ERROR(Status) || (Options & ShellOptExit) != 0 || ShellCommandExitPending()) {
    return Status;
  }
  return ShellMainLoop();
}

// Runs after every StartUp, successful or not. Keys go before the protocol that owns the break
// event, and the environment list goes last because RemoveShellProtocol still sets a variable.
VOID TearDown(EFI_HANDLE ImageHandle, const StartupProgress &Built) {
  ShellFreeIfSet(ShellInfoObject.ShellImageDevicePath);
  ShellFreeIfSet(ShellInfoObject.ShellImageFilePath);
  ShellInfoObject.ShellImageDevicePath = nullptr;
  ShellInfoObject.ShellImageFilePath = nullptr;
  if (Built.KeyNotifications) {
    UnregisterKeys();
  }
  if (Built.Parameters) {
    RemoveParameters(ImageHandle);
  }
  if (Built.ShellProtocol) {
    RemoveShellProtocol(ImageHandle);
  }
  ShellReleaseBufferList(&ShellInfoObject.PendingFreeList);
  ASSERT(IsListEmpty(&ShellInfoObject.SplitList));
  SHELL_START_OPTIONS &Settings = ShellInfoObject.ShellInitSettings;
  // Both strings are absent when start-up ended before the options were read or when no file was
  // named, hence the test for null.
  ShellFreeIfSet(Settings.FileName);
  ShellFreeIfSet(Settings.FileOptions);
  Settings.FileName = nullptr;
  Settings.FileOptions = nullptr;
  if (Built.Strings) {
    HiiUnpublishPackageList(ShellInfoObject.HiiHandle);
    ShellInfoObject.HiiHandle = nullptr;
  }
  ShellReleaseBufferList(&ShellInfoObject.LineHistory);
  if (Built.Logger) {
    ConsoleLoggerUninstall(ImageHandle, ShellInfoObject.ConsoleInfo);
    ShellInfoObject.ConsoleInfo = nullptr;
  }
  if (Built.Environment) {
    ShellEnvListDiscard(&mShellEnvList);
  }
}

}  // namespace

EFI_STATUS EFIAPI ShellImageEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  // Must come first: the library constructors set up globals such as gST, which the next line
  // uses. The matching destructors run on every path, even when clearing the screen fails.
  ShellLibraryConstructors(ImageHandle, SystemTable);
  EFI_STATUS Status = gST->ConOut->ClearScreen(gST->ConOut);
  if (!EFI_ERROR(Status)) {
    StartupProgress Built;
    Status = StartUp(ImageHandle, Built);
    TearDown(ImageHandle, Built);
    // A requested exit replaces whatever status StartUp returned with the exit command's own
    // value.
    if (ShellCommandExitPending()) {
      Status = EFI_STATUS(ShellCommandExitValue());
    }
  }
  ShellLibraryDestructors(ImageHandle, SystemTable);
  return Status;
}
