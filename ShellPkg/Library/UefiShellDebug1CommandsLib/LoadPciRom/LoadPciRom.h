// loadpcirom: loads and starts the UEFI drivers of PCI option ROM files.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

// Each number ties a message here to its text in kLoadPciRomStrings, so both must change together.
enum : EFI_STRING_ID {
  STR_LOADPCIROM_LOAD_RESULT = 574,
  // Printed when an image header is cut short or lacks its signature; the other broken links of
  // the chain end the walk without a message.
  STR_LOADPCIROM_CORRUPT = 575,
  // Also covers a device path that could not be built.
  STR_LOADPCIROM_LOAD_FAIL = 576,
  STR_LOADPCIROM_START_FAIL = 577,
  STR_GET_HELP_LOADPCIROM = 782,
};

SHELL_STATUS EFIAPI LoadPciRomCommand(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Loads and starts the UEFI driver images of one ROM file held in memory; the status of the last driver
// started, EFI_NOT_FOUND when none was.
EFI_STATUS LoadPciRomDrivers(IN CONST UINT8 *RomBar, IN UINTN RomSize, IN CONST CHAR16 *FileName);

// The placeholders must match the arguments of the ShellPrintHiiAt calls in number, order and
// type. The result line takes the file name and an EFI_STATUS for %r; the other three messages
// take the command name, the file name and the image's index, which counts from 0 and includes
// images that were passed over.
inline constexpr HiiBuild::StringEntry kLoadPciRomStrings[] = {
    {STR_LOADPCIROM_LOAD_RESULT, u"Image '%B%s%N' load result: %r\r\n"},
    {STR_LOADPCIROM_CORRUPT, u"%H%s%N: File '%B%s%N' Image %d is corrupt.\r\n"},
    {STR_LOADPCIROM_LOAD_FAIL, u"%H%s%N: File '%B%s%N' Image %d unable to load.\r\n"},
    {STR_LOADPCIROM_START_FAIL, u"%H%s%N: File '%B%s%N' Image %d unable to start.\r\n"},
    {STR_GET_HELP_LOADPCIROM,
     u".TH loadpcirom 0 \"load a PCI option ROM\"\r\n"
     u".SH NAME\r\n"
     u"Loads a PCI option ROM.\r\n"
     u".SH SYNOPSIS\r\n"
     u"LOADPCIROM [-nc] romfile [romfile...]\r\n"
     u".SH OPTIONS\r\n"
     u"  -nc     - Does not connect the controllers after loading.\r\n"
     u"  romfile - The option ROM files; wildcards are allowed.\r\n"
     u".SH DESCRIPTION\r\n"
     u"NOTES:\r\n"
     u"  1. The UEFI driver images of each file are loaded and started, compressed ones expanded first.\r\n"
     u"  2. Other images, as legacy ones, are passed over.\r\n"
     u".SH EXAMPLES\r\n"
     u"EXAMPLES:\r\n"
     u"  * To load the drivers of a ROM without connecting them:\r\n"
     u"    fs0:\\> loadpcirom -nc card.rom\r\n"
     u".SH RETURNVALUES\r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The files were read and their drivers offered to the firmware.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was missing, or a file was a directory or unreadable.\r\n"
     u"  SHELL_NOT_FOUND           No file was named.\r\n"
     u"  SHELL_ACCESS_DENIED       A file could not be opened.\r\n"},
};
