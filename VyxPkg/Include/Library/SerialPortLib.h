// The debug UART: a PL011 at PcdDebugUartBase, polled and transmit-only.
#pragma once

#include <Uefi.h>

// 0 means the build has no debug UART: set-up and writes then do nothing.
inline constexpr UINTN PcdDebugUartBase = VYX_DEBUG_UART_BASE;

inline constexpr UINTN DEBUG_UART_DATA = 0x00;
inline constexpr UINTN DEBUG_UART_ERROR_CLEAR = 0x04;
inline constexpr UINTN DEBUG_UART_FLAGS = 0x18;
inline constexpr UINTN DEBUG_UART_INT_DIVISOR = 0x24;
inline constexpr UINTN DEBUG_UART_FRAC_DIVISOR = 0x28;
inline constexpr UINTN DEBUG_UART_LINE_CONTROL = 0x2C;
inline constexpr UINTN DEBUG_UART_CONTROL = 0x30;

inline constexpr UINT32 DEBUG_UART_FLAGS_TX_FULL = 0x20;
inline constexpr UINT32 DEBUG_UART_FLAGS_TX_EMPTY = 0x80;
inline constexpr UINT32 DEBUG_UART_CONTROL_ENABLE = 0x001;
inline constexpr UINT32 DEBUG_UART_CONTROL_RUNNING = 0x301;
inline constexpr UINT32 DEBUG_UART_LINE_CONTROL_8N1_FIFO = 0x70;
inline constexpr UINT32 DEBUG_UART_INT_DIVISOR_VALUE = 13;
inline constexpr UINT32 DEBUG_UART_FRAC_DIVISOR_VALUE = 1;

// Programs the UART unless it already runs with these settings. Always EFI_SUCCESS.
EFI_STATUS EFIAPI DebugSerialPortSetup();
// Writes Count bytes, waiting while the transmit FIFO is full.
VOID EFIAPI DebugSerialPortWrite(IN CONST UINT8 *Buffer, IN UINTN Count);
