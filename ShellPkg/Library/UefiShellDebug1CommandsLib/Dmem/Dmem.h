// dmem (alias mem): hex-dumps memory, directly or through the root bridge; at the system table's address it
// also reports the table's pointers and the well-known configuration tables.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

// Ids under which kDmemStrings stores its texts. The three message ids run together from 571,
// while the help text sits apart at 780. Printing code passes the id and not the text, so an id
// added here needs a matching entry in the table.
enum : EFI_STRING_ID {
  STR_DMEM_MEM = 571,
  STR_DMEM_MMIO = 572,
  STR_DMEM_SYSTEM_TABLE = 573,
  STR_GET_HELP_DMEM = 780,
};

SHELL_STATUS EFIAPI DmemCommand(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Each entry pairs an id with its text. The arguments of a print call must follow the conversions
// in order and width, where L marks a 64-bit value. STR_DMEM_SYSTEM_TABLE takes thirteen: the
// table's address, its size and revision, three console pointers, two services pointers, then five
// configuration tables from SAL to SMBIOS. In the help text, the .TH and .SH lines mark the title
// and the sections by which the shell's help finds its parts.
inline constexpr HiiBuild::StringEntry kDmemStrings[] = {
    {STR_DMEM_MEM, u"Memory Address %016LX %X Bytes\r\n"},
    {STR_DMEM_MMIO, u"Memory Mapped IO Address %016LX %X Bytes\r\n"},
    {STR_DMEM_SYSTEM_TABLE,
     u"\r\nValid EFI Header at Address %016Lx\r\n"
     u"---------------------------------------------\r\n"
     u"System: Table Structure size %08x revision %08x\r\n"
     u"ConIn (%016LX) ConOut (%016LX) StdErr (%016LX)\r\n"
     u"Runtime Services %016LX\r\n"
     u"Boot Services    %016LX\r\n"
     u"SAL System Table %016LX\r\n"
     u"ACPI Table       %016LX\r\n"
     u"ACPI 2.0 Table   %016LX\r\n"
     u"MPS Table        %016LX\r\n"
     u"SMBIOS Table     %016LX\r\n"},
    {STR_GET_HELP_DMEM,
     u".TH dmem 0 \"display memory\"\r\n"
     u".SH NAME\r\n"
     u"Displays the contents of system or device memory.\r\n"
     u".SH SYNOPSIS\r\n"
     u"DMEM [-b] [address] [size] [-MMIO]\r\n"
     u".SH OPTIONS\r\n"
     u"  -b      - Displays one screen at a time.\r\n"
     u"  -MMIO   - Reads through the PCI root bridge's memory access.\r\n"
     u"  address - The first address, in hexadecimal (the system table's when not given).\r\n"
     u"  size    - The number of bytes, in hexadecimal (512 when not given).\r\n"
     u".SH DESCRIPTION\r\n"
     u"NOTES:\r\n"
     u"  1. At the system table's address its pointers and known tables are reported too.\r\n"
     u".SH EXAMPLES\r\n"
     u"EXAMPLES:\r\n"
     u"  * To display the system table:\r\n"
     u"    Shell> dmem\r\n"
     u".SH RETURNVALUES\r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The memory was displayed.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was bad.\r\n"
     u"  SHELL_NOT_FOUND           The root bridge was missing or could not read.\r\n"},
};
