// sermode: lists the serial ports' settings or sets one port's baud rate, parity, data bits and stop bits.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

// Members without a value continue from the one before, so STR_SERMODE_NOT_FOUND is 631 and
// STR_SERMODE_BAD_HANDLE is 637. Inserting a member in the middle renumbers those after it, up to
// the help text, which has its own value.
enum : EFI_STRING_ID {
  STR_SERMODE_NO_FOUND = 630,
  STR_SERMODE_NOT_FOUND,
  STR_SERMODE_DISPLAY,
  STR_SERMODE_SET_OK,
  STR_SERMODE_SET_UNSUPPORTED,
  STR_SERMODE_SET_DEV_ERROR,
  STR_SERMODE_SET_FAIL,
  STR_SERMODE_BAD_HANDLE,
  STR_GET_HELP_SERMODE = 784,
};

// The result depends on the command's arguments; the definition leaves both parameters unnamed and
// unused.
SHELL_STATUS EFIAPI SerModeMain(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The formats must match the calls in SerMode.cpp. Most messages begin with the command name, but
// STR_SERMODE_SET_OK takes only the handle number. STR_SERMODE_DISPLAY takes the handle number,
// the handle's low 32 bits, a 64-bit baud rate, a parity letter, the data bits and the stop-bits
// text, so a port may end its line with (115200, N, 8, 1). STR_SERMODE_NO_FOUND reports that no
// handles could be located or a protocol could not be opened, while STR_SERMODE_NOT_FOUND reports
// a search that listed nothing.
inline constexpr HiiBuild::StringEntry kSerModeStrings[] = {
    {STR_SERMODE_NO_FOUND, u"%H%s%N: No serial ports found.\r\n"},
    {STR_SERMODE_NOT_FOUND, u"%H%s%N: No serial port or specified serial port found.\r\n"},
    {STR_SERMODE_DISPLAY, u"%x(%08x) - (%ld, %c, %d, %s)\r\n"},
    {STR_SERMODE_SET_OK, u"Mode set on handle %H%02x%N successfully.\r\n"},
    {STR_SERMODE_SET_UNSUPPORTED, u"%H%s%N: One or more of the new settings is not supported on handle %H%02x%N.\r\n"},
    {STR_SERMODE_SET_DEV_ERROR, u"%H%s%N: The serial device on handle %H%02x%N is not functioning correctly.\r\n"},
    {STR_SERMODE_SET_FAIL, u"%H%s%N: Mode change on handle %H%02x%N was not successful.\r\n"},
    {STR_SERMODE_BAD_HANDLE, u"%H%s%N: Handle %H%02x%N is not a serial device handle.\r\n"},
    {STR_GET_HELP_SERMODE,
     u".TH sermode 0 \"set serial port attributes\"\r\n"
     u".SH NAME\r\n"
     u"Sets serial port attributes.\r\n"
     u".SH SYNOPSIS\r\n"
     u"SERMODE [handle [baudrate parity databits stopbits]]\r\n"
     u".SH OPTIONS\r\n"
     u"  handle   - The handle number of a serial port, in hexadecimal.\r\n"
     u"  baudrate - The baud rate.\r\n"
     u"  parity   - d (default), n (none), e (even), o (odd), m (mark) or s (space).\r\n"
     u"  databits - 5, 6, 7 or 8.\r\n"
     u"  stopbits - 0 (default), 1, 15 (one and a half) or 2.\r\n"
     u".SH DESCRIPTION\r\n"
     u"NOTES:\r\n"
     u"  1. Without arguments every serial port's settings are listed.\r\n"
     u".SH EXAMPLES\r\n"
     u"EXAMPLES:\r\n"
     u"  * To set the port on handle 6B to 9600 baud, even parity, 8 data bits and 1 stop bit:\r\n"
     u"    Shell> sermode 6B 9600 e 8 1\r\n"
     u".SH RETURNVALUES\r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The settings were listed or set.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was bad, or the handle is no serial port.\r\n"
     u"  SHELL_UNSUPPORTED         The port does not take the settings.\r\n"
     u"  SHELL_ACCESS_DENIED       The port could not be set.\r\n"
     u"  SHELL_NOT_FOUND           No serial port was found.\r\n"},
};
