// comp: compares two files byte by byte and shows where they differ.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

// Each id has its text in kCompStrings below. The command prints them through
// gDebug1PackageHandle, together with the general STR_GEN messages, so a number must not be shared
// with another string of that package.
enum : EFI_STRING_ID {
  STR_COMP_DIFFERENCE_POINT = 551,
  STR_COMP_END_OF_FILE = 552,
  STR_COMP_FOOTER_FAIL = 553,
  STR_COMP_FOOTER_PASS = 554,
  STR_GET_HELP_COMP = 774,
};

// Succeeds only when no difference point was reported. Besides the values listed in the help text,
// it returns SHELL_OUT_OF_RESOURCES when its buffers cannot be allocated.
SHELL_STATUS EFIAPI CompCommand(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The format in the first text takes the UINT32 point number that Compare passes, so the two must
// change together. The defaults of 10 and 4 named in the help are set in CompareFiles and have to
// be kept in step by hand.
inline constexpr HiiBuild::StringEntry kCompStrings[] = {
    {STR_COMP_DIFFERENCE_POINT, u"Difference #% 2u:\r\n"},
    {STR_COMP_END_OF_FILE, u" <EOF>"},
    {STR_COMP_FOOTER_FAIL, u"[difference(s) encountered] \r\n"},
    {STR_COMP_FOOTER_PASS, u"[no differences encountered]\r\n"},
    {STR_GET_HELP_COMP,
     u".TH comp 0 \"compare two files\"\r\n"
     u".SH NAME\r\n"
     u"Compares the contents of two files on a byte-for-byte basis.\r\n"
     u".SH SYNOPSIS\r\n"
     u"COMP [-n <diff count>] [-s <diff size>] file1 file2\r\n"
     u".SH OPTIONS\r\n"
     u"  -n    - The number of difference points to show (a number or 'all'; 10 when not given).\r\n"
     u"  -s    - The number of bytes shown of each file per difference point (4 when not given).\r\n"
     u"  file1 - The first file.\r\n"
     u"  file2 - The second file.\r\n"
     u".SH DESCRIPTION\r\n"
     u"NOTES:\r\n"
     u"  1. Each difference point shows the offset and the differing bytes of both files.\r\n"
     u"  2. Files of different sizes always differ: the end of the shorter one shows as <EOF>.\r\n"
     u".SH EXAMPLES\r\n"
     u"EXAMPLES:\r\n"
     u"  * To compare two files, showing at most one difference:\r\n"
     u"    fs0:\\> comp -n 1 a.txt b.txt\r\n"
     u".SH RETURNVALUES\r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The files are the same.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was missing, extra or of a bad value.\r\n"
     u"  SHELL_NOT_FOUND           A file could not be found or opened.\r\n"
     u"  SHELL_NOT_EQUAL           The files differ.\r\n"},
};
