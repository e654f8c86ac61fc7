// mode: lists the console's text modes or switches to the one of a given size.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

// These numbers tie the print calls in the command to the texts in kModeStrings. They are looked
// up through gDebug1PackageHandle, as the general STR_GEN messages are, so a number must not be
// used twice within that package.
enum : EFI_STRING_ID {
  STR_MODE_SET_FAIL = 555,
  STR_MODE_NO_MATCH = 556,
  STR_MODE_LIST_HEAD = 557,
  STR_MODE_LIST_ITEM = 558,
  STR_GET_HELP_MODE = 776,
};

SHELL_STATUS EFIAPI ModeCommand(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The arguments of each print call must follow the order of the placeholders here: the list item
// takes columns, rows and then the mark character, and the two error texts take the command name.
// %H and %N switch highlighting on and back to normal.
inline constexpr HiiBuild::StringEntry kModeStrings[] = {
    {STR_MODE_SET_FAIL, u"%H%s%N: Unable to change the mode.\r\n"},
    {STR_MODE_NO_MATCH, u"%H%s%N: No matching mode found to set\r\n"},
    {STR_MODE_LIST_HEAD, u"Available modes for console output device.\r\n"},
    {STR_MODE_LIST_ITEM, u"  Col % 5d Row % 5d  %c\r\n"},
    {STR_GET_HELP_MODE,
     u".TH mode 0 \"show or change the console output mode\"\r\n"
     u".SH NAME\r\n"
     u"Displays or changes the console output device mode.\r\n"
     u".SH SYNOPSIS\r\n"
     u"MODE [col row]\r\n"
     u".SH OPTIONS\r\n"
     u"  col - The number of columns.\r\n"
     u"  row - The number of rows.\r\n"
     u".SH DESCRIPTION\r\n"
     u"NOTES:\r\n"
     u"  1. Without arguments, the modes of the console are listed; '*' marks the current one.\r\n"
     u"  2. With a size, the first mode of exactly that size is set.\r\n"
     u".SH EXAMPLES\r\n"
     u"EXAMPLES:\r\n"
     u"  * To list the modes:\r\n"
     u"    Shell> mode\r\n"
     u"  * To change to 80 columns and 50 rows:\r\n"
     u"    Shell> mode 80 50\r\n"
     u".SH RETURNVALUES\r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The modes were listed, or the mode was set.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was missing, extra or bad, or no mode has that size.\r\n"},
};
