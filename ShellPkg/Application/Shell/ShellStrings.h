// The shell's own string package.
#pragma once

#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

enum : EFI_STRING_ID {
  STR_SHELL_LANGUAGE_NAME = 1,
  STR_SHELL_BANNER_VERSION,
  STR_SHELL_BANNER_SUPPLIER,
  STR_SHELL_BANNER_FIRMWARE,
  STR_SHELL_STARTUP_COUNTDOWN,
  STR_SHELL_ENTER_TO_CONTINUE,  // 6: the line editor's pause in the history listing
  STR_SHELL_PAGE_BREAK,         // 7: the console logger's page-break prompt
  STR_SHELL_BAD_ARGUMENT,
  STR_SHELL_NO_INPUT_EX,
  STR_SHELL_NOT_RECOGNIZED,
  STR_SHELL_INVALID_MAPPING,
  STR_SHELL_COMMAND_ERROR,
  STR_SHELL_SCRIPT_ERROR,
  STR_SHELL_PROMPT,
  STR_SHELL_PROMPT_CWD,
  STR_SHELL_IMAGE_NOT_APPLICATION,
  STR_SHELL_CRLF,
  STR_SHELL_REDUNDANT_REDIRECTION,
  STR_SHELL_UNABLE_TO_REDIRECT,
  STR_SHELL_REDIRECTED_WRITE_FAILED,
  STR_SHELL_SCRIPT_TOO_DEEP,
  STR_SHELL_INVALID_PIPE,
};

inline constinit EFI_GUID gShellPackageListGuid = {
    0x7c04a583, 0x9e3e, 0x4f1c, {0xad, 0x65, 0xe0, 0x52, 0x68, 0xd0, 0xb4, 0xd1}};

// Publishes the package on the image handle; NULL when it cannot.
EFI_HII_HANDLE ShellPublishStrings(IN EFI_HANDLE ImageHandle);
