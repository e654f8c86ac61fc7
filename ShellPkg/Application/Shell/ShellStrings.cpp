/*
 * Builds the shell's English string package at compile time and publishes it on the image handle.
 * The handle that comes back, with an id from the enum, is what ShellPrintHiiAt needs to find a
 * text, so publishing must come before the first such message.
 */
#include "ShellStrings.h"

#include <Library/HiiLib.h>
#include <Library/HiiPackageBuilder.h>

namespace {

// Each text's format codes must agree in order and type with the arguments its callers pass; %N,
// %H, %E and %B only switch colour and take none. A firmware revision of 0x00020046 is passed as 2
// and 70 and shows as "v2.70". The count-down text has no line end because CountDown redraws it
// from column 0 of the same row each second.
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_SHELL_LANGUAGE_NAME, u"English"},
    {STR_SHELL_BANNER_VERSION, u"UEFI %s Shell v%d.%d\r\n"},
    {STR_SHELL_BANNER_SUPPLIER, u"%s\r\n"},
    {STR_SHELL_BANNER_FIRMWARE, u"UEFI v%d.%02d (%s, 0x%08x)\r\n"},
    {STR_SHELL_STARTUP_COUNTDOWN,
     u"%NPress %HESC%N in %d seconds to skip %Estartup.nsh%N or any other key to continue."},
    {STR_SHELL_ENTER_TO_CONTINUE, u"%NPress ENTER to continue:%E"},
    {STR_SHELL_PAGE_BREAK, u"%NPress ENTER to continue or 'Q' break:%E"},
    {STR_SHELL_BAD_ARGUMENT, u"The argument '%B%s%N' is incorrect.\r\n"},
    {STR_SHELL_NO_INPUT_EX, u"No SimpleTextInputEx was found. CTRL-based features are not usable.\r\n"},
    {STR_SHELL_NOT_RECOGNIZED,
     u"%N'%E%s%N' is not recognized as an internal or external command, operable program, or script file.\r\n"},
    {STR_SHELL_INVALID_MAPPING, u"%N'%B%s%N' is not a valid mapping.\r\n"},
    {STR_SHELL_COMMAND_ERROR, u"%NCommand Error Status: %r\r\n"},
    {STR_SHELL_SCRIPT_ERROR, u"%NScript Error Status: %r (line number %d)\r\n"},
    {STR_SHELL_PROMPT, u"%EShell> %N"},
    {STR_SHELL_PROMPT_CWD, u"%E%s\\> %N"},
    {STR_SHELL_IMAGE_NOT_APPLICATION, u"The image is not an application.\r\n"},
    {STR_SHELL_CRLF, u"\r\n"},
    {STR_SHELL_REDUNDANT_REDIRECTION, u"Redundant redirection specified.\r\n"},
    {STR_SHELL_UNABLE_TO_REDIRECT, u"Unable to redirect file.\r\n"},
    {STR_SHELL_REDIRECTED_WRITE_FAILED, u"Unable to write to the redirected output - %r\r\n"},
    {STR_SHELL_SCRIPT_TOO_DEEP, u"Scripts nest more than %d deep at '%B%s%N'.\r\n"},
    {STR_SHELL_INVALID_PIPE, u"Invalid use of pipe (%B|%N).\r\n"},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_SHELL_LANGUAGE_NAME, kEnglish};
// The table is a template argument, so it must stay a constant with static storage.
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

EFI_HII_HANDLE ShellPublishStrings(IN EFI_HANDLE ImageHandle) {
  return HiiPublishPackageList(&gShellPackageListGuid, ImageHandle, kStrings.Bytes,
                               static_cast<const UINT8 *>(nullptr));
}
