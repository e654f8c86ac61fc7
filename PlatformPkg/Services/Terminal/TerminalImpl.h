// A terminal on a serial port: the child handle of a serial I/O controller, named by the serial path and a
// terminal-type node, with simple text input and output spoken as the escape sequences of that type.
#pragma once

#include <Uefi.h>
#include <Protocol/DevicePath.h>
#include <Protocol/SerialIo.h>
#include <Protocol/SimpleTextIn.h>
#include <Protocol/SimpleTextOut.h>

enum TERMINAL_TYPE : UINT8 { TerminalPcAnsi, TerminalVt100, TerminalVt100Plus, TerminalVtUtf8, TerminalTtyTerm };

inline constexpr UINTN TERMINAL_COLUMNS = 80, TERMINAL_ROWS = 25;
// Bytes read from the port and not yet decoded: enough for the longest escape sequence.
inline constexpr UINTN TERMINAL_INPUT_BYTES = 16;

struct TERMINAL_DEV {
  UINT64 Signature;
  EFI_HANDLE Controller;
  EFI_HANDLE Handle;
  EFI_SERIAL_IO_PROTOCOL *SerialIo;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;
  TERMINAL_TYPE Type;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL TextIn;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL TextOut;
  EFI_SIMPLE_TEXT_OUTPUT_MODE Mode;
  UINT8 Input[TERMINAL_INPUT_BYTES];
  UINTN InputCount;
};

inline constexpr UINT64 TERMINAL_DEV_SIGNATURE = 0x5645444d52455454ull;  // "TTERMDEV"

// The terminal type a vendor node names; FALSE for a node that names none.
bool TerminalTypeOfNode(const EFI_DEVICE_PATH_PROTOCOL *Node, TERMINAL_TYPE *Type);
// The GUID of a terminal type's vendor node.
const EFI_GUID *TerminalTypeGuid(TERMINAL_TYPE Type);

// Fills the protocols of a new terminal; the input's wait event is created here.
EFI_STATUS TerminalTextInInit(TERMINAL_DEV *Terminal);
VOID TerminalTextInClose(TERMINAL_DEV *Terminal);
VOID TerminalTextOutInit(TERMINAL_DEV *Terminal);

TERMINAL_DEV *TerminalFromTextIn(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This);
TERMINAL_DEV *TerminalFromTextOut(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);

// The key a terminal's bytes begin with: how many bytes it takes, 0 while a sequence is incomplete. With
// Final (nothing more is coming) a lone Esc is the Esc key and an unknown sequence is dropped.
UINTN DecodeTerminalKey(const UINT8 *Bytes, UINTN Count, TERMINAL_TYPE Type, bool Final, EFI_INPUT_KEY *Key);
