// setvar: shows a variable's bytes or sets it from typed data items.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

enum : EFI_STRING_ID {
  STR_SETVAR_PRINT = 588,
  STR_SETVAR_ERROR_SET = 589,
  STR_SETVAR_ERROR_GET = 590,
  STR_SETVAR_ERROR_DPFT = 591,
  STR_GET_HELP_SETVAR = 783,
};

SHELL_STATUS EFIAPI SetVarCommand(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The bytes of one data item (the text after '='): with Buffer NULL or *Size too small, EFI_BUFFER_TOO_SMALL
// and the size in *Size; EFI_INVALID_PARAMETER for a form that is not valid.
EFI_STATUS SetVarParseDataItem(IN CONST CHAR16 *Text, OUT UINT8 *Buffer OPTIONAL, IN OUT UINTN *Size);
// TRUE when every character is a hexadecimal digit (also for the empty text).
BOOLEAN SetVarAllHex(IN CONST CHAR16 *Text);

inline constexpr HiiBuild::StringEntry kSetVarStrings[] = {
    {STR_SETVAR_PRINT, u"%g - %s - %04x Bytes\r\n"},
    {STR_SETVAR_ERROR_SET, u"%H%s%N: Unable to set - %H%g%N - %H%s%N\r\n"},
    {STR_SETVAR_ERROR_GET, u"%H%s%N: Unable to get - %H%g%N - %H%s%N\r\n"},
    {STR_SETVAR_ERROR_DPFT, u"%H%s%N: DevicePathFromText conversion was not successful.\r\n"},
    {STR_GET_HELP_SETVAR,
     u".TH setvar 0 \"display or modify a UEFI variable\"\r\n"
     u".SH NAME\r\n"
     u"Displays or modifies a UEFI variable.\r\n"
     u".SH SYNOPSIS\r\n"
     u"SETVAR variable-name [-guid guid][-bs][-rt][-nv] [=data]\r\n"
     u".SH OPTIONS\r\n"
     u"  variable-name - The name of the variable.\r\n"
     u"  -guid         - The variable's GUID (the global variable GUID when not given).\r\n"
     u"  -bs           - A new variable has boot-service access.\r\n"
     u"  -rt           - A new variable has runtime access (and boot-service access).\r\n"
     u"  -nv           - A new variable is non-volatile.\r\n"
     u"  =data         - The new contents: one or more items, each after '=':\r\n"
     u"                  0x then up to 16 hex digits (a number, little-endian), H then\r\n"
     u"                  hex digit pairs, S then 8-bit text, L then UCS-2 text, P or\r\n"
     u"                  -- then a device path in its text form; other text of hex\r\n"
     u"                  digit pairs is bytes, any other text is 8-bit text.\r\n"
     u".SH DESCRIPTION\r\n"
     u"NOTES:\r\n"
     u"  1. Without data the variable's bytes are shown.\r\n"
     u"  2. An existing variable keeps its attributes; the flags only set a new one's.\r\n"
     u"  3. No data after '=' (as =0x) deletes the variable.\r\n"
     u".SH EXAMPLES\r\n"
     u"EXAMPLES:\r\n"
     u"  * To show the variable Lang:\r\n"
     u"    Shell> setvar Lang\r\n"
     u"  * To set a non-volatile variable of a vendor GUID to a 16-bit number:\r\n"
     u"    Shell> setvar Count -guid 158DEF5A-F656-419C-B027-7A3192C079D2 -bs -nv =0x1234\r\n"
     u".SH RETURNVALUES\r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The variable was shown or set.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was missing, doubled or bad.\r\n"
     u"  SHELL_ACCESS_DENIED       The variable could not be read or set.\r\n"},
};
