// The debug UART, polled and transmit-only, through IoLib so that the host reaches hostfw's model.
#include <Library/IoLib.h>
#include <Library/SerialPortLib.h>

namespace {

// A UART that never drains must not hang the image for ever: after this many polls the wait gives
// up. It is far longer than a working UART takes to send a FIFO's worth of bytes.
constexpr UINTN PollLimit = 1000000;

UINT32 Register(UINTN Offset) {
  return MmioLoad32(PcdDebugUartBase + Offset);
}

VOID SetRegister(UINTN Offset, UINT32 Value) {
  MmioStore32(PcdDebugUartBase + Offset, Value);
}

// TRUE once FLAGS & Mask reads as Wanted, FALSE when the poll limit runs out first.
BOOLEAN WaitForFlags(UINT32 Mask, UINT32 Wanted) {
  for (UINTN Poll = 0; Poll < PollLimit; Poll++) {
    if ((Register(DEBUG_UART_FLAGS) & Mask) == Wanted) {
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN RunsWithOurSettings() {
  return (Register(DEBUG_UART_CONTROL) & DEBUG_UART_CONTROL_ENABLE) != 0 &&
         Register(DEBUG_UART_LINE_CONTROL) == DEBUG_UART_LINE_CONTROL_8N1_FIFO &&
         Register(DEBUG_UART_INT_DIVISOR) == DEBUG_UART_INT_DIVISOR_VALUE &&
         Register(DEBUG_UART_FRAC_DIVISOR) == DEBUG_UART_FRAC_DIVISOR_VALUE;
}

}  // namespace

EFI_STATUS EFIAPI DebugSerialPortSetup() {
  if (PcdDebugUartBase == 0 || RunsWithOurSettings()) {
    return EFI_SUCCESS;
  }
  // Reprogramming cuts off what the FIFO still holds; a FIFO that never empties is reprogrammed anyway.
  WaitForFlags(DEBUG_UART_FLAGS_TX_EMPTY, DEBUG_UART_FLAGS_TX_EMPTY);
  SetRegister(DEBUG_UART_CONTROL, 0);
  SetRegister(DEBUG_UART_INT_DIVISOR, DEBUG_UART_INT_DIVISOR_VALUE);
  SetRegister(DEBUG_UART_FRAC_DIVISOR, DEBUG_UART_FRAC_DIVISOR_VALUE);
  SetRegister(DEBUG_UART_LINE_CONTROL, DEBUG_UART_LINE_CONTROL_8N1_FIFO);
  SetRegister(DEBUG_UART_ERROR_CLEAR, 0);
  SetRegister(DEBUG_UART_CONTROL, DEBUG_UART_CONTROL_RUNNING);
  return EFI_SUCCESS;
}

VOID EFIAPI DebugSerialPortWrite(IN CONST UINT8 *Buffer, IN UINTN Count) {
  if (PcdDebugUartBase == 0) {
    return;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    // A stuck transmitter drops the rest of the text rather than the image.
    if (!WaitForFlags(DEBUG_UART_FLAGS_TX_FULL, 0)) {
      return;
    }
    MmioStore8(PcdDebugUartBase + DEBUG_UART_DATA, Buffer[Index]);
  }
}
