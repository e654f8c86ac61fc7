/*
 * Holds the English texts of the commands and packs them into string package bytes as a
 * compile-time constant. The table pairs each string identifier with its text, the packing step
 * turns the table into bytes, and the one exported function hands out their address. Code
 * elsewhere prints by identifier only, so a change of wording stays in this table.
 */
#include <Library/HiiPackageBuilder.h>

#include "Level2Commands.h"
#include "Level2HelpTexts.h"

namespace {

// Each text is a contract with the calls that print it: placeholders take the arguments in order,
// and nothing checks their types. %Ld reads 64 bits and %d 32, %r takes a status and %t a pointer
// to a time. %H, %E, %B and %V switch the colour and consume no argument; %N switches back to
// normal. STR_LS_LINE has no line end because the name printed after it completes the line.
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_LEVEL2_LANGUAGE_NAME, u"English"},
    {STR_GEN_PROBLEM, u"%H%s%N: Unknown flag - '%H%s%N'\r\n"},
    {STR_GEN_TOO_MANY, u"%H%s%N: Too many arguments.\r\n"},
    {STR_GEN_NO_VALUE, u"%H%s%N: Missing argument for flag - '%H%s%N'\r\n"},
    {STR_SET_DISP, u"%V%8s %N= %H%s%N\r\n"},
    {STR_SET_NF, u"%H%s%N: Environment Variable '%H%s%N' not defined.\r\n"},
    {STR_SET_ND, u"%H%s%N: Environment Variable '%H%s%N' could not be deleted.\r\n"},
    {STR_SET_ERROR_SET, u"%H%s%N: Unable to set %H%s%N\r\n"},
    {STR_GEN_TOO_FEW, u"%H%s%N: Too few arguments.\r\n"},
    {STR_GEN_PARAM_INV, u"%H%s%N: Invalid argument - '%H%s%N'\r\n"},
    {STR_GEN_NO_CWD, u"%H%s%N: Current directory not specified.\r\n"},
    {STR_GEN_NO_MAPPING, u"%H%s%N: No mapping found.\r\n"},
    {STR_GEN_FILE_NF, u"%H%s%N: File Not Found - '%H%s%N'\r\n"},
    {STR_GEN_DIR_NF, u"%H%s%N: Directory not found - '%H%s%N'\r\n"},
    {STR_GEN_NOT_DIR, u"%H%s%N: '%H%s%N' is not a directory.\r\n"},
    {STR_GEN_FILE_OPEN_FAIL, u"%H%s%N: Cannot open file - '%H%s%N'\r\n"},
    {STR_GEN_FILE_AD, u"%H%s%N: File access error - '%H%s%N'\r\n"},
    {STR_GEN_OUT_MEM, u"%H%s%N: Memory allocation was not successful.\r\n"},
    {STR_GEN_FLAG_CONFLICT, u"%H%s%N: Flags conflict with - '%H%s%N' and '%H%s%N'\r\n"},
    {STR_GEN_BAD_VALUE, u"%H%s%N: Bad value - '%H%s%N' for flag - '%H%s%N'\r\n"},
    {STR_GEN_UEFI_FUNC_WARN, u"%H%s%N: UEFI function '%H%s%N' returned: %r\r\n"},
    {STR_GEN_SFO_HEADER, u"ShellCommand,\"%s\"\r\n"},
    {STR_GEN_ACCESS_DENIED, u"%H%s%N: Access denied.\r\n"},
    {STR_GEN_STATUS, u"%H%s%N: Status: %r\r\n"},
    {STR_GEN_PARAM_CONFLICT, u"%H%s%N: Parameters conflict.\r\n"},
    {STR_LS_BAD_ATTRIBUTES, u"%H%s%N: Invalid argument - '%H-a%s%N'\r\n"},
    {STR_LS_DIRECTORY_OF, u"Directory of: %H%s%N\r\n"},
    {STR_LS_LINE, u"%t %5s %1c % ,L11d  "},
    {STR_LS_LINE_DIR, u"%B%s%N\r\n"},
    {STR_LS_LINE_EXE, u"%V%s%N\r\n"},
    {STR_LS_LINE_FILE, u"%s\r\n"},
    {STR_LS_TOTALS, u"% ,L11d File(s) % ,L11d bytes\r\n% ,L11d Dir(s)\r\n"},
    {STR_LS_SFO_VOLUME, u"VolumeInfo,\"%s\",\"%Ld\",\"%5s\",\"%Ld\",\"%Ld\"\r\n"},
    {STR_LS_SFO_FILE, u"FileInfo,\"%s\",\"%Ld\",\"%Ld\",\"%s%s%s%s%s\",\"%02d:%02d:%02d\",\"%02d.%02d.%04d\","
                      u"\"%02d:%02d:%02d\",\"%02d.%02d.%04d\",\"%02d:%02d:%02d\",\"%02d.%02d.%04d\"\r\n"},
    {STR_CD_PRINT, u"%s\r\n"},
    {STR_MKDIR_ALREADY, u"Directory '%B%s%N' already exists.\r\n"},
    {STR_MKDIR_CREATE_FAIL, u"Directory '%B%s%N' unable to create.\r\n"},
    {STR_VOL_VOLUME, u"Volume %s (%s)\r\n%Ld bytes total disk space\r\n%Ld bytes available on disk\r\n"
                     u"%d bytes in each allocation unit\r\n"},
    {STR_MAP_NOT_FOUND, u"%H%s%N: Cannot find mapped device - '%H%s%N'\r\n"},
    {STR_MAP_NO_TARGET, u"%H%s%N: No mappable target found - '%H%s%N'\r\n"},
    {STR_MAP_HEADER, u"%EMapping table%N\r\n"},
    {STR_MAP_ENTRY, u"%E%10s%N %HAlias(s):%N%s\r\n          %s\r\n"},
    {STR_MAP_ENTRY_VERBOSE, u"         Media Type:  %s\r\n         Removable:   %s\r\n         Current Dir: %s\r\n"},
    {STR_MAP_SFO_ENTRY, u"Mappings,\"%s\",\"%s\",\"%s\"\r\n"},
    {STR_MAP_MEDIA_FLOPPY, u"Floppy"},
    {STR_MAP_MEDIA_UNKNOWN, u"Unknown"},
    {STR_MAP_MEDIA_HARDDISK, u"HardDisk"},
    {STR_MAP_MEDIA_CDROM, u"CD-Rom"},
    {STR_MAP_REMOVABLE_YES, u"Yes"},
    {STR_MAP_REMOVABLE_NO, u"No"},
    {STR_GET_HELP_CD, kHelpCd},
    {STR_GET_HELP_MAP, kHelpMap},
    {STR_GET_HELP_MKDIR, kHelpMkdir},
    {STR_GET_HELP_SET, kHelpSet},
    {STR_GET_HELP_LS, kHelpLs},
    {STR_GET_HELP_VOL, kHelpVol},
};
// The language's own name is given as an identifier, so it must also have an entry in the table.
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LEVEL2_LANGUAGE_NAME, kEnglish};
// Being constexpr, the bytes need no start-up code, and an error in building them stops the
// compilation.
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

// The bytes have static storage: the pointer stays valid as long as the image is loaded, and
// callers must not free it.
CONST UINT8 *Level2StringPackages() { return kStrings.Bytes; }
