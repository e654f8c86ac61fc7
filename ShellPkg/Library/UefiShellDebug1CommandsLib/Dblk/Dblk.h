// dblk: hex-dumps blocks of the block device behind a mapping.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

// The ids share one number space with the other commands' strings, and MergeStrings stops the
// build when two entries use the same one.
enum : EFI_STRING_ID {
  STR_DBLK_NO_BLOCK_IO = 620,
  STR_GET_HELP_DBLK = 788,
};

SHELL_STATUS EFIAPI DblkMain(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The first text takes the command name, the mapping and the protocol name, in the order RunDblk
// passes them. The help repeats values that the code holds separately: the defaults of 0 and 1
// come from RunDblk and the limit of 0x10 from kMostBlocks, so a change there needs one here.
inline constexpr HiiBuild::StringEntry kDblkStrings[] = {
    {STR_DBLK_NO_BLOCK_IO, u"%H%s%N: Mapped device '%B%s%N' does not have protocol %B%s%N\r\n"},
    {STR_GET_HELP_DBLK,
     u".TH dblk 0 \"display blocks of a block device\"\r\n"
     u".SH NAME\r\n"
     u"Displays one or more blocks from a block device.\r\n"
     u".SH SYNOPSIS\r\n"
     u"DBLK device [lba] [blocks] [-b]\r\n"
     u".SH OPTIONS\r\n"
     u"  -b     - Displays one screen at a time.\r\n"
     u"  device - The mapping name of a block device (as blk0 or fs0).\r\n"
     u"  lba    - The first block, in hexadecimal (0 when not given).\r\n"
     u"  blocks - The number of blocks, in hexadecimal (1 when not given, at most 0x10).\r\n"
     u".SH DESCRIPTION\r\n"
     u"NOTES:\r\n"
     u"  1. The blocks are shown as a hex dump.\r\n"
     u".SH EXAMPLES\r\n"
     u"EXAMPLES:\r\n"
     u"  * To display the first block of blk0:\r\n"
     u"    Shell> dblk blk0\r\n"
     u"  * To display 0x10 blocks from block 0x20:\r\n"
     u"    Shell> dblk blk0 20 10\r\n"
     u".SH RETURNVALUES\r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The blocks were displayed.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was bad, or the device has no block I/O.\r\n"
     u"  SHELL_DEVICE_ERROR        The blocks could not be read.\r\n"},
};
