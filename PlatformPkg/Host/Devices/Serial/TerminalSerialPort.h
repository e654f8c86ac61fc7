// A serial port over a host terminal device (the far side of a pseudo-terminal, for instance): the settings
// of SetAttributes become the terminal's, so stty on the same device shows them, and its device path's UART
// node; bytes go through it.
#pragma once

#include <Protocol/SerialIo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Machine.h"
#include "Devices/Common/BoundProtocol.h"
#include "Devices/Serial/UartController.h"

namespace hostfw::serial {

class TerminalSerialPort {
 public:
  TerminalSerialPort(const TerminalSerialPort &) = delete;
  TerminalSerialPort &operator=(const TerminalSerialPort &) = delete;
  ~TerminalSerialPort();

  // Opens the terminal and gives it the default settings (115200 baud, 8 data bits, no parity, 1 stop bit);
  // null with the reason when it is no terminal.
  static std::unique_ptr<TerminalSerialPort> Open(const std::string &path, std::string &error);
  // The port on a handle of its own, with a device path of a UART behind the platform's serial controller,
  // and that controller on the handle after it.
  EFI_STATUS Install(Machine &machine);

 private:
  explicit TerminalSerialPort(int fd) : fd_(fd) {}

  // The settings asked for as the terminal's; EFI_INVALID_PARAMETER for one it cannot take.
  EFI_STATUS Apply(UINT64 baudRate, EFI_PARITY_TYPE parity, UINT8 dataBits, EFI_STOP_BITS_TYPE stopBits);
  // The handle's path renamed after the settings in mode_, once it is installed.
  EFI_STATUS RenamePath();

  static EFI_STATUS EFIAPI Reset(EFI_SERIAL_IO_PROTOCOL *This);
  static EFI_STATUS EFIAPI SetAttributes(EFI_SERIAL_IO_PROTOCOL *This, UINT64 BaudRate, UINT32 ReceiveFifoDepth,
                                         UINT32 Timeout, EFI_PARITY_TYPE Parity, UINT8 DataBits,
                                         EFI_STOP_BITS_TYPE StopBits);
  static EFI_STATUS EFIAPI SetControl(EFI_SERIAL_IO_PROTOCOL *This, UINT32 Control);
  static EFI_STATUS EFIAPI GetControl(EFI_SERIAL_IO_PROTOCOL *This, UINT32 *Control);
  static EFI_STATUS EFIAPI Write(EFI_SERIAL_IO_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI Read(EFI_SERIAL_IO_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);

  int fd_;
  EFI_SERIAL_IO_MODE mode_ = {};
  BoundProtocol<EFI_SERIAL_IO_PROTOCOL, TerminalSerialPort> protocol_ = {};
  std::vector<std::uint8_t> devicePath_;
  EFI_BOOT_SERVICES *bs_ = nullptr;
  EFI_HANDLE handle_ = nullptr;
  std::unique_ptr<UartController> controller_;
};

}  // namespace hostfw::serial
