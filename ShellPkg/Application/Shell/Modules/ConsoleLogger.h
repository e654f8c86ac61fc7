// The console logger: a text-output protocol in place of the system table's console output that passes
// everything to the real console, records text and attributes in a scroll-back history of several screens,
// pages output when page break is on and holds it while Ctrl-S pauses it.
#pragma once

#include <Uefi.h>
#include <Protocol/SimpleTextOut.h>

// What the user answered at the page-break prompt.
enum CONSOLE_LOGGER_PAGE_ANSWER { LoggerPageNoAnswer, LoggerPageContinue, LoggerPageQuit };

// The shell's state the logger follows, and the shell's page-break prompt, which prints through the console.
struct CONSOLE_LOGGER_SHELL {
  BOOLEAN NoConsoleOut;             // -noconsoleout refuses drawing; set here once the options are read
  BOOLEAN *PageBreakEnabled;        // the shell's page-break mode
  BOOLEAN *OutputPaused;            // set by the Ctrl-S notification, cleared here
  CONST EFI_EVENT *ExecutionBreak;  // signalled on a 'Q' answer; the event may still be NULL
  EFI_STATUS (*PromptQuitContinue)(OUT CONSOLE_LOGGER_PAGE_ANSWER *Answer);
};

inline constexpr UINTN CONSOLE_LOGGER_SIGNATURE = 0x44506F63;  // "coPD"

struct CONSOLE_LOGGER_STATE {
  UINTN Signature;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL LoggerConOut;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *OldConOut;
  EFI_HANDLE OldConOutHandle;
  UINTN ScreenCount;
  CHAR16 *TextHistory;  // rows of ScreenColumns + 2 characters, the last two always NUL
  UINTN BufferSize;
  UINTN OriginalStartRow;  // history row in the live screen's top line
  UINTN CurrentStartRow;   // history row in the top line now (smaller while scrolled back)
  UINTN RowsPerScreen;
  UINTN ScreenColumns;
  INT32 *AttribHistory;  // rows of ScreenColumns cells
  UINTN AttribSize;
  EFI_SIMPLE_TEXT_OUTPUT_MODE HistoryMode;  // CursorRow is a history row
  BOOLEAN OutputEnabled;                    // FALSE after 'Q' until the line runner enables it again
  UINTN LinesSincePause;                    // reset by the line runner before each line
  CONSOLE_LOGGER_SHELL Shell;
};

// Builds the logger over the system table's console output, installs its protocol on ImageHandle and puts it
// in the system table (the table's CRC recomputed). On failure nothing is left and *ConsoleInfo is NULL.
EFI_STATUS ConsoleLoggerInstall(IN EFI_HANDLE ImageHandle, IN UINTN ScreenCount, IN CONST CONSOLE_LOGGER_SHELL *Shell,
                                OUT CONSOLE_LOGGER_STATE **ConsoleInfo);
// To be called after every change of the system table's consoles.
VOID ShellUpdateSystemTableCrc(IN OUT EFI_SYSTEM_TABLE *SystemTable);
// Puts the real console back into the system table, uninstalls the protocol and frees the logger.
EFI_STATUS ConsoleLoggerUninstall(IN EFI_HANDLE ImageHandle, IN CONSOLE_LOGGER_STATE *ConsoleInfo);

// Frees both history buffers; the logger records nothing until they are made again.
VOID LoggerFreeBuffers(IN OUT CONSOLE_LOGGER_STATE *ConsoleInfo);
// (Re)makes the history for the console's current mode; the history is lost.
EFI_STATUS LoggerResetBuffers(IN OUT CONSOLE_LOGGER_STATE *ConsoleInfo);
// Half a screen of scroll-back: Forward FALSE for Page Up, TRUE for Page Down.
EFI_STATUS LoggerScrollPage(IN BOOLEAN Forward, IN OUT CONSOLE_LOGGER_STATE *ConsoleInfo);
// Redraws the real screen from the history at CurrentStartRow.
EFI_STATUS LoggerRepaint(IN OUT CONSOLE_LOGGER_STATE *ConsoleInfo);
// Fills the history rows from FirstRow to the end with blanks of Attribute.
VOID LoggerBlankRows(IN OUT CONSOLE_LOGGER_STATE *ConsoleInfo, IN UINTN FirstRow, IN INT32 Attribute);
// Records text in the history as the real console shows it.
VOID LoggerAppend(IN OUT CONSOLE_LOGGER_STATE *ConsoleInfo, IN CONST CHAR16 *String);
// Writes to the real console and records what it took.
EFI_STATUS LoggerWrite(IN OUT CONSOLE_LOGGER_STATE *ConsoleInfo, IN CHAR16 *String);
// The logger's OutputString: Ctrl-S pause, disabled output, paging.
EFI_STATUS EFIAPI LoggerOutputString(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN CHAR16 *String);
// The record behind a protocol pointer, NULL when the signature does not match.
CONSOLE_LOGGER_STATE *LoggerFromProtocol(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);
