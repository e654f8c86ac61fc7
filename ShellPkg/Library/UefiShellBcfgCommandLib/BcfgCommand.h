// What the pieces of bcfg share: the parsed request, the strings, the variable names and the load-option reader.
#pragma once

#include <Library/ShellCommandLib.h>
#include <Protocol/DevicePath.h>

enum : EFI_STRING_ID {
  STR_BCFG_LANGUAGE_NAME = 1,
  STR_GEN_PROBLEM,
  STR_GEN_NO_VALUE,
  STR_GEN_TOO_FEW,
  STR_GEN_TOO_MANY,
  STR_GEN_PARAM_INV,
  STR_BCFG_NEED_TARGET,
  STR_BCFG_NUMB_RANGE,
  STR_BCFG_NONE,
  STR_BCFG_READ_FAIL,
  STR_BCFG_VAR_CORRUPT,
  STR_BCFG_LOAD_OPTIONS,
  STR_BCFG_HANDLE_NO_PATH,
  STR_GEN_FILE_OPEN,
  STR_BCFG_FILE_MULTIPLE,
  STR_BCFG_FILE_NOT_OPENED,
  STR_BCFG_FILE_NO_PATH,
  STR_BCFG_TARGET,
  STR_BCFG_NO_FREE_TARGET,
  STR_BCFG_SET_FAIL,
  STR_BCFG_WRITE_FAIL,
  STR_BCFG_MEM_ALLOC,
  STR_BCFG_MEM_NONE,
  STR_GEN_FILE_NF,
  STR_BCFG_BOOT_ONLY,
  STR_BCFG_KEY_FULL,
  STR_GET_HELP_BCFG = 27,
};

inline constinit EFI_GUID gShellBcfgHiiGuid = {
    0x5f5f605d, 0x1583, 0x4a2d, {0xa6, 0xb2, 0xeb, 0x12, 0xda, 0xb4, 0xa2, 0xb6}};

extern EFI_HII_HANDLE gShellBcfgHiiHandle;

CONST UINT8 *BcfgStringPackages();

enum BCFG_TARGET : UINT32 { BcfgTargetBoot = 0, BcfgTargetDriver = 1, BcfgTargetNone = 2 };

enum BCFG_OPERATION_TYPE : UINT32 {
  BcfgTypeDump = 0,
  BcfgTypeAdd,
  BcfgTypeAddp,
  BcfgTypeAddh,
  BcfgTypeRm,
  BcfgTypeMv,
  BcfgTypeOpt,
  BcfgTypeMod,
  BcfgTypeModf,
  BcfgTypeModp,
  BcfgTypeModh,
  BcfgTypeNone,
};

struct BCFG_REQUEST {
  BCFG_TARGET Target;
  BCFG_OPERATION_TYPE Type;
  UINT16 Number1;
  UINT16 Number2;
  UINTN HandleIndex;
  CONST CHAR16 *FileName;  // the arguments themselves: the package outlives the run
  CONST CHAR16 *Description;
  UINT16 *Order;  // the order variable as read
  UINTN OrderCount;
  CONST CHAR16 *OptData;
  BOOLEAN Verbose;
};

// Every variable bcfg writes: non-volatile, boot-service and runtime access.
inline constexpr UINT32 BCFG_VARIABLE_ATTRIBUTES = 7;

// "Boot####" / "Driver####" and the order list's name.
inline constexpr UINTN BCFG_NAME_CHARS = 24;
VOID BcfgOptionName(IN BCFG_TARGET Target, IN UINT16 OptionNumber, OUT CHAR16 (&Name)[BCFG_NAME_CHARS]);
CONST CHAR16 *BcfgOrderName(IN BCFG_TARGET Target);
// Writes a global variable with bcfg's attributes (size 0 deletes it).
EFI_STATUS BcfgSetVariable(IN CONST CHAR16 *Name, IN UINTN Size, IN CONST VOID *Data);
// Writes the order list of Count entries; reports a failure with the unable-to-write message.
SHELL_STATUS BcfgWriteOrder(IN BCFG_TARGET Target, IN CONST UINT16 *Order, IN UINTN Count);

// A load option's pieces inside its variable data, every one checked to lie within it: the description ends
// with its NUL, the device path list fits FilePathListLength and, when not empty, ends with an end node.
struct BCFG_LOAD_OPTION_VIEW {
  UINT32 Attributes;
  UINT16 FilePathListLength;
  CONST CHAR16 *Description;
  UINTN DescriptionSize;                     // with the NUL
  CONST EFI_DEVICE_PATH_PROTOCOL *FilePath;  // NULL when FilePathListLength is 0
  CONST UINT8 *OptionalData;
  UINTN OptionalDataSize;
};
// EFI_VOLUME_CORRUPTED for data that breaks any of those rules. Data must be 2-byte aligned.
EFI_STATUS BcfgParseLoadOption(IN CONST VOID *Data, IN UINTN Size, OUT BCFG_LOAD_OPTION_VIEW *View);
// A new pool load option: the header, Description ("" for NULL), FilePath and OptionalData.
VOID *BcfgBuildLoadOption(IN UINT32 Attributes, IN CONST CHAR16 *Description OPTIONAL,
                          IN CONST EFI_DEVICE_PATH_PROTOCOL *FilePath, IN CONST VOID *OptionalData OPTIONAL,
                          IN UINTN OptionalDataSize, OUT UINTN *Size);

// The device path that add, addp, modf and modp name: the one file FileName matches (prints the messages),
// whole or from its first hard-drive node on (FromHardDrive). A new pool path, else NULL with *Status set.
EFI_DEVICE_PATH_PROTOCOL *BcfgFileDevicePath(IN CONST CHAR16 *FileName, IN BOOLEAN FromHardDrive,
                                             OUT SHELL_STATUS *Status);
// The path of a driver image: its device's path followed by its file path.
EFI_STATUS BcfgDriverImagePath(IN EFI_HANDLE ImageHandle, OUT EFI_DEVICE_PATH_PROTOCOL **FilePath);
// What addh and modh need to know of a handle: whether drivers manage it, or it has parents or children,
// and its own device path (NULL when it has none).
struct BCFG_HANDLE_FACTS {
  EFI_HANDLE Handle;
  BOOLEAN Related;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;
};
// The facts of the handle with that shell number; FALSE after the invalid-argument message when none has it.
BOOLEAN BcfgNumberedHandle(IN UINTN HandleIndex, OUT BCFG_HANDLE_FACTS *Facts);

SHELL_STATUS BcfgDump(IN CONST BCFG_REQUEST *Request);
SHELL_STATUS BcfgAdd(IN CONST BCFG_REQUEST *Request);
SHELL_STATUS BcfgRemove(IN CONST BCFG_REQUEST *Request);
SHELL_STATUS BcfgMove(IN CONST BCFG_REQUEST *Request);
SHELL_STATUS BcfgModifyOption(IN CONST BCFG_REQUEST *Request);
SHELL_STATUS BcfgSetOptionalData(IN CONST BCFG_REQUEST *Request);

// Prints a message of the package with "bcfg" as its first argument.
template <typename... Arguments>
VOID BcfgPrint(IN EFI_STRING_ID Id, Arguments... Values) {
  ShellPrintHiiAt(-1, -1, nullptr, Id, gShellBcfgHiiHandle, u"bcfg", Values...);
}
