// BmmData, the record of the boot maintenance pages, and the ids of their forms, questions and strings.
#pragma once

#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

// The number of entries in each per-option and per-device array of the record. Changing it moves
// the offsets asserted below.
inline constexpr UINTN MAX_MENU_NUMBER = 100;
// Lies above any 16-bit value and any menu index, which is why BootNext takes 32 bits.
inline constexpr UINT32 NO_BOOT_NEXT = 0x10000;
// Both lengths are in CHAR16 units, so the arrays take 200 and 254 bytes.
inline constexpr UINTN MAX_DESCRIPTION_LENGTH = 100, MAX_OPTIONAL_DATA_LENGTH = 127;

#pragma pack(push, 1)
// The browser and the configuration strings address this record by byte offset, so it is packed
// and its unused parts are spelled out to hold every field in place. A field may change its
// meaning but not its position or width without the questions and offsets that refer to it.
struct BMM_FAKE_NV_DATA {
  UINT16 BootTimeOut;
  UINT16 Unused0;
  UINT32 BootNext;  // index in the boot option menu, or NO_BOOT_NEXT
  // Fills bytes 8 to 525, so that ConsoleCheck starts at 526.
  UINT8 Unused1[526 - 8];
  UINT8 ConsoleCheck[3][MAX_MENU_NUMBER];  // input, output, standard error: console devices, then terminals
  // ConsoleCheck ends at 826; two more bytes put the 32-bit arrays on a multiple of four, 828.
  UINT8 Unused2[2];
  UINT32 BootOptionOrder[MAX_MENU_NUMBER];  // option number + 1, 0 ends the list
  UINT32 DriverOptionOrder[MAX_MENU_NUMBER];
  // The deletion arrays are what RouteConfig compares and commits; the mark arrays after them
  // belong to none of its groups.
  UINT8 BootOptionDel[MAX_MENU_NUMBER];
  UINT8 DriverOptionDel[MAX_MENU_NUMBER];
  UINT8 BootOptionDelMark[MAX_MENU_NUMBER];
  UINT8 DriverOptionDelMark[MAX_MENU_NUMBER];
  // Per terminal, indexes into the attribute tables: baud rate, data bits, stop bits, parity, terminal type,
  // flow control.
  UINT8 ComAttribute[6][MAX_MENU_NUMBER];
  // ComAttribute ends at 2028 + 600 = 2628, and this gap leads up to ConsoleOutMode at 2660.
  UINT8 Unused3[2660 - 2628];
  UINT16 ConsoleOutMode;
  // What the description pages give an option added from a file.
  CHAR16 BootDescriptionData[MAX_DESCRIPTION_LENGTH];
  // Must follow the description directly: a new option is compared as one range of 200 + 254 = 454
  // bytes, starting at the description.
  CHAR16 BootOptionalData[MAX_OPTIONAL_DATA_LENGTH];
  CHAR16 DriverDescriptionData[MAX_DESCRIPTION_LENGTH];
  CHAR16 DriverOptionalData[MAX_OPTIONAL_DATA_LENGTH];
  // Set by the callback when the description or the optional data is answered.
  UINT8 BootOptionChanged;  // the boot page's fields were edited
  UINT8 DriverOptionChanged;
  UINT8 Unused4;
  UINT8 ForceReconnect;  // a new driver option reconnects its controllers
  UINT8 Unused5[2];
};
#pragma pack(pop)
// The size is also the width of a request for the whole record.
static_assert(sizeof(BMM_FAKE_NV_DATA) == 3576);
// Several question ids are the field's offset plus 0x1200 and have to move with it: ConsoleCheck
// at 526 gives 0x140E, BootOptionOrder at 828 gives 0x153C, and ConsoleOutMode at 2660 gives
// 0x1C64.
static_assert(__builtin_offsetof(BMM_FAKE_NV_DATA, ConsoleCheck) == 526 &&
              __builtin_offsetof(BMM_FAKE_NV_DATA, BootOptionOrder) == 828 &&
              __builtin_offsetof(BMM_FAKE_NV_DATA, DriverOptionDel) == 1728 &&
              __builtin_offsetof(BMM_FAKE_NV_DATA, ComAttribute) == 2028 &&
              __builtin_offsetof(BMM_FAKE_NV_DATA, ConsoleOutMode) == 2660 &&
              __builtin_offsetof(BMM_FAKE_NV_DATA, BootOptionalData) == 2862 &&
              __builtin_offsetof(BMM_FAKE_NV_DATA, DriverDescriptionData) == 3116 &&
              __builtin_offsetof(BMM_FAKE_NV_DATA, BootOptionChanged) == 3570 &&
              __builtin_offsetof(BMM_FAKE_NV_DATA, ForceReconnect) == 3573);

// The ids run from 1 to 54 without a gap, so a name put in the middle renumbers all that follow
// and the string tables have to follow suit.
enum : EFI_STRING_ID {
  STR_BMM_LANGUAGE = 1,
  STR_BMM_TITLE,
  STR_BMM_HELP,
  STR_TIME_OUT,
  STR_TIME_OUT_HELP,
  STR_BOOT_NEXT,
  STR_BOOT_NEXT_HELP,
  STR_NONE,
  STR_DELETE_BOOT,
  STR_DELETE_BOOT_HELP,
  STR_CHANGE_ORDER,
  STR_CHANGE_ORDER_HELP,
  STR_BMM_EMPTY,
  STR_ADD_BOOT,
  STR_ADD_BOOT_HELP,
  STR_ADD_DRIVER,
  STR_ADD_DRIVER_HELP,
  STR_DELETE_DRIVER,
  STR_DELETE_DRIVER_HELP,
  STR_CHANGE_DRIVER_ORDER,
  STR_CHANGE_DRIVER_ORDER_HELP,
  STR_CON_IN,
  STR_CON_OUT,
  STR_CON_ERR,
  STR_CON_HELP,
  STR_COM_SETUP,
  STR_COM_SETUP_HELP,
  STR_COM_BAUD,
  STR_COM_DATA,
  STR_COM_STOP,
  STR_COM_PARITY,
  STR_COM_TYPE,
  STR_COM_FLOW,
  STR_CON_MODE,
  STR_CON_MODE_HELP,
  STR_SET_CON_MODE,
  STR_BOOT_DESCRIPTION_PAGE,
  STR_DRIVER_DESCRIPTION_PAGE,
  STR_LOAD_OPTION_DESC,
  STR_OPTIONAL_DATA,
  STR_FORCE_RECONNECT,
  STR_SAVE_AND_EXIT,
  STR_NO_SAVE_AND_EXIT,
  STR_BOOT_FROM_FILE,
  STR_BOOT_FROM_FILE_HELP,
  STR_BOOT_OPTIONS,
  STR_BOOT_OPTIONS_HELP,
  STR_DRIVER_OPTIONS,
  STR_DRIVER_OPTIONS_HELP,
  STR_CONSOLE_OPTIONS,
  STR_CONSOLE_OPTIONS_HELP,
  STR_ADD_DRIVER_FILE,
  STR_BACK_TO_MAIN,
  STR_BMM_MISSING_STRING
};

// Questions that keep their value in the record name this store together with a byte offset into
// BMM_FAKE_NV_DATA.
inline constexpr EFI_VARSTORE_ID VARSTORE_ID_BOOT_MAINT = 0x1000;
// A form id does up to three jobs: it names the form, it is the question id of the reference
// leading there, and for a page made by BuildPage it is the label its region starts at.
// FORM_BOOT_DESCRIPTION_ID and FORM_DRIVER_DESCRIPTION_ID equal QUESTION_ADD_BOOT and
// QUESTION_ADD_DRIVER for the same reason.
inline constexpr EFI_FORM_ID FORM_MAIN_ID = 0x1001, FORM_BOOT_SETUP_ID = 0x1014, FORM_DRIVER_SETUP_ID = 0x1015,
                             FORM_DRIVER_ADD_ID = 0x1005, FORM_CON_MAIN_ID = 0x1008, FORM_BOOT_DEL_ID = 0x1003,
                             FORM_BOOT_CHG_ID = 0x1004, FORM_DRV_DEL_ID = 0x1006, FORM_DRV_CHG_ID = 0x1007,
                             FORM_CON_IN_ID = 0x1009, FORM_CON_OUT_ID = 0x100A, FORM_CON_ERR_ID = 0x100B,
                             FORM_CON_COM_ID = 0x1017, FORM_CON_COM_SETUP_ID = 0x1018, FORM_CON_MODE_ID = 0x1021,
                             FORM_BOOT_DESCRIPTION_ID = 0x1002, FORM_DRIVER_DESCRIPTION_ID = 0x100E;
// LABEL_END closes the region of the pages made by BuildPage. The main form is the exception, with
// a start and an end label of its own instead of its form id.
inline constexpr UINT16 LABEL_END = 0xFFFF, LABEL_MAIN_START = 0xFFFC, LABEL_MAIN_END = 0xFFFD;
// The references of the static forms carry the id of the form they lead to; those back to the main form have
// small ids of their own.
inline constexpr EFI_QUESTION_ID QUESTION_BOOT_SETUP_BACK = 1, QUESTION_DRIVER_SETUP_BACK = 2,
                                 QUESTION_DRIVER_ADD_BACK = 3, QUESTION_CON_MAIN_BACK = 5, QUESTION_MAIN_OPEN = 0x1117,
                                 QUESTION_TIME_OUT = 0x1012, QUESTION_BOOT_NEXT = 0x1204, QUESTION_ADD_BOOT = 0x1002,
                                 QUESTION_ADD_DRIVER = 0x100E, QUESTION_BOOT_ORDER = 0x153C,
                                 QUESTION_DRIVER_ORDER = 0x16CC, QUESTION_DELETE_BOOT_FIRST = 0x185C,
                                 QUESTION_DELETE_DRIVER_FIRST = 0x18C0, QUESTION_CONSOLE_CHECK_FIRST = 0x140E,
                                 QUESTION_COM_ATTRIBUTE_FIRST = 0x19EC, QUESTION_CON_MODE = 0x1C64,
                                 QUESTION_TERMINAL_FIRST = 0x5000, QUESTION_TERMINAL_LAST = 0x5FFF,
                                 QUESTION_BOOT_DESCRIPTION = 0x110F, QUESTION_BOOT_OPTIONAL_DATA = 0x1110,
                                 QUESTION_DRIVER_DESCRIPTION = 0x1111, QUESTION_DRIVER_OPTIONAL_DATA = 0x1112,
                                 QUESTION_BOOT_COMMIT = 0x1113, QUESTION_BOOT_DISCARD = 0x1114,
                                 QUESTION_DRIVER_COMMIT = 0x1115, QUESTION_DRIVER_DISCARD = 0x1116,
                                 QUESTION_PAGE_COMMIT = 0x110B, QUESTION_PAGE_DISCARD = 0x110C,
                                 QUESTION_FORCE_RECONNECT = 4, QUESTION_BOOT_FROM_FILE = 0x110D;

const UINT8 *BootMaintenanceStrings();
const UINT8 *BootMaintenanceForms();
