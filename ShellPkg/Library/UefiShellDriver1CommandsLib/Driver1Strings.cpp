/*
 * Holds the English messages of the driver commands and turns them into HII string packages while
 * compiling. The table pairs string ids with texts, most of them print formats; StringPackages
 * builds a constant from the table, and Driver1StringPackages hands out its bytes. The commands
 * name a message by its id together with gShellDriver1HiiHandle, so the wording lives here while
 * the arguments come from the caller. Changing a format therefore means looking at the calls that
 * print it as well.
 */
#include <Library/HiiPackageBuilder.h>

#include "Driver1Commands.h"
#include "Driver1HelpTexts.h"

namespace {

// Nothing here checks a format against its arguments, so the order and kind of the specifiers are
// a contract with the print calls: STR_DRVCFG_CHILD_LANG takes three handle numbers and then a
// CHAR8 text for %a. %H, %E and %B change the colour and %N returns to normal; %r prints a status
// and %g a GUID. Some entries have no line break because another follows on the same line:
// STR_DRVCFG_CTRL_LANG, STR_DRVCFG_SET_OK and STR_DRVCFG_NONE in turn end as "Driver Configuration
// - Options set.  Action Required is None".
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_DRIVER1_LANGUAGE_NAME, u"English"},
    {STR_GEN_PROBLEM, u"%H%s%N: Unknown flag - '%H%s%N'\r\n"},
    {STR_GEN_TOO_MANY, u"%H%s%N: Too many arguments\r\n"},
    {STR_GEN_TOO_FEW, u"%H%s%N: Too few arguments\r\n"},
    {STR_GEN_NO_VALUE, u"%H%s%N: Missing argument for flag - '%H%s%N'\r\n"},
    {STR_GEN_INV_HANDLE, u"%H%s%N: Handle - '%H%s%N' not found\r\n"},
    {STR_GEN_HANDLE_NOT, u"%H%s%N: Handle [%H%02x%N] is not a valid %s\r\n"},
    {STR_HANDLE_RESULT, u"%H%s%N - Handle [%H%02x%N] Result %r.\r\n"},
    {STR_DH_HEADER, u"Handle dump\r\n"},
    {STR_DH_OUTPUT_ALL_HEADER, u"Handle dump by protocol '%s'\r\n"},
    {STR_DH_OUTPUT_GUID_HEADER, u"Handle dump by protocol '%g'\r\n"},
    {STR_DH_OUTPUT, u"%H%02x%N: %s\r\n"},
    {STR_DH_OUTPUT_SINGLE, u"%H%02x%N: %x\r\n%s"},
    {STR_DH_OUTPUT_SFO, u"%s, %s, %s, %H%02x%N, %s, %s\r\n"},
    {STR_DH_OUTPUT_DECODE, u"%s: %g\r\n"},
    {STR_DH_NO_GUID_FOUND, u"Protocol GUID '%g' could not be identified.\r\n"},
    {STR_DH_NO_NAME_FOUND, u"Protocol Name '%s' could not be identified.\r\n"},
    {STR_UNLOAD_CONF, u"%HUnload%N - Handle [%H%02x%N].  [y/n]?\r\n"},
    {STR_CONNECT_NONE, u"%HConnect%N No drivers could be connected.\r\n"},
    {STR_DISCONNECT_RESULT, u"%H%s%N - (%H%02x%N,%H%02x%N,%H%02x%N) Result %r.\r\n"},
    {STR_DH_CONTROLLER_NAME, u"   Controller Name    : %H%s%N\r\n"},
    {STR_DH_CONTROLLER_TYPE,
     u"   Device Path        : %H%s%N\r\n"
     u"   Controller Type    : %H%s%N\r\n"
     u"   Configuration      : %H%s%N\r\n"
     u"   Diagnostics        : %H%s%N\r\n"},
    {STR_DH_MANAGED_BY, u"   Managed by         : %H%s%N\r\n"},
    {STR_DH_MANAGED_DRIVER, u"     Drv[%H%02x%N]          : %H%s%N\r\n"},
    {STR_DH_PARENTS, u"   Parent Controllers : %H%s%N\r\n"},
    {STR_DH_PARENT, u"     Parent[%H%02x%N]       : %H%s%N\r\n"},
    {STR_DH_CHILDREN, u"   Child Controllers  : %H%s%N\r\n"},
    {STR_DH_CHILD, u"     Child[%H%02x%N]        : %H%s%N\r\n"},
    {STR_DH_DRIVER_NAME, u"   Driver Name [%H%02x%N]   : %H%s%N\r\n"},
    {STR_DH_DRIVER_IMAGE, u"   Driver Image Name  : %H%s%N\r\n"},
    {STR_DH_DRIVER_TYPE,
     u"   Driver Version     : %H%08x%N\r\n"
     u"   Driver Type        : %H%s%N\r\n"
     u"   Configuration      : %H%s%N\r\n"
     u"   Diagnostics        : %H%s%N\r\n"},
    {STR_DH_MANAGING, u"   Managing           : %H%s%N\r\n"},
    {STR_DH_MANAGED_CONTROLLER, u"     Ctrl[%H%02x%N]         : %H%s%N\r\n"},
    {STR_DH_MANAGED_CHILD, u"       Child[%H%02x%N]      : %H%s%N\r\n"},
    {STR_OPENINFO_HEADER, u"Handle %H%02x%N (%H%0p%N)\r\n"},
    {STR_OPENINFO_LINE, u"  Drv[%H%02x%N] Ctrl[  ] Cnt(%H%02x%N) %H%s Image%N(%s)\r\n"},
    {STR_OPENINFO_CONTROLLER_LINE, u"  Drv[%H%02x%N] Ctrl[%H%02x%N] Cnt(%H%02x%N) %H%s Image%N(%s)\r\n"},
    {STR_GEN_SFO_HEADER, u"ShellCommand,\"%s\"\r\n"},
    {STR_DRIVERS_HEADER,
     u"%N%H            T   D%N\r\n"
     u"%HD           Y C I%N\r\n"
     u"%HR           P F A%N\r\n"
     u"%HV  VERSION  E G G #D #C DRIVER NAME                         IMAGE NAME%N\r\n"
     u"== ======== = = = == == =================================== ==========\r\n"},
    {STR_DRIVERS_LINE, u"%H%2x%N %08x %1c %1c %1c %2s %2s %-35s %s\r\n"},
    {STR_DRIVERS_SFO_LINE, u"DriversInfo,\"%x\",\"%x\",\"%c\",\"%c\",\"%c\",\"%d\",\"%d\",\"%s\",\"%s\"\r\n"},
    {STR_DEVICES_HEADER,
     u"%N     T   D\r\n"
     u"     Y C I\r\n"
     u"     P F A\r\n"
     u"CTRL E G G #P #D #C  Device Name\r\n"
     u"==== = = = == == === =========================================================\r\n"},
    {STR_DEVICES_LINE, u"%H%4x%N %1c %1c %1c %2d %2d %3d %s\r\n"},
    {STR_DEVICES_SFO_LINE, u"DevicesInfo,\"%x\",\"%c\",\"%c\",\"%c\",\"%d\",\"%d\",\"%d\",\"%s\"\r\n"},
    {STR_DEVTREE_LINE, u"Ctrl[%H%02x%N] %s\r\n"},
    {STR_DRVDIAG_HEADER, u"%EAvailable Diagnostics%N.\r\n"},
    {STR_DRVDIAG_DRIVER, u"Driver [%H%02x%N]: "},
    {STR_DRVDIAG_COMBINATION, u"  Drv[%H%02x%N] Ctrl[%H%02x%N] Child[%H%02x%N]\r\n"},
    {STR_DRVDIAG_NO_CONTROLLERS, u"No controller handles found.\r\n"},
    {STR_GEN_PROTOCOL_NF, u"%H%s%N: The protocol '%H%s%N' is required and not found (%g)\r\n"},
    {STR_GEN_FILE_NF, u"%H%s%N: File not found - '%H%s%N'\r\n"},
    {STR_GEN_FILE_EXIST, u"%H%s%N: File already exists - '%H%s%N'\r\n"},
    {STR_GEN_FILE_OPEN_FAIL, u"%H%s%N: Cannot open file - '%H%s%N'\r\n"},
    {STR_FILE_READ_FAIL, u"%H%s%N: Read file error - '%H%s%N'\r\n"},
    {STR_FILE_WRITE_FAIL, u"%H%s%N: Write file error - '%H%s%N'\r\n"},
    {STR_GEN_PARAM_INV, u"%H%s%N: Bad value - '%H%s%N' for flag - '%H%s%N'\r\n"},
    {STR_GEN_PARAM_CONFLICT, u"%H%s%N: Flags conflict with - '%H%s%N' and '%H%s%N'\r\n"},
    {STR_GEN_UEFI_FUNC_ERROR, u"%H%s%N: UEFI function '%H%s%N' returned: %r\r\n"},
    {STR_DRVCFG_LINE_HII, u"Handle[%H%02x%N]                        HII Config Access\r\n"},
    {STR_DRVCFG_NONE_FOUND, u"%HDrvCfg%N No configurable devices were found.\r\n"},
    {STR_DRVCFG_NOT_SUPPORTED, u"Handle [%H%02x%N] does not support configuration.\r\n"},
    {STR_DRVCFG_IN_FILE_NF, u"DevicePath '%B%s%N' from file not found in HII DB. Skipped.\r\n"},
    {STR_DRVCFG_DONE_HII, u"Handle[%H%02x%N] successfully updated from file.\r\n"},
    {STR_DRVCFG_COMP, u"%HDrvCfg%N - operation complete.\r\n"},
    {STR_DRVCFG_FORCE_D, u"Force Default Configuration to DefaultType %08x\r\n"},
    {STR_DRVCFG_VALIDATE, u"Validate Configuration Options\r\n"},
    {STR_DRVCFG_SET, u"Set Configuration Options\r\n"},
    {STR_DRVCFG_ALL_LANG, u"Driver[%H%02x%N]  Ctrl[--]  Lang[%H%a%N]    Driver Configuration"},
    {STR_DRVCFG_CTRL_LANG, u"Driver[%H%02x%N]  Ctrl[%H%02x%N]  Lang[%H%a%N]    Driver Configuration"},
    {STR_DRVCFG_CHILD_LANG, u"Driver[%H%02x%N]  Ctrl[%H%02x%N]  Child[%H%02x%N]  Lang[%H%a%N]    Driver Configuration"},
    {STR_DRVCFG_NOT_SET, u" - Options not set. Status = %r\r\n"},
    {STR_DRVCFG_SET_OK, u" - Options set.  Action Required is "},
    {STR_DRVCFG_FORCE_FAILED, u" - Force of defaults failed.  Status = %r\r\n"},
    {STR_DRVCFG_DEF_FORCED, u" - Defaults forced.  Action Required is "},
    {STR_DRVCFG_OPTIONS_NOT_VALID, u" - Options not valid. Status = %r\r\n"},
    {STR_DRVCFG_OPTIONS_VALID, u" - Options valid\r\n"},
    {STR_DRVCFG_NONE, u"None\r\n"},
    {STR_DRVCFG_STOP, u"Stop Controller\r\n"},
    {STR_DRVCFG_RESTART_S, u"Restart %s\r\n"},
    {STR_DRVCFG_ENTER_S, u"\r\nPress [ENTER] to %s"},
    {STR_DRVCFG_CTRL_S, u"Controller %s\r\n"},
    {STR_GET_HELP_DRVCFG, kHelpDrvCfg},
    {STR_GET_HELP_DRIVERS, kHelpDrivers},
    {STR_GET_HELP_DISCONNECT, kHelpDisconnect},
    {STR_GET_HELP_DH, kHelpDh},
    {STR_GET_HELP_DEVTREE, kHelpDevTree},
    {STR_GET_HELP_DEVICES, kHelpDevices},
    {STR_GET_HELP_CONNECT, kHelpConnect},
    {STR_GET_HELP_OPENINFO, kHelpOpenInfo},
    {STR_GET_HELP_DRVDIAG, kHelpDrvDiag},
    {STR_GET_HELP_RECONNECT, kHelpReconnect},
    {STR_GET_HELP_UNLOAD, kHelpUnload},
};
// Ties the entries to their language tag and to the id of the string that names the language,
// which is the "English" entry at the head of the table. The tag has the RFC 4646 form that HII
// uses for its string packages, not the three-letter form that the older driver protocols use.
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_DRIVER1_LANGUAGE_NAME, kEnglish};
// The table goes in as a template argument, so its contents must be known while compiling, and a
// text worked out at run time cannot be added to it. The result is a constant of this image, which
// means that no memory has to be allocated for the packages and no step has to run before they can
// be used.
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

// The pointer leads into constant data of this image: it stays valid as long as the image is
// loaded, and the caller must neither change nor free it.
CONST UINT8 *Driver1StringPackages() {
  return kStrings.Bytes;
}
