// The text editor's strings: start-up and exit messages, the menu rows' names, the help screen and its man page.
#pragma once

#include "EditorShared/EditorShared.h"

// Each id here has its text in kEditStrings, and the two must be changed together. An enumerator
// without a value takes the one before it plus one, so a new id put in the middle of a run shifts
// those after it, up to the next explicit value. None may become 0, which closes the help table
// kHelpLines.
enum : EFI_STRING_ID {
  STR_EDIT_MAIN_INIT_FAILED_TITLEBAR = 2,
  STR_EDIT_MAIN_INIT_FAILED_MAINMENU,
  STR_EDIT_MAIN_INIT_FAILED_STATUSBAR,
  STR_EDIT_MAIN_INIT_FAILED_FILEBUFFER,
  STR_EDIT_MAIN_CLEANUP_FAILED_FILEBUFFER,
  // The menu names sit at 8 and 9 and then at 11 to 16; 7 and 10 have no name in this list, and
  // the explicit values keep those gaps.
  STR_EDIT_LIBMENUBAR_OPEN_FILE = 8,
  STR_EDIT_LIBMENUBAR_SAVE_FILE,
  STR_EDIT_LIBMENUBAR_CUT_LINE = 11,
  STR_EDIT_LIBMENUBAR_PASTE_LINE,
  STR_EDIT_LIBMENUBAR_GO_TO_LINE,
  STR_EDIT_LIBMENUBAR_SEARCH,
  STR_EDIT_LIBMENUBAR_SEARCH_REPLACE,
  STR_EDIT_LIBMENUBAR_FILE_TYPE,
  // The help rows run from 28 to 41. Their order on the screen comes from kHelpLines and not from
  // these values, and that table uses STR_EDIT_HELP_BLANK several times.
  STR_EDIT_HELP_HELP = 28,
  STR_EDIT_HELP_BLANK,
  STR_EDIT_HELP_TITLE,
  STR_EDIT_HELP_DIV,
  STR_EDIT_HELP_GO_TO_LINE,
  STR_EDIT_HELP_SAVE_FILE,
  STR_EDIT_HELP_EXIT,
  STR_EDIT_HELP_SEARCH,
  STR_EDIT_HELP_SEARCH_REPLACE,
  STR_EDIT_HELP_CUT_LINE,
  STR_EDIT_HELP_PASTE_LINE,
  STR_EDIT_HELP_OPEN_FILE,
  STR_EDIT_HELP_FILE_TYPE,
  STR_EDIT_HELP_EXIT_HELP,
  STR_EDIT_INIT_FAILED,
  // This message takes one string, the status bar's text; STR_EDIT_ERROR_UNKNOWN takes none, and
  // RunEditor uses it when there is no such text.
  STR_EDIT_ERROR,
  STR_EDIT_ERROR_UNKNOWN,
  STR_GET_HELP_EDIT = 789,
};

// One long string made of adjacent literals, so every row needs its own line ending. The ".TH" and
// ".SH" rows mark the title and sections of a shell man page. The notes on the mark FF FE and on
// line endings describe what EditBufferRead, SplitLines and WriteLines do, so a change there
// belongs here too.
inline constexpr CONST CHAR16 kHelpEdit[] =
    u".TH edit 0 \"Provides a full screen text editor for ASCII or UCS-2 files.\"\r\n"
    u".SH NAME\r\n"
    u"Provides a full screen text editor for ASCII or UCS-2 files.\r\n"
    u".SH SYNOPSIS\r\n"
    u"EDIT [file]\r\n"
    u".SH OPTIONS\r\n"
    u"  file - The file to edit; without it a new file NewFileN.txt of the current directory.\r\n"
    u".SH DESCRIPTION\r\n"
    u"NOTES:\r\n"
    u"  1. The file is read as UCS-2 when it begins with the mark FF FE, else as 8-bit text.\r\n"
    u"  2. Every line keeps its own ending (CR LF, LF, CR or LF CR); a new line takes the\r\n"
    u"     ending of the line before it.\r\n"
    u"  3. Ctrl-E shows the keys of the commands; Ctrl-Q or F3 leaves the editor.\r\n"
    u"  4. A save writes a new file beside the old one and puts it in the old one's place only\r\n"
    u"     once it is complete, so a failed save leaves the old file as it was.\r\n"
    u".SH EXAMPLES\r\n"
    u"EXAMPLES:\r\n"
    u"  * To edit a file:\r\n"
    u"    fs0:\\> edit startup.nsh\r\n"
    u".SH RETURNVALUES\r\n"
    u"RETURN VALUES:\r\n"
    u"  SHELL_SUCCESS             The editor ran and ended.\r\n"
    u"  SHELL_INVALID_PARAMETER   An argument was unknown or there were too many.\r\n";

// Pairs each id with its text. In these texts %E, %H and %N switch the shell's print colour to
// error, highlight and normal, so a coloured part closes with %N or the colour would run on. The
// help rows are filled up with blanks, so that printing one also covers what stood to its right.
inline constexpr HiiBuild::StringEntry kEditStrings[] = {
    {STR_EDIT_MAIN_INIT_FAILED_TITLEBAR, u"%EMainEditor init failed on TitleBar init\r\n%N"},
    {STR_EDIT_MAIN_INIT_FAILED_MAINMENU, u"%EMainEditor init was not successful on MainMenu init\r\n%N"},
    {STR_EDIT_MAIN_INIT_FAILED_STATUSBAR, u"%EMainEditor init was not successful on StatusBar init\r\n%N"},
    {STR_EDIT_MAIN_INIT_FAILED_FILEBUFFER, u"%EMainEditor init was not successful on FileBuffer init\r\n%N"},
    {STR_EDIT_MAIN_CLEANUP_FAILED_FILEBUFFER, u"FileBuffer cleanup was not successful\r\n"},
    {STR_EDIT_LIBMENUBAR_OPEN_FILE, u"Open File"},
    {STR_EDIT_LIBMENUBAR_SAVE_FILE, u"Save File"},
    {STR_EDIT_LIBMENUBAR_CUT_LINE, u"Cut Line"},
    {STR_EDIT_LIBMENUBAR_PASTE_LINE, u"Paste Line"},
    {STR_EDIT_LIBMENUBAR_GO_TO_LINE, u"Go To Line"},
    {STR_EDIT_LIBMENUBAR_SEARCH, u"Search"},
    {STR_EDIT_LIBMENUBAR_SEARCH_REPLACE, u"Search/Replace"},
    {STR_EDIT_LIBMENUBAR_FILE_TYPE, u"File Type"},
    {STR_EDIT_HELP_HELP, u"Help                                                        \r\n"},
    {STR_EDIT_HELP_BLANK, u"                                                            \r\n"},
    {STR_EDIT_HELP_TITLE, u"Control Key   Function Key   Command                        \r\n"},
    {STR_EDIT_HELP_DIV, u"-----------   ------------   -------                        \r\n"},
    {STR_EDIT_HELP_GO_TO_LINE, u"Ctrl-G        F1             Go To Line                     \r\n"},
    {STR_EDIT_HELP_SAVE_FILE, u"Ctrl-S        F2             Save File                      \r\n"},
    {STR_EDIT_HELP_EXIT, u"Ctrl-Q        F3             Exit                           \r\n"},
    {STR_EDIT_HELP_SEARCH, u"Ctrl-F        F4             Search                         \r\n"},
    {STR_EDIT_HELP_SEARCH_REPLACE, u"Ctrl-R        F5             Search/Replace                 \r\n"},
    {STR_EDIT_HELP_CUT_LINE, u"Ctrl-K        F6             Cut Line                       \r\n"},
    {STR_EDIT_HELP_PASTE_LINE, u"Ctrl-U        F7             Paste Line                     \r\n"},
    {STR_EDIT_HELP_OPEN_FILE, u"Ctrl-O        F8             Open File                      \r\n"},
    {STR_EDIT_HELP_FILE_TYPE, u"Ctrl-T        F9             File Type                      \r\n"},
    {STR_EDIT_HELP_EXIT_HELP, u"Use Ctrl-W to exit this help                                \r\n"},
    {STR_EDIT_INIT_FAILED, u"%Hedit%N: Initialization was not successful\r\n"},
    {STR_EDIT_ERROR, u"%Hedit%N: %s\r\n"},
    {STR_EDIT_ERROR_UNKNOWN, u"%Hedit%N: Unknown Editor Error\r\n"},
    {STR_GET_HELP_EDIT, kHelpEdit},
};
