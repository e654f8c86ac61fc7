// Assertions shared by the string functions, with the texts they report.
#pragma once

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

#define ASSERT_STR_SIZE(String) ASSERT_TEXT(StrSize(String) != 0, "StrSize (" #String ") != 0")
#define ASSERT_ASCII_STR_SIZE(String) ASSERT_TEXT(AsciiStrSize(String) != 0, "AsciiStrSize (" #String ")")
