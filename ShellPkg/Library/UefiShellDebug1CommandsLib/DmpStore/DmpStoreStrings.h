// The strings of dmpstore.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

// The message ids count up from 600 to 614, and the help text has its own number. An id inserted
// in the middle shifts those after it, which is harmless while code uses the names, but the run
// must not grow into ids used elsewhere in the package.
enum : EFI_STRING_ID {
  STR_DMPSTORE_FLAG_CONFLICT = 600,
  STR_DMPSTORE_IS_DIRECTORY,
  STR_DMPSTORE_DELETE_FAIL,
  STR_DMPSTORE_SAVE,
  STR_DMPSTORE_LOAD,
  STR_DMPSTORE_NO_MATCH_NAME,
  // Takes the GUID before the name, as do the header and delete lines; the VariableInfo row has
  // the name first.
  STR_DMPSTORE_NO_MATCH_GUID_NAME,
  STR_DMPSTORE_NO_MATCH,
  STR_DMPSTORE_NO_MATCH_GUID,
  // Takes the GUID's known name as a string, while STR_DMPSTORE_HEADER takes a pointer to the GUID
  // itself. The arguments otherwise agree, so swapping the ids would make the print read a GUID as
  // text or text as a GUID.
  STR_DMPSTORE_HEADER_NAMED,
  STR_DMPSTORE_HEADER,
  STR_DMPSTORE_DELETE_LINE,
  // Five quoted columns: name, GUID, attributes, size and data. Callers with less to say pass
  // empty strings so that the columns keep their places; a deleted variable, for instance, fills
  // only the first two.
  STR_DMPSTORE_VAR_SFO,
  STR_DMPSTORE_LOAD_BAD_FILE,
  STR_DMPSTORE_LOAD_SET_FAIL,
  STR_GET_HELP_DMPSTORE = 787,
};

// %H and %N switch highlighting on and off and consume no argument, while %g takes a GUID pointer
// and %r a status. Many messages begin with the command's name as their first %s, but the save,
// load, header, delete and VariableInfo lines do not, so a call has to be checked against its text
// here.
inline constexpr HiiBuild::StringEntry kDmpStoreStrings[] = {
    {STR_DMPSTORE_FLAG_CONFLICT, u"%H%s%N: Flags conflict with - '%H%s%N' and '%H%s%N'\r\n"},
    {STR_DMPSTORE_IS_DIRECTORY, u"%H%s%N: The file '%H%s%N' is a directory.\r\n"},
    {STR_DMPSTORE_DELETE_FAIL, u"%H%s%N: Cannot delete file - '%H%s%N'\r\n"},
    {STR_DMPSTORE_SAVE, u"Save variable to file: %H%s%N.\r\n"},
    {STR_DMPSTORE_LOAD, u"Load and set variables from file: %H%s%N.\r\n"},
    {STR_DMPSTORE_NO_MATCH_NAME, u"%H%s%N: No matching variables found. Name %s\r\n"},
    {STR_DMPSTORE_NO_MATCH_GUID_NAME, u"%H%s%N: No matching variables found. Guid %g, Name %s\r\n"},
    {STR_DMPSTORE_NO_MATCH, u"%H%s%N: No matching variables found.\r\n"},
    {STR_DMPSTORE_NO_MATCH_GUID, u"%H%s%N: No matching variables found. Guid %g\r\n"},
    {STR_DMPSTORE_HEADER_NAMED, u"Variable %H%s%N '%H%s%N:%H%s%N' DataSize = 0x%02x\r\n"},
    {STR_DMPSTORE_HEADER, u"Variable %H%s%N '%H%g%N:%H%s%N' DataSize = 0x%02x\r\n"},
    {STR_DMPSTORE_DELETE_LINE, u"Delete variable '%H%g%N:%H%s%N': %r\r\n"},
    {STR_DMPSTORE_VAR_SFO, u"VariableInfo,\"%s\",\"%s\",\"%s\",\"%s\",\"%s\"\r\n"},
    {STR_DMPSTORE_LOAD_BAD_FILE, u"%H%s%N: Incorrect file format.\r\n"},
    {STR_DMPSTORE_LOAD_SET_FAIL, u"%H%s%N: Failed to set variable %H%s%N: %r.\r\n"},
    {STR_GET_HELP_DMPSTORE,
     u".TH dmpstore 0 \"manage all UEFI variables\"\r\n"
     u".SH NAME\r\n"
     u"Manages all UEFI variables.\r\n"
     u".SH SYNOPSIS\r\n"
     u"DMPSTORE [-b] [-d] [-all | -guid guid] [name] [-sfo]\r\n"
     u"DMPSTORE [-all | -guid guid] [name] -s file\r\n"
     u"DMPSTORE [-all | -guid guid] [name] -l file\r\n"
     u".SH OPTIONS\r\n"
     u"  -b    - Displays one screen at a time.\r\n"
     u"  -d    - Deletes the variables.\r\n"
     u"  -all  - Chooses variables of every GUID, not only the global ones.\r\n"
     u"  -guid - Chooses the variables of this GUID.\r\n"
     u"  -s    - Saves the variables to a file.\r\n"
     u"  -l    - Loads the variables of a file and sets them.\r\n"
     u"  -sfo  - Displays the information in standard format output.\r\n"
     u"  name  - The name of the variables; wildcards are allowed.\r\n"
     u".SH DESCRIPTION\r\n"
     u"NOTES:\r\n"
     u"  1. Without -all or -guid only the global variables are chosen.\r\n"
     u"  2. A file with a damaged record sets no variable at all.\r\n"
     u"  3. Saved files hold every chosen variable readable, whatever it keeps.\r\n"
     u".SH EXAMPLES\r\n"
     u"EXAMPLES:\r\n"
     u"  * To show every variable:\r\n"
     u"    Shell> dmpstore -all\r\n"
     u"  * To save the boot options to a file and set them again:\r\n"
     u"    fs0:\\> dmpstore Boot* -s boot.bin\r\n"
     u"    fs0:\\> dmpstore -l boot.bin\r\n"
     u".SH RETURNVALUES\r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The variables were handled.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was bad, or a file could not be opened.\r\n"
     u"  SHELL_NOT_FOUND           No variable matched.\r\n"
     u"  SHELL_VOLUME_CORRUPTED    The file to load is damaged.\r\n"
     u"  SHELL_ABORTED             The command was stopped.\r\n"},
};
