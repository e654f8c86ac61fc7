// eficompress and efidecompress: a whole file through the encoder, or back through the firmware's
// decompress protocol.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

// Each ID must match an entry in one of the tables below, where its text is found. The fixed
// underlying type gives the constants the width of an EFI_STRING_ID.
enum : EFI_STRING_ID {
  // Its text takes two arguments, the file name and then the status; a call has to pass them in
  // that order.
  STR_EFI_DECOMPRESS_FILE_OPEN_FAIL = 540,
  STR_EFI_COMPRESS_FAIL = 568,
  STR_EFI_DECOMPRESS_FAIL = 569,
  // Its text takes a name and no status, which is why Expand and Decompress can follow it with
  // STR_EFI_DECOMPRESS_FAIL to print the reason.
  STR_EFI_DECOMPRESS_NOT_COMPRESSED = 570,
  STR_GET_HELP_EFICOMPRESS = 778,
  STR_GET_HELP_EFIDECOMPRESS = 779,
};

SHELL_STATUS EFIAPI EfiCompressCommand(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI EfiDecompressCommand(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Being inline, the table is a single object however many source files include this header. In the
// texts %r prints an EFI_STATUS and %s a string, so changing a placeholder means changing the
// arguments of the calls that print it.
inline constexpr HiiBuild::StringEntry kEfiCompressStrings[] = {
    {STR_EFI_COMPRESS_FAIL, u"Unable to compress: %r.\r\n"},
    {STR_GET_HELP_EFICOMPRESS,
     u".TH eficompress 0 \"compress a file\"\r\n"
     u".SH NAME\r\n"
     u"Compresses a file in the UEFI compression format.\r\n"
     u".SH SYNOPSIS\r\n"
     u"EFICOMPRESS infile outfile\r\n"
     u".SH OPTIONS\r\n"
     u"  infile  - The file to compress; looked up in the current directory and along the path.\r\n"
     u"  outfile - The file to write the compressed data to.\r\n"
     u".SH DESCRIPTION\r\n"
     u"NOTES:\r\n"
     u"  1. efidecompress restores the original file.\r\n"
     u".SH EXAMPLES\r\n"
     u"EXAMPLES:\r\n"
     u"  * To compress a driver image:\r\n"
     u"    fs0:\\> eficompress driver.efi driver.cmp\r\n"
     u".SH RETURNVALUES\r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The file was compressed.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was missing, extra or a directory.\r\n"
     u"  SHELL_NOT_FOUND           A file could not be found or opened.\r\n"
     u"  SHELL_OUT_OF_RESOURCES    There was not enough memory.\r\n"
     u"  SHELL_DEVICE_ERROR        The file could not be compressed or written.\r\n"},
};

// %B and %H switch the text colour and %N switches it back, and none of them takes an argument.
// The help text repeats rules kept in code, such as the 4 GiB limit that Decompress checks and the
// SHELL_NOT_FOUND that Expand gives for an expanded size of 0, so the two have to change together.
inline constexpr HiiBuild::StringEntry kEfiDecompressStrings[] = {
    {STR_EFI_DECOMPRESS_FILE_OPEN_FAIL, u"Unable to open file on '%B%s%N' with: %r.\r\n"},
    {STR_EFI_DECOMPRESS_FAIL, u"Unable to decompress: %r.\r\n"},
    {STR_EFI_DECOMPRESS_NOT_COMPRESSED,
     u"The file does not appear to be a compressed file.  Cannot continue. \"%H%s%N\"\r\n"},
    {STR_GET_HELP_EFIDECOMPRESS,
     u".TH efidecompress 0 \"decompress a file\"\r\n"
     u".SH NAME\r\n"
     u"Decompresses a file compressed in the UEFI compression format.\r\n"
     u".SH SYNOPSIS\r\n"
     u"EFIDECOMPRESS infile outfile\r\n"
     u".SH OPTIONS\r\n"
     u"  infile  - The compressed file; looked up in the current directory and along the path.\r\n"
     u"  outfile - The file to write the original data to.\r\n"
     u".SH DESCRIPTION\r\n"
     u"NOTES:\r\n"
     u"  1. The firmware's decompress protocol expands the data.\r\n"
     u"  2. Files of 4 GiB or more are not supported.\r\n"
     u".SH EXAMPLES\r\n"
     u"EXAMPLES:\r\n"
     u"  * To restore a compressed driver image:\r\n"
     u"    fs0:\\> efidecompress driver.cmp driver.efi\r\n"
     u".SH RETURNVALUES\r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The file was decompressed.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was missing, extra or a directory.\r\n"
     u"  SHELL_NOT_FOUND           A file could not be found or opened, or it holds no data.\r\n"
     u"  SHELL_OUT_OF_RESOURCES    There was not enough memory.\r\n"
     u"  SHELL_DEVICE_ERROR        The file is not compressed or could not be written.\r\n"},
};
