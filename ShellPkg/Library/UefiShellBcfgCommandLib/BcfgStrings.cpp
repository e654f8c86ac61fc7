/*
 * Holds the English text of bcfg's messages and help and turns it into HII string packages while
 * compiling. BcfgStringPackages hands out the bytes, which BcfgInstallCommand passes on to be
 * published; messages are then looked up by string ID.
 */
#include <Library/HiiPackageBuilder.h>

#include "BcfgCommand.h"
#include "BcfgHelpText.h"

namespace {

// The order and type of the format items are a contract with the calls that print them.
// STR_GEN_PROBLEM gets the command name and then the flag, while a call such as
// BcfgPrint(STR_BCFG_WRITE_FAIL, Name) passes the second %s alone. The %d of STR_BCFG_NUMB_RANGE
// is why its callers cast to INT32. The %-11s of STR_BCFG_LOAD_OPTIONS has room for a name like
// Driver0010, which is 10 characters.
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_BCFG_LANGUAGE_NAME, u"English"},
    {STR_GEN_PROBLEM, u"%H%s%N: Unknown flag - '%H%s%N'\r\n"},
    {STR_GEN_NO_VALUE, u"%H%s%N: Missing argument for flag - '%H%s%N'\r\n"},
    {STR_GEN_TOO_FEW, u"%H%s%N: Too few arguments.\r\n"},
    {STR_GEN_TOO_MANY, u"%H%s%N: Too many arguments\r\n"},
    {STR_GEN_PARAM_INV, u"%H%s%N: Invalid argument - '%H%s%N'\r\n"},
    {STR_BCFG_NEED_TARGET, u"%H%s%N: Driver or Boot must be selected.\r\n"},
    {STR_BCFG_NUMB_RANGE, u"%H%s%N: Numbers must be under %d.\r\n"},
    {STR_BCFG_NONE, u"No options found.\r\n"},
    {STR_BCFG_READ_FAIL, u"%H%s%N: Unable to read from '%H%s%N'\r\n"},
    {STR_BCFG_VAR_CORRUPT, u"%H%s%N: Variable '%H%s%N' corrupt.\r\n"},
    {STR_BCFG_LOAD_OPTIONS,
     u"Option: %B%02x%N. Variable: %B%-11s%N\r\n"
     u"  Desc    - %s\r\n"
     u"  DevPath - %s\r\n"
     u"  Optional- %c\r\n"},
    {STR_BCFG_HANDLE_NO_PATH, u"%H%s%N: The handle [%H%02x%N] does not have DevicePath.\r\n"},
    {STR_GEN_FILE_OPEN, u"%H%s%N: Cannot open file - '%H%s%N'\r\n"},
    {STR_BCFG_FILE_MULTIPLE, u"%H%s%N: The file '%H%s%N' matches multiple files.\r\n"},
    {STR_BCFG_FILE_NOT_OPENED, u"%H%s%N: The file '%H%s%N' did not open.\r\n"},
    {STR_BCFG_FILE_NO_PATH, u"%H%s%N: The file '%H%s%N' could not convert to DevPath.\r\n"},
    {STR_BCFG_TARGET, u"Target = %04x.\r\n"},
    {STR_BCFG_NO_FREE_TARGET, u"%H%s%N: Could not find unused target index.\r\n"},
    {STR_BCFG_SET_FAIL, u"%H%s%N: Unable to set %H%s%N\r\n"},
    {STR_BCFG_WRITE_FAIL, u"%H%s%N: Unable to write to '%H%s%N'\r\n"},
    {STR_BCFG_MEM_ALLOC, u"%H%s%N: Memory allocation was not successful.\r\n"},
    {STR_BCFG_MEM_NONE, u"%H%s%N: Memory is not available.\r\n"},
    {STR_GEN_FILE_NF, u"%H%s%N: File not found - '%H%s%N'\r\n"},
    {STR_BCFG_BOOT_ONLY, u"%H%s%N: Boot must be selected for hot key options.\r\n"},
    {STR_BCFG_KEY_FULL,
     u"%H%s%N: Cannot create Key#### variable: All the numbers from 0x0000 - 0xFFFF have been "
     u"used.\r\n"},
    {STR_GET_HELP_BCFG, kHelpBcfg},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_BCFG_LANGUAGE_NAME, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

// The bytes are part of the image, so the pointer stays valid while it is loaded and must not be
// freed.
CONST UINT8 *BcfgStringPackages() {
  return kStrings.Bytes;
}
