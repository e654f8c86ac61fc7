// memmap: the firmware's memory map, one line per descriptor, and its pages and bytes per type.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

// These numbers link the ShellPrintHiiAt calls to the texts in kMemMapStrings; an id and its entry
// belong together.
enum : EFI_STRING_ID {
  STR_MEMMAP_GET_FAILED = 559,
  // Printed in the column layout only; standard format output starts with the general
  // STR_GEN_SFO_HEADER line.
  STR_MEMMAP_LIST_ITEM_HEAD = 560,
  STR_MEMMAP_LIST_ITEM = 561,
  // Shows the type as a number, because types of 15 and above have no name to print.
  STR_MEMMAP_LIST_ITEM_OTHER = 562,
  STR_MEMMAP_LIST_SUMM = 563,
  // Printed once for each gathered type of 15 and above, between the named types and the total.
  STR_MEMMAP_LIST_SUMM_OTHER = 564,
  STR_MEMMAP_LIST_SUMM_TOTAL = 565,
  STR_MEMMAP_LIST_ITEM_SFO = 566,
  STR_MEMMAP_LIST_SUMM_SFO = 567,
  STR_GET_HELP_MEMMAP = 777,
};

// Takes no positional arguments. Gives SHELL_ACCESS_DENIED when the map cannot be read.
SHELL_STATUS EFIAPI MemMapCommand(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Placeholders are filled by position, so their order must follow the argument lists in the
// printing functions. The column summary expects 14 pairs of pages and bytes, and the standard
// format summary 16 byte counts. In the item lines a name padded to 10 characters plus 1 space, or
// 8 hexadecimal digits plus 3 spaces, fills the same 11 columns as the heading's Type field, which
// keeps the addresses aligned.
inline constexpr HiiBuild::StringEntry kMemMapStrings[] = {
    {STR_MEMMAP_GET_FAILED, u"%H%s%N: Unable to get memory map\r\n"},
    {STR_MEMMAP_LIST_ITEM_HEAD, u"Type       Start            End              # Pages          Attributes\r\n"},
    {STR_MEMMAP_LIST_ITEM, u"% -10s %016LX-%016LX %016LX %016LX\r\n"},
    {STR_MEMMAP_LIST_ITEM_OTHER, u"%08x   %016LX-%016LX %016LX %016LX\r\n"},
    {STR_MEMMAP_LIST_SUMM,
     u" \r\n"
     u"  Reserved  : %,14ld Pages (%,ld Bytes)\r\n"
     u"  LoaderCode: %,14ld Pages (%,ld Bytes)\r\n"
     u"  LoaderData: %,14ld Pages (%,ld Bytes)\r\n"
     u"  BS_Code   : %,14ld Pages (%,ld Bytes)\r\n"
     u"  BS_Data   : %,14ld Pages (%,ld Bytes)\r\n"
     u"  RT_Code   : %,14ld Pages (%,ld Bytes)\r\n"
     u"  RT_Data   : %,14ld Pages (%,ld Bytes)\r\n"
     u"  ACPI_Recl : %,14ld Pages (%,ld Bytes)\r\n"
     u"  ACPI_NVS  : %,14ld Pages (%,ld Bytes)\r\n"
     u"  MMIO      : %,14ld Pages (%,ld Bytes)\r\n"
     u"  MMIO_Port : %,14ld Pages (%,ld Bytes)\r\n"
     u"  PalCode   : %,14ld Pages (%,ld Bytes)\r\n"
     u"  Available : %,14ld Pages (%,ld Bytes)\r\n"
     u"  Persistent: %,14ld Pages (%,ld Bytes)\r\n"},
    {STR_MEMMAP_LIST_SUMM_OTHER, u"  %08x  : %,14ld Pages (%,ld Bytes)\r\n"},
    {STR_MEMMAP_LIST_SUMM_TOTAL, u"              -------------- \r\nTotal Memory: %,14ld MB (%,ld Bytes)\r\n"},
    {STR_MEMMAP_LIST_ITEM_SFO, u"MemoryMap,\"%s\",\"%LX\",\"%LX\",\"%LX\",\"%LX\"\r\n"},
    {STR_MEMMAP_LIST_SUMM_SFO,
     u"MemoryMapSummary,\"%Ld\",\"%Ld\",\"%Ld\",\"%Ld\",\"%Ld\",\"%Ld\",\"%Ld\",\"%Ld\",\"%Ld\",\"%Ld\",\"%Ld\","
     u"\"%Ld\",\"%Ld\",\"%Ld\",\"%Ld\",\"%Ld\"\r\n"},
    {STR_GET_HELP_MEMMAP,
     u".TH memmap 0 \"display the memory map\"\r\n"
     u".SH NAME\r\n"
     u"Displays the memory map maintained by the UEFI environment.\r\n"
     u".SH SYNOPSIS\r\n"
     u"MEMMAP [-b] [-sfo]\r\n"
     u".SH OPTIONS\r\n"
     u"  -b   - Displays one screen at a time.\r\n"
     u"  -sfo - Displays the information in standard format output.\r\n"
     u".SH DESCRIPTION\r\n"
     u"NOTES:\r\n"
     u"  1. Each descriptor shows its type, first and last address, pages and attributes.\r\n"
     u"  2. Reserved, unusable and memory-mapped I/O memory are not counted in the total.\r\n"
     u".SH EXAMPLES\r\n"
     u"EXAMPLES:\r\n"
     u"  * To display the memory map:\r\n"
     u"    Shell> memmap\r\n"
     u".SH RETURNVALUES\r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The map was displayed.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was unknown or extra.\r\n"
     u"  SHELL_ACCESS_DENIED       The memory map could not be read.\r\n"},
};
