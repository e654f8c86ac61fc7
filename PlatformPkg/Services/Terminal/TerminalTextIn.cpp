// Simple text input on a terminal: the bytes the port has are decoded into keys when a key is asked for or
// waited for; nothing is read from the port otherwise.
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "TerminalImpl.h"

namespace {

// Moves what the port has into the input buffer, as far as it has room.
void ReadPort(TERMINAL_DEV *Terminal) {
  while (Terminal->InputCount < TERMINAL_INPUT_BYTES) {
    const UINTN Room = TERMINAL_INPUT_BYTES - Terminal->InputCount;
    UINTN Size = Room;
    const EFI_STATUS Status =
        Terminal->SerialIo->Read(Terminal->SerialIo, &Size, Terminal->Input + Terminal->InputCount);
    Terminal->InputCount += Size < Room ? Size : Room;
    if (EFI_ERROR(Status) || Size == 0) {
      return;
    }
  }
}

// The next key of the buffer; EFI_NOT_READY when none is complete.
EFI_STATUS NextKey(TERMINAL_DEV *Terminal, EFI_INPUT_KEY *Key) {
  ReadPort(Terminal);
  while (Terminal->InputCount > 0) {
    // The port had nothing more just now, so what is buffered is all there is of this key.
    const UINTN Used = DecodeTerminalKey(Terminal->Input, Terminal->InputCount, Terminal->Type, true, Key);
    CopyMem(Terminal->Input, Terminal->Input + Used, Terminal->InputCount - Used);
    Terminal->InputCount -= Used;
    if (Key->ScanCode != SCAN_NULL || Key->UnicodeChar != 0) {
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_READY;
}

EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN) {
  TERMINAL_DEV *Terminal = TerminalFromTextIn(This);
  Terminal->InputCount = 0;
  UINT8 Discard[TERMINAL_INPUT_BYTES];
  for (UINTN Round = 0; Round < 64; ++Round) {
    UINTN Size = sizeof(Discard);
    if (EFI_ERROR(Terminal->SerialIo->Read(Terminal->SerialIo, &Size, Discard)) || Size == 0) {
      break;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key) {
  if (Key == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return NextKey(TerminalFromTextIn(This), Key);
}

VOID EFIAPI WaitForKeyNotify(EFI_EVENT Event, VOID *Context) {
  auto *Terminal = static_cast<TERMINAL_DEV *>(Context);
  ReadPort(Terminal);
  if (Terminal->InputCount > 0) {
    gBS->SignalEvent(Event);
  }
}

}  // namespace

TERMINAL_DEV *TerminalFromTextIn(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This) {
  return reinterpret_cast<TERMINAL_DEV *>(reinterpret_cast<UINT8 *>(This) - OFFSET_OF(TERMINAL_DEV, TextIn));
}

EFI_STATUS TerminalTextInInit(TERMINAL_DEV *Terminal) {
  Terminal->TextIn = {Reset, ReadKeyStroke, nullptr};
  return gBS->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitForKeyNotify, Terminal, &Terminal->TextIn.WaitForKey);
}

VOID TerminalTextInClose(TERMINAL_DEV *Terminal) {
  if (Terminal->TextIn.WaitForKey != nullptr) {
    gBS->CloseEvent(Terminal->TextIn.WaitForKey);
    Terminal->TextIn.WaitForKey = nullptr;
  }
}
