// The shell command library: the registered commands and built-in aliases, the collation they are compared
// with, the script stack and exit request, and small shared services (buffer lists).
#pragma once

#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/ShellLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/ShellDynamicCommand.h>
#include <Protocol/ShellParameters.h>
#include <Protocol/UnicodeCollation.h>
#include <Uefi/UefiInternalFormRepresentation.h>

using SHELL_RUN_COMMAND = SHELL_STATUS(EFIAPI *)(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
using SHELL_GET_MAN_FILENAME = CONST CHAR16 *(EFIAPI *)();

inline constexpr UINT32 SHELL_SUPPORT_LEVEL = 3;

struct SHELL_COMMAND_ENTRY {
  EFI_LIST_ENTRY Link;
  CHAR16 *CommandString;
  SHELL_GET_MAN_FILENAME GetManFileName;
  SHELL_RUN_COMMAND CommandHandler;
  BOOLEAN CanAffectLastError;
  EFI_HII_HANDLE HiiHandle;
  EFI_STRING_ID HelpStringId;
};

struct SHELL_ALIAS_ENTRY {
  EFI_LIST_ENTRY Link;
  CHAR16 *CommandString;
  CHAR16 *Alias;
};

// A pool entry with copies of both texts, not linked; NULL without memory.
SHELL_ALIAS_ENTRY *EFIAPI ShellCommandNewAliasEntry(IN CONST CHAR16 *Alias, IN CONST CHAR16 *CommandString);
// Frees an unlinked entry with its texts.
VOID EFIAPI ShellCommandFreeAliasEntry(IN SHELL_ALIAS_ENTRY *Entry);
// Unlinks and frees every entry of List.
VOID EFIAPI ShellCommandFreeAliasList(IN OUT EFI_LIST_ENTRY *List);

extern EFI_LIST_ENTRY mRegisteredCommandList;
extern EFI_LIST_ENTRY mInitialAliasList;
extern CHAR16 *mProfileList;
extern UINTN mProfileListSize;
extern EFI_UNICODE_COLLATION_PROTOCOL *gShellCollation;

// Starts the lists empty and chooses the collation; the shell's constructor list calls it once.
EFI_STATUS EFIAPI ShellCommandLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
// Frees every list and forgets the collation.
EFI_STATUS EFIAPI ShellCommandLibDestructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

EFI_STATUS EFIAPI ShellCommandRegister(IN CONST CHAR16 *CommandString, IN SHELL_RUN_COMMAND CommandHandler,
                                       IN SHELL_GET_MAN_FILENAME GetManFileName, IN UINT32 ShellMinSupportLevel,
                                       IN CONST CHAR16 *ProfileName, IN BOOLEAN CanAffectLastError,
                                       IN EFI_HII_HANDLE HiiHandle, IN EFI_STRING_ID HelpStringId);
// A command library: its string package list and its commands (a table ended by a row without a name).
struct SHELL_LIBRARY_COMMAND {
  CONST CHAR16 *Name;
  SHELL_RUN_COMMAND Handler;
  UINT32 Level;
  BOOLEAN CanAffectLastError;
  EFI_STRING_ID HelpStringId;
};

// A built-in alias of a command library (a table ended by a row without an alias).
struct SHELL_LIBRARY_ALIAS {
  CONST CHAR16 *Alias;
  CONST CHAR16 *Command;
};

struct SHELL_COMMAND_LIBRARY {
  CONST EFI_GUID *PackageListGuid;
  CONST UINT8 *StringPackages;
  SHELL_GET_MAN_FILENAME GetManFileName;
  CONST CHAR16 *ProfileName;
  CONST SHELL_LIBRARY_COMMAND *Commands;
  CONST SHELL_LIBRARY_ALIAS *Aliases;  // NULL: none
};

// Publishes the library's strings on ImageHandle into *HiiHandle and registers its commands in table order,
// then its aliases (their results are not the library's); EFI_DEVICE_ERROR with nothing registered when publishing
// fails.
EFI_STATUS EFIAPI ShellCommandLibraryStart(IN EFI_HANDLE ImageHandle, IN CONST SHELL_COMMAND_LIBRARY *Library,
                                           OUT EFI_HII_HANDLE *HiiHandle);
// Removes the strings that ShellCommandLibraryStart published, if any, and forgets the handle.
VOID EFIAPI ShellCommandLibraryStop(IN OUT EFI_HII_HANDLE *HiiHandle);
BOOLEAN EFIAPI ShellCommandIsRegistered(IN CONST CHAR16 *CommandString);
EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *EFIAPI ShellCommandLookupDynamic(IN CONST CHAR16 *CommandString);
// The registered command of that name, NULL when there is none.
SHELL_COMMAND_ENTRY *EFIAPI ShellCommandFind(IN CONST CHAR16 *CommandString);
EFI_STATUS EFIAPI ShellCommandAddInitialAlias(IN CONST CHAR16 *Command, IN CONST CHAR16 *Alias);
BOOLEAN EFIAPI ShellCommandIsInitialAlias(IN CONST CHAR16 *Alias);
EFI_STATUS EFIAPI ShellCommandInitCollation();
// Text against Word with ASCII letters folded: up to Word's end when Prefix, else to the ends of both. Two
// characters that differ, one of them past ASCII, leave it to the collation. On ShellNameSame, *Length is
// Word's length.
typedef enum { ShellNameSame, ShellNameDiffer, ShellNamePastAscii } SHELL_NAME_FOLD;
SHELL_NAME_FOLD EFIAPI ShellCommandFoldAscii(IN CONST CHAR16 *Text, IN CONST CHAR16 *Word, IN BOOLEAN Prefix,
                                             OUT UINTN *Length);
// Whole names compared as the collation folds them, ASCII without its call.
BOOLEAN EFIAPI ShellCommandSameName(IN CONST CHAR16 *Name, IN CONST CHAR16 *Other);

// The start every built-in handler makes: bind the shell library, choose the collation, parse against Table.
// NULL with *Status set when the command must stop; an unknown flag is then named with the library's message
// UnknownFlagId (command name, flag).
SHELL_ARG_PACKAGE *EFIAPI ShellCommandParseArguments(IN CONST CHAR16 *Command, IN CONST SHELL_FLAG_ITEM *Table,
                                                     IN BOOLEAN NumbersAreValues, IN EFI_HII_HANDLE HiiHandle,
                                                     IN EFI_STRING_ID UnknownFlagId, OUT SHELL_STATUS *Status);
// Parses as above, runs Body with the package when the command goes on, and frees the package.
template <typename Body>
SHELL_STATUS ShellCommandWithArguments(IN CONST CHAR16 *Command, IN CONST SHELL_FLAG_ITEM *Table,
                                       IN BOOLEAN NumbersAreValues, IN EFI_HII_HANDLE HiiHandle,
                                       IN EFI_STRING_ID UnknownFlagId, Body &&Run) {
  SHELL_STATUS Status = SHELL_SUCCESS;
  SHELL_ARG_PACKAGE *Package =
      ShellCommandParseArguments(Command, Table, NumbersAreValues, HiiHandle, UnknownFlagId, &Status);
  if (Package == nullptr) {
    return Status;
  }
  Status = Run(Package);
  ShellArgsFree(Package);
  return Status;
}

// The script stack and the exit request.
struct SHELL_SCRIPT_LINE {
  EFI_LIST_ENTRY Link;
  UINTN LineNumber;
  CHAR16 *Text;
  VOID *Data;
  BOOLEAN RestartLoop;
};

struct SHELL_SCRIPT_FILE {
  CHAR16 *ScriptName;
  CHAR16 **Argv;
  UINTN Argc;
  EFI_LIST_ENTRY Lines;
  SHELL_SCRIPT_LINE *CurrentLine;
  EFI_LIST_ENTRY LoopVariables;
};

extern BOOLEAN mScriptEcho;

SHELL_SCRIPT_FILE *EFIAPI ShellCommandCurrentScript();
SHELL_SCRIPT_FILE *EFIAPI ShellCommandPushPopScript(IN SHELL_SCRIPT_FILE *ScriptFile OPTIONAL);
VOID EFIAPI ShellCommandFreeScript(IN SHELL_SCRIPT_FILE *ScriptFile OPTIONAL);
VOID EFIAPI ShellCommandToggleExit(IN BOOLEAN ScriptOnly, IN UINT64 ErrorCode);
BOOLEAN EFIAPI ShellCommandExitPending();
BOOLEAN EFIAPI ShellCommandGetScriptExit();
UINT64 EFIAPI ShellCommandExitValue();

// Mappings: short names for devices (each ending with ':'), the current directory kept per mapping, and the
// search path made from the file systems' names.
struct SHELL_MAP_ENTRY {
  EFI_LIST_ENTRY Link;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;
  CHAR16 *MapName;
  CHAR16 *CurrentDirectoryPath;  // NULL or empty: the root
  UINT64 Flags;
};

enum SHELL_MAPPING_TYPE : UINT32 { MappingTypeFs = 0, MappingTypeBlk = 1, MappingTypeMax = 2 };

extern EFI_LIST_ENTRY gShellMappings;
extern SHELL_MAP_ENTRY *gShellActiveMapping;

CHAR16 *EFIAPI ShellCommandNewDefaultMapName(IN SHELL_MAPPING_TYPE Type);
EFI_STATUS EFIAPI ShellCommandAddMapping(IN CONST CHAR16 *Name, IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                         IN BOOLEAN AddToPath);
SHELL_MAP_ENTRY *EFIAPI ShellCommandFindMapping(IN CONST CHAR16 *MapName);
EFI_STATUS EFIAPI ShellCommandRebuildMappings();
// Unlinks Entry and frees it with its strings and path; the active mapping is forgotten when it is Entry.
VOID EFIAPI ShellCommandRemoveMapping(IN SHELL_MAP_ENTRY *Entry);
// Removes every mapping.
VOID EFIAPI ShellCommandFreeMappings();

// Consistent names: a file system's name made from its own device path and the number of its hardware
// position in a table of the machine's storage hardware (a pool array ended by NULL).
EFI_STATUS EFIAPI ConsistMappingBuildTable(OUT EFI_DEVICE_PATH_PROTOCOL ***Table);
// The name with its ':' in pool; NULL when the device's hardware is not in Table, a node is malformed, the
// USB interface of a USB device cannot be read, or memory runs out.
CHAR16 *EFIAPI ConsistMappingMakeName(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                      IN EFI_DEVICE_PATH_PROTOCOL **Table);
EFI_STATUS EFIAPI ConsistMappingFreeTable(IN EFI_DEVICE_PATH_PROTOCOL **Table);

// Buffer lists.
struct SHELL_BUFFER_ENTRY {
  EFI_LIST_ENTRY Link;
  VOID *Buffer;
};

VOID EFIAPI ShellReleaseBufferList(IN EFI_LIST_ENTRY *ListHead OPTIONAL);

// The map names of the volume each recorded file handle was opened from.
SHELL_FILE_HANDLE EFIAPI OpenFileTableAdd(IN SHELL_FILE_HANDLE FileHandle, IN CONST CHAR16 *Path OPTIONAL);
CONST CHAR16 *EFIAPI OpenFileTableGetPath(IN SHELL_FILE_HANDLE FileHandle);
BOOLEAN EFIAPI OpenFileTableRemove(IN SHELL_FILE_HANDLE FileHandle);
VOID OpenFileTableRelease();
BOOLEAN EFIAPI ShellFileHandleAtEnd(IN SHELL_FILE_HANDLE FileHandle);
