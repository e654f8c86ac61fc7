// What the file and environment commands share: their string package and its messages.
#pragma once

#include <Internal/ShellPool.h>
#include <Guid/FileSystemInfo.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>
#include <Protocol/SimpleFileSystem.h>
#include <Library/ShellCommandLib.h>
#include <Library/UefiBootServicesTableLib.h>

// Message ids of the library's string package. An entry without a value is one more than the entry
// before, so STR_GEN_PROBLEM is 2 and STR_LOAD_LOADED is 87. Each id has to match its string in
// the package: one inserted in the middle of a run shifts the later ones, up to the next explicit
// value, onto other texts. A new id therefore belongs at the end of a run.
enum : EFI_STRING_ID {
  STR_LEVEL2_LANGUAGE_NAME = 1,
  STR_GEN_PROBLEM,
  STR_GEN_TOO_MANY,
  STR_GEN_NO_VALUE,
  STR_SET_DISP,
  STR_SET_NF,
  STR_SET_ND,
  STR_SET_ERROR_SET,
  STR_GEN_TOO_FEW,
  STR_GEN_PARAM_INV,
  STR_GEN_NO_CWD,
  STR_GEN_NO_MAPPING,
  STR_GEN_FILE_NF,
  STR_GEN_DIR_NF,
  STR_GEN_NOT_DIR,
  STR_GEN_FILE_OPEN_FAIL,
  STR_GEN_FILE_AD,
  STR_GEN_OUT_MEM,
  STR_GEN_FLAG_CONFLICT,
  STR_GEN_BAD_VALUE,
  // Level2Clock.cpp fills this with the command, the name of the firmware call and the raw
  // EFI_STATUS, in that order.
  STR_GEN_UEFI_FUNC_WARN,
  STR_GEN_SFO_HEADER,
  STR_GEN_ACCESS_DENIED,
  STR_GEN_STATUS,
  STR_GEN_PARAM_CONFLICT,
  STR_LS_BAD_ATTRIBUTES,
  STR_LS_DIRECTORY_OF,
  STR_LS_LINE,
  STR_LS_LINE_DIR,
  STR_LS_LINE_EXE,
  STR_LS_LINE_FILE,
  STR_LS_TOTALS,
  STR_LS_SFO_VOLUME,
  STR_LS_SFO_FILE,
  STR_CD_PRINT,
  STR_MKDIR_ALREADY,
  STR_MKDIR_CREATE_FAIL,
  STR_VOL_VOLUME,
  STR_MAP_NOT_FOUND,
  STR_MAP_NO_TARGET,
  STR_MAP_HEADER,
  STR_MAP_ENTRY,
  STR_MAP_ENTRY_VERBOSE,
  STR_MAP_SFO_ENTRY,
  STR_MAP_MEDIA_FLOPPY,
  STR_MAP_MEDIA_UNKNOWN,
  STR_MAP_MEDIA_HARDDISK,
  STR_MAP_MEDIA_CDROM,
  STR_MAP_REMOVABLE_YES,
  STR_MAP_REMOVABLE_NO,
  STR_GEN_FILE_NOT_FOUND,
  STR_GEN_NO_MEM,
  STR_GEN_ERR_FILE,
  STR_GEN_DEST_AMBIG,
  STR_GEN_DEST_EXIST_FILE,
  STR_GEN_PATH_NOT_EXIST,
  STR_GEN_RES_OK,
  STR_GEN_OVERWRITE_PROMPT,
  STR_RM_LOG_DELETE_CONF,
  STR_RM_LOG_DELETE,
  STR_RM_LOG_DELETE_COMP,
  STR_RM_LOG_DELETE_ERR,
  STR_RM_LOG_DELETE_ERR2,
  STR_RM_LOG_DELETE_ERR3,
  STR_RM_LOG_READ_ONLY,
  STR_CP_OUTPUT,
  STR_CP_DEST_RO,
  STR_CP_DIR_REQ,
  STR_CP_SD_PARENT,
  STR_CP_SD_SAME,
  // The copy engine gives this and the other open, read and write failures below the command name
  // and then the path; STR_CP_DEST_FULL gets the command name alone.
  STR_CP_DEST_DIR_FAIL,
  STR_CP_DEST_OPEN_FAIL,
  STR_CP_SRC_OPEN_FAIL,
  STR_CP_DEST_FULL,
  STR_CP_READ_ERROR,
  STR_CP_WRITE_ERROR,
  STR_MV_OUTPUT,
  STR_MV_INV_CWD,
  STR_MV_INV_RO,
  STR_MV_INV_SUB,
  STR_GEN_FILE_CLOSE,
  STR_GEN_NOT_FILE,
  STR_ATTRIB_OUTPUT_LINE,
  STR_LOAD_NOT_IMAGE,
  STR_LOAD_NOT_DRIVER,
  STR_LOAD_ERROR,
  STR_LOAD_LOADED,
  // The help ids fill 135 to 150 without a gap and the next run starts at 151, so one more cannot
  // simply follow: C++ accepts two enumerators of equal value and would not report the clash.
  STR_GET_HELP_ATTRIB = 135,
  STR_GET_HELP_CD = 136,
  STR_GET_HELP_CP = 137,
  STR_GET_HELP_MAP = 138,
  STR_GET_HELP_MKDIR = 139,
  STR_GET_HELP_MV = 140,
  STR_GET_HELP_PARSE = 141,
  STR_GET_HELP_RESET = 142,
  STR_GET_HELP_RM = 143,
  STR_GET_HELP_SET = 144,
  STR_GET_HELP_DATE = 145,
  STR_GET_HELP_TIME = 146,
  STR_GET_HELP_TIMEZONE = 147,
  STR_GET_HELP_LS = 148,
  STR_GET_HELP_LOAD = 149,
  STR_GET_HELP_VOL = 150,
  STR_DATE_FORMAT = 151,
  // Filled with day, month, year, while STR_DATE_FORMAT gets month, day, year.
  STR_DATE_SFO_FORMAT,
  STR_TIME_FORMAT_LOCAL,
  STR_TIME_FORMAT,
  STR_GEN_CRLF,
  STR_TIME_DST0,
  STR_TIME_DST1,
  STR_TIME_DST2,
  STR_TIME_DST3,
  STR_TIME_DSTNA,
  STR_TIMEZONE_SIMPLE,
  STR_TIMEZONE_LOCAL_ONLY,
  STR_TIMEZONE_NI,
  STR_RESET_WITH,
  // The zone names run from 165 to 200, one for each row of mTimeZoneTable and in its order. The
  // rows refer to them by name, so a new zone needs both an id and a row.
  STR_TIMEZONE_M12,
  STR_TIMEZONE_M11,
  STR_TIMEZONE_M10,
  STR_TIMEZONE_M9,
  STR_TIMEZONE_M8,
  STR_TIMEZONE_M7,
  STR_TIMEZONE_M6,
  STR_TIMEZONE_M5,
  STR_TIMEZONE_M430,
  STR_TIMEZONE_M4,
  STR_TIMEZONE_M330,
  STR_TIMEZONE_M3,
  STR_TIMEZONE_M2,
  STR_TIMEZONE_M1,
  STR_TIMEZONE_0,
  STR_TIMEZONE_P1,
  STR_TIMEZONE_P2,
  STR_TIMEZONE_P3,
  STR_TIMEZONE_P330,
  STR_TIMEZONE_P4,
  STR_TIMEZONE_P430,
  STR_TIMEZONE_P5,
  STR_TIMEZONE_P530,
  STR_TIMEZONE_P545,
  STR_TIMEZONE_P6,
  STR_TIMEZONE_P630,
  STR_TIMEZONE_P7,
  STR_TIMEZONE_P8,
  STR_TIMEZONE_P9,
  STR_TIMEZONE_P930,
  STR_TIMEZONE_P10,
  STR_TIMEZONE_P11,
  STR_TIMEZONE_P12,
  STR_TIMEZONE_P13,
  STR_TIMEZONE_P14,
  STR_TIMEZONE_LOCAL,
  // This is 201, the end of the last run, where a further id moves no other.
  STR_GEN_TREE_TOO_DEEP,
};

// Being inline, this is one object shared by every source file that includes the header, where a
// plain definition would clash at link time; constinit guarantees that it needs no code to run
// before its first use.
inline constinit EFI_GUID gShellLevel2HiiGuid = {
    0xf95a7ccc, 0x4c55, 0x4426, {0xa7, 0xb4, 0xdc, 0x89, 0x61, 0x95, 0x0b, 0xae}};

// Filled in through ShellCommandLibraryStart when the library's constructor runs; the print
// helpers below read it afresh at each call.
extern EFI_HII_HANDLE gShellLevel2HiiHandle;

// The package the ids above refer to; the constructor passes it on together with
// gShellLevel2HiiGuid.
CONST UINT8 *Level2StringPackages();

// The command entry points share one signature so that they fit the rows of kCommands. A new
// command needs a declaration here, a help id and a row there.
SHELL_STATUS EFIAPI ShellCommandRunSet(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunLs(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunCd(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunMkdir(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunVol(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunMap(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunAttrib(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunLoad(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunParse(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunCp(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunMv(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunRm(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunReset(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunDate(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunTime(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunTimeZone(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Compares the first Length characters of each string without regard to case (0 when equal); -1 when no
// copy can be made.
INTN Level2CompareFirstNoCase(IN CONST CHAR16 *First, IN CONST CHAR16 *Second, IN UINTN Length);

// The volume information of the file system Handle lives on, in pool with its label ended even when the
// volume's record is not; NULL when it cannot be read.
EFI_FILE_SYSTEM_INFO *Level2ReadVolumeInfo(IN SHELL_FILE_HANDLE Handle);

// Prints a message of the library's package at the cursor.
template <typename... Arguments>
VOID Level2Print(IN EFI_STRING_ID Id, Arguments... Values) {
  // Nothing here checks Values against the message's format, so their number, order and width are
  // up to the caller; ShowDate widens its fields to UINT32 for that reason.
  ShellPrintHiiAt(-1, -1, nullptr, Id, gShellLevel2HiiHandle, Values...);
}

// Prints a message of the library's package at the start of the cursor's row.
template <typename... Arguments>
VOID Level2PrintAtLineStart(IN EFI_STRING_ID Id, Arguments... Values) {
  // Takes the row from the console's mode at the moment of the call, so only the column is forced,
  // to 0.
  ShellPrintHiiAt(0, gST->ConOut->Mode->CursorRow, nullptr, Id, gShellLevel2HiiHandle, Values...);
}

// The table of a command that takes no flags: every flag given is unknown.
inline constexpr SHELL_FLAG_ITEM kLevel2NoFlags[] = {{nullptr, ShellFlagPlain}};

// Parses against Table (see ShellCommandWithArguments), runs Body with the package, frees it.
// NumbersAreValues lets a negative number follow a flag as its value.
template <typename Body>
SHELL_STATUS Level2WithArguments(IN CONST CHAR16 *Command, IN CONST SHELL_FLAG_ITEM *Table, Body &&Run,
                                 IN BOOLEAN NumbersAreValues = FALSE) {
  // The callee takes NumbersAreValues third; here it comes last so that it can have a default. Run
  // goes on as an lvalue, so the caller's lambda is not copied at this step, and the status comes
  // back unchanged.
  return ShellCommandWithArguments(Command, Table, NumbersAreValues, gShellLevel2HiiHandle, STR_GEN_PROBLEM, Run);
}
