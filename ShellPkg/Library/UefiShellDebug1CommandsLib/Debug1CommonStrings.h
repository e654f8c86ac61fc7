// The texts of the messages that more than one diagnostic command prints.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

// The %s fields are filled in order from the caller's arguments: the command name comes first in
// the error texts, then the argument or file at fault, as in the calls of dblk and dmem. Adding,
// removing or moving a field therefore means changing each caller of that id. The order of the
// entries is free, since MergeStrings sorts by id, but an id may appear only once.
inline constexpr HiiBuild::StringEntry kDebug1CommonStrings[] = {
    {STR_DEBUG1_LANGUAGE_NAME, u"english"},
    {STR_GEN_PROBLEM, u"%H%s%N: Unknown flag - '%H%s%N'\r\n"},
    {STR_GEN_PARAM_INV, u"%H%s%N: Bad value - '%H%s%N' for flag - '%H%s%N'\r\n"},
    {STR_GEN_DUPLICATE, u"%H%s%N: Duplicate flag - '%H%s%N'\r\n"},
    {STR_GEN_NO_VALUE, u"%H%s%N: Missing argument for flag - '%H%s%N'\r\n"},
    {STR_GEN_TOO_FEW, u"%H%s%N: Too few arguments.\r\n"},
    {STR_GEN_TOO_MANY, u"%H%s%N: Too many arguments.\r\n"},
    {STR_GEN_PCIRBIO_NF, u"%H%s%N: Protocol - PciRootBridgeIo not found.\r\n"},
    {STR_GEN_PCIRBIO_ER, u"%H%s%N: Problem accessing the data using Protocol - PciRootBridgeIo\r\n"},
    {STR_GEN_PARAM_INVALID, u"%H%s%N: Invalid argument - '%H%s%N'\r\n"},
    {STR_GEN_OUT_MEM, u"%H%s%N: Memory allocation was not successful.\r\n"},
    {STR_GEN_FILE_OPEN_FAIL, u"%H%s%N: Cannot open file - '%H%s%N'\r\n"},
    {STR_GEN_NO_CWD, u"%H%s%N: Current directory not specified.\r\n"},
    {STR_GEN_SFO_HEADER, u"ShellCommand,\"%s\"\r\n"},
    {STR_GEN_FILE_NF, u"%H%s%N: File not found - '%H%s%N'\r\n"},
    {STR_GEN_IS_DIR, u"%H%s%N: Directories are not permitted - '%H%s%N'\r\n"},
    {STR_GEN_FILE_NOT_SPEC, u"%H%s%N: File not specified\r\n"},
    {STR_GEN_FILE_WRITE_FAIL, u"%H%s%N: Write file error - '%H%s%N'\r\n"},
    {STR_GEN_FILE_READ_FAIL, u"%H%s%N: Read file error - '%H%s%N'\r\n"},
};
