// EFI_SERIAL_IO_PROTOCOL: a serial port's settings and its byte stream.
#pragma once

#include <Uefi.h>

// A caller sets the line up through SetAttributes and SetControl, then moves bytes with Write and
// Read, whose BufferSize carries the request in and the count done out. Mode points to the
// settings in force, so the present values can be read without a call. Every call takes the
// protocol instance first.
struct EFI_SERIAL_IO_PROTOCOL;

// The zero value asks the driver for its own default and does not mean no parity, which is 1.
enum EFI_PARITY_TYPE : UINT32 { DefaultParity, NoParity, EvenParity, OddParity, MarkParity, SpaceParity };
enum EFI_STOP_BITS_TYPE : UINT32 { DefaultStopBits, OneStopBit, OneFiveStopBits, TwoStopBits };

struct EFI_SERIAL_IO_MODE {
  UINT32 ControlMask;
  // Microseconds allowed for each character, not for a whole transfer.
  UINT32 Timeout;
  UINT64 BaudRate;
  UINT32 ReceiveFifoDepth;
  UINT32 DataBits;
  // Parity and StopBits hold EFI_PARITY_TYPE and EFI_STOP_BITS_TYPE values as plain integers.
  UINT32 Parity;
  UINT32 StopBits;
};

using EFI_SERIAL_RESET = EFI_STATUS(EFIAPI *)(IN EFI_SERIAL_IO_PROTOCOL *This);
using EFI_SERIAL_SET_ATTRIBUTES = EFI_STATUS(EFIAPI *)(IN EFI_SERIAL_IO_PROTOCOL *This, IN UINT64 BaudRate,
                                                       IN UINT32 ReceiveFifoDepth, IN UINT32 Timeout,
                                                       IN EFI_PARITY_TYPE Parity, IN UINT8 DataBits,
                                                       IN EFI_STOP_BITS_TYPE StopBits);
using EFI_SERIAL_SET_CONTROL_BITS = EFI_STATUS(EFIAPI *)(IN EFI_SERIAL_IO_PROTOCOL *This, IN UINT32 Control);
using EFI_SERIAL_GET_CONTROL_BITS = EFI_STATUS(EFIAPI *)(IN EFI_SERIAL_IO_PROTOCOL *This, OUT UINT32 *Control);
using EFI_SERIAL_WRITE = EFI_STATUS(EFIAPI *)(IN EFI_SERIAL_IO_PROTOCOL *This, IN OUT UINTN *BufferSize,
                                              IN VOID *Buffer);
using EFI_SERIAL_READ = EFI_STATUS(EFIAPI *)(IN EFI_SERIAL_IO_PROTOCOL *This, IN OUT UINTN *BufferSize,
                                             OUT VOID *Buffer);

struct EFI_SERIAL_IO_PROTOCOL {
  UINT32 Revision;
  EFI_SERIAL_RESET Reset;
  EFI_SERIAL_SET_ATTRIBUTES SetAttributes;
  EFI_SERIAL_SET_CONTROL_BITS SetControl;
  EFI_SERIAL_GET_CONTROL_BITS GetControl;
  EFI_SERIAL_WRITE Write;
  // A timeout can end the call early with fewer bytes than asked for, so check BufferSize
  // afterwards.
  EFI_SERIAL_READ Read;
  EFI_SERIAL_IO_MODE *Mode;
};

inline constexpr UINT32 EFI_SERIAL_IO_PROTOCOL_REVISION = 0x00010000;

inline constinit EFI_GUID gEfiSerialIoProtocolGuid = {
    0xbb25cf6f, 0xf1d4, 0x11d2, {0x9a, 0x0c, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0xfd}};
