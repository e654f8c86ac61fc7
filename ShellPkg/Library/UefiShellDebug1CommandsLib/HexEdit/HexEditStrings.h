// The hex editor's strings: start-up and end messages, the menu rows' names, the help screen and its man page.
#pragma once

#include "EditorShared/EditorShared.h"

// Gives the hex editor its texts: fixed string identifiers, the manual page, and a table that ties
// each identifier to its text. Other code names a text by its identifier, as HexEditorInit does
// for its failure messages and kMenuItems for the menu rows. The numbers count on from each
// explicit value, so the menu names are 52 to 60 and the help rows 61 to 75. An enumerator put in
// the middle therefore shifts those after it, up to the next explicit value. An identifier added
// here also needs its row in kHexEditStrings.
enum : EFI_STRING_ID {
  STR_HEXEDIT_INIT_FAILED_TITLEBAR = 45,
  STR_HEXEDIT_INIT_FAILED_MAINMENU,
  STR_HEXEDIT_INIT_FAILED_STATUSBAR,
  STR_HEXEDIT_INIT_FAILED_BUFFERIMAGE,
  // Explicit because 49 is left out: counting on from 45, the four failures above end at 48.
  STR_HEXEDIT_CLEANUP_FAILED_BUFFERIMAGE = 50,
  // 51 is left out as well; from here the numbers run without a gap to STR_HEXEDIT_UNKNOWN_EDITOR
  // at 77.
  STR_HEXEDIT_LIBMENUBAR_OPEN_FILE = 52,
  STR_HEXEDIT_LIBMENUBAR_OPEN_DISK,
  STR_HEXEDIT_LIBMENUBAR_OPEN_MEMORY,
  STR_HEXEDIT_LIBMENUBAR_SAVE_BUFFER,
  STR_HEXEDIT_LIBMENUBAR_SELECT_START,
  STR_HEXEDIT_LIBMENUBAR_SELECT_END,
  STR_HEXEDIT_LIBMENUBAR_CUT,
  STR_HEXEDIT_LIBMENUBAR_PASTE,
  STR_HEXEDIT_LIBMENUBAR_GO_TO_OFFSET,
  // The key rows below must be kept in step by hand with kMenuItems and ControlTable in
  // MainHexEditor.cpp. Ctrl-G and F1, for instance, both lead to HexCommandGoToOffset there.
  STR_HEXEDIT_HELP_HELP,
  STR_HEXEDIT_HELP_BLANK,
  STR_HEXEDIT_HELP_TITLE,
  STR_HEXEDIT_HELP_DIV,
  STR_HEXEDIT_HELP_GO_TO_OFFSET,
  STR_HEXEDIT_HELP_SAVE_BUFFER,
  STR_HEXEDIT_HELP_EXIT,
  STR_HEXEDIT_HELP_SELECT_START,
  STR_HEXEDIT_HELP_SELECT_END,
  STR_HEXEDIT_HELP_CUT,
  STR_HEXEDIT_HELP_PASTE,
  STR_HEXEDIT_HELP_OPEN_FILE,
  STR_HEXEDIT_HELP_OPEN_DISK,
  STR_HEXEDIT_HELP_OPEN_MEMORY,
  STR_HEXEDIT_HELP_EXIT_HELP,
  STR_HEXEDIT_INIT_FAILED,
  STR_HEXEDIT_UNKNOWN_EDITOR,
  // Set far from the run above, so texts added after 77 do not move it.
  STR_GET_HELP_HEXEDIT = 790,
};

// Adjacent literals are joined into one string, so each needs its own line break or two lines run
// together. The .TH and .SH marks divide the page into title and sections and must stay at the
// start of a line. Two limits told here are kept in code: the 4 GiB boundary by
// HexMemRangeIsValid, the unchanged length of a memory buffer by HexMemImageSave.
inline constexpr CONST CHAR16 kHelpHexEdit[] =
    u".TH hexedit 0 \"Provides a full screen hex editor for files, block devices, or memory.\"\r\n"
    u".SH NAME\r\n"
    u"Provides a full screen hex editor for files, block devices, or memory.\r\n"
    u".SH SYNOPSIS\r\n"
    u"HEXEDIT [[-f] filename | [-d diskname offset size] | [-m address size]]\r\n"
    u".SH OPTIONS\r\n"
    u"  -f       - The file to edit (the default kind).\r\n"
    u"  -d       - A range of blocks of the block device with that mapping name.\r\n"
    u"  -m       - A range of memory, ending at or below the 4 GiB boundary.\r\n"
    u"  filename - The file; without any argument a new file NewFileN.bin.\r\n"
    u"  diskname - The mapping name of a block device, such as blk0.\r\n"
    u"  offset   - The first block (-d) or the address (-m).\r\n"
    u"  size     - The number of blocks (-d) or of bytes (-m).\r\n"
    u".SH DESCRIPTION\r\n"
    u"NOTES:\r\n"
    u"  1. Numbers are decimal when they are decimal numbers, else hexadecimal.\r\n"
    u"  2. A disk or memory buffer is written back only after the question\r\n"
    u"     \"Dangerous to save disk/mem buffer\" is answered with Yes, and always with the\r\n"
    u"     length it was read with.\r\n"
    u"  3. Ctrl-E shows the keys of the commands; Ctrl-Q or F3 leaves the editor.\r\n"
    u".SH EXAMPLES\r\n"
    u"EXAMPLES:\r\n"
    u"  * To edit a file:\r\n"
    u"    fs0:\\> hexedit test.bin\r\n"
    u"  * To edit the first two blocks of a disk:\r\n"
    u"    fs0:\\> hexedit -d blk0 0 2\r\n"
    u".SH RETURNVALUES\r\n"
    u"RETURN VALUES:\r\n"
    u"  SHELL_SUCCESS             The editor ran and ended.\r\n"
    u"  SHELL_INVALID_PARAMETER   An argument was missing, unknown, invalid or too many.\r\n"
    u"  SHELL_UNSUPPORTED         The editor could not start or ended with an error.\r\n"
    u"  SHELL_NOT_FOUND           There is no current directory for a new file.\r\n";

// Each row carries its own identifier, so the gaps at 49 and 51 need no filler. %E, %H and %N
// switch the shell's output to error, highlighted and normal text; a text that leaves normal
// returns with %N, or later output would keep the colour. The help rows are padded with blanks, so
// keep their width when changing one.
inline constexpr HiiBuild::StringEntry kHexEditStrings[] = {
    {STR_HEXEDIT_INIT_FAILED_TITLEBAR, u"%EMainEditor init failed on TitleBar init\r\n%N"},
    {STR_HEXEDIT_INIT_FAILED_MAINMENU, u"%EMainEditor init failed on MainMenu init\r\n%N"},
    {STR_HEXEDIT_INIT_FAILED_STATUSBAR, u"%EMainEditor init failed on StatusBar init\r\n%N"},
    {STR_HEXEDIT_INIT_FAILED_BUFFERIMAGE, u"%EMainEditor init failed on BufferImage init\r\n%N"},
    {STR_HEXEDIT_CLEANUP_FAILED_BUFFERIMAGE, u"BufferImage cleanup failed\r\n"},
    {STR_HEXEDIT_LIBMENUBAR_OPEN_FILE, u"Open File"},
    {STR_HEXEDIT_LIBMENUBAR_OPEN_DISK, u"Open Disk"},
    {STR_HEXEDIT_LIBMENUBAR_OPEN_MEMORY, u"Open Memory"},
    {STR_HEXEDIT_LIBMENUBAR_SAVE_BUFFER, u"Save Buffer"},
    {STR_HEXEDIT_LIBMENUBAR_SELECT_START, u"Select Start"},
    {STR_HEXEDIT_LIBMENUBAR_SELECT_END, u"Select End"},
    {STR_HEXEDIT_LIBMENUBAR_CUT, u"Cut"},
    {STR_HEXEDIT_LIBMENUBAR_PASTE, u"Paste"},
    {STR_HEXEDIT_LIBMENUBAR_GO_TO_OFFSET, u"Go To Offset"},
    {STR_HEXEDIT_HELP_HELP, u"Help                                                        \r\n"},
    {STR_HEXEDIT_HELP_BLANK, u"                                                            \r\n"},
    {STR_HEXEDIT_HELP_TITLE, u"Control Key   Function Key   Command                        \r\n"},
    {STR_HEXEDIT_HELP_DIV, u"-----------   ------------   -------                        \r\n"},
    {STR_HEXEDIT_HELP_GO_TO_OFFSET, u"Ctrl-G        F1             Go To Offset                   \r\n"},
    {STR_HEXEDIT_HELP_SAVE_BUFFER, u"Ctrl-S        F2             Save Buffer                    \r\n"},
    {STR_HEXEDIT_HELP_EXIT, u"Ctrl-Q        F3             Exit                           \r\n"},
    {STR_HEXEDIT_HELP_SELECT_START, u"Ctrl-T        F4             Select Start                   \r\n"},
    {STR_HEXEDIT_HELP_SELECT_END, u"Ctrl-D        F5             Select End                     \r\n"},
    {STR_HEXEDIT_HELP_CUT, u"Ctrl-X        F6             Cut                            \r\n"},
    {STR_HEXEDIT_HELP_PASTE, u"Ctrl-V        F7             Paste                          \r\n"},
    {STR_HEXEDIT_HELP_OPEN_FILE, u"Ctrl-O        F8             Open File                      \r\n"},
    {STR_HEXEDIT_HELP_OPEN_DISK, u"Ctrl-I        F9             Open Disk                      \r\n"},
    {STR_HEXEDIT_HELP_OPEN_MEMORY, u"Ctrl-M        F10            Open Memory                    \r\n"},
    {STR_HEXEDIT_HELP_EXIT_HELP, u"Use Ctrl-W to exit this help                                \r\n"},
    {STR_HEXEDIT_INIT_FAILED, u"%Hhexedit%N: Initialization failed\r\n"},
    {STR_HEXEDIT_UNKNOWN_EDITOR, u"%Hhexedit%N: Unknown editor error\r\n"},
    {STR_GET_HELP_HEXEDIT, kHelpHexEdit},
};
