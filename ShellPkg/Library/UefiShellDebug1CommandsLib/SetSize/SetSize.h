// setsize: sets the size of files, creating those that do not exist.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

// The values have gaps and each is given explicitly, so a new member needs an unused number of its
// own.
enum : EFI_STRING_ID {
  STR_SIZE_NOT_SPEC = 543,
  STR_SET_SIZE_FULL = 547,
  STR_SET_SIZE_FAIL = 548,
  STR_SET_SIZE_DONE = 549,
  STR_GET_HELP_SETSIZE = 775,
};

// Returns SHELL_SUCCESS only when every named file was opened and resized; otherwise the status is
// that of the first failure.
SHELL_STATUS EFIAPI SetSizeCommand(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The arguments differ between messages: STR_SET_SIZE_FULL takes only the command name,
// STR_SET_SIZE_FAIL the command and the file, and STR_SET_SIZE_DONE only the file. The last is
// printed once per changed file, so a run that fails on its third file has already printed two
// such lines.
inline constexpr HiiBuild::StringEntry kSetSizeStrings[] = {
    {STR_SIZE_NOT_SPEC, u"%H%s%N: A valid size must be specified\r\n"},
    {STR_SET_SIZE_FULL, u"%H%s%N: The volume is full\r\n"},
    {STR_SET_SIZE_FAIL, u"%H%s%N: Unable to change size on '%B%s%N'\r\n"},
    {STR_SET_SIZE_DONE, u"Size changed on '%B%s%N'.\r\n"},
    {STR_GET_HELP_SETSIZE,
     u".TH setsize 0 \"set the size of a file\"\r\n"
     u".SH NAME\r\n"
     u"Adjusts the size of a file.\r\n"
     u".SH SYNOPSIS\r\n"
     u"SETSIZE size file [file...]\r\n"
     u".SH OPTIONS\r\n"
     u"  size - The new size in bytes, decimal or hexadecimal (0x...).\r\n"
     u"  file - The files to change; a file that does not exist is created.\r\n"
     u".SH DESCRIPTION\r\n"
     u"NOTES:\r\n"
     u"  1. A file that grows gets zero bytes at its end; one that shrinks loses its end.\r\n"
     u"  2. The first file that cannot be changed ends the command.\r\n"
     u".SH EXAMPLES\r\n"
     u"EXAMPLES:\r\n"
     u"  * To make a file of 100 bytes:\r\n"
     u"    fs0:\\> setsize 100 a.txt\r\n"
     u".SH RETURNVALUES\r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The size of every file was changed.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was missing or bad, or a file could not be changed.\r\n"
     u"  SHELL_VOLUME_FULL         The volume has no room for the new size.\r\n"},
};
