// What the file and environment commands share: their string package and its messages.
#pragma once

#include <Library/ShellCommandLib.h>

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
  STR_GEN_FILE_NF,
  STR_GEN_FILE_OPEN,
  STR_GEN_NO_CWD,
  STR_GEN_OUT_MEM,
  STR_GEN_NO_MEM,
  STR_GEN_ERR_FILE,
  STR_GEN_ERR_UK,
  STR_GEN_NOT_DIR,
  STR_GEN_DIR_NF,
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
  STR_GET_HELP_CP = 137,
  STR_GET_HELP_MV = 140,
  STR_GET_HELP_RM = 143,
  STR_GET_HELP_SET = 144,
};

inline constinit EFI_GUID gShellLevel2HiiGuid = {
    0xf95a7ccc, 0x4c55, 0x4426, {0xa7, 0xb4, 0xdc, 0x89, 0x61, 0x95, 0x0b, 0xae}};

extern EFI_HII_HANDLE gShellLevel2HiiHandle;

CONST UINT8 *Level2StringPackages();

SHELL_STATUS EFIAPI ShellCommandRunSet(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunCp(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunMv(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunRm(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Parses against Table (see ShellCommandWithArguments), runs Body with the package, frees it.
template <typename Body>
SHELL_STATUS Level2WithArguments(IN CONST CHAR16 *Command, IN CONST SHELL_FLAG_ITEM *Table, Body &&Run) {
  return ShellCommandWithArguments(Command, Table, FALSE, gShellLevel2HiiHandle, STR_GEN_PROBLEM, Run);
}
