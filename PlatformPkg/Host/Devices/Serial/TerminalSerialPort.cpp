/*
 * Carries EFI serial I/O calls to a host terminal through one nonblocking file descriptor. Open
 * sets the terminal to the defaults and fills the protocol table; Install then publishes that
 * table with a device path and puts a UartController in front of it. Changes of settings go
 * through Apply, which alone alters the terminal's settings, and SetAttributes updates mode_ only
 * after Apply succeeds. The UART node of the device path is built from mode_, so it follows what
 * the terminal took.
 */
#include "Devices/Serial/TerminalSerialPort.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "Devices/DevicePaths/DevicePathBuilder.h"

namespace hostfw::serial {

namespace {

constexpr UINT64 kDefaultBaudRate = 115200;
constexpr UINT8 kDefaultDataBits = 8;
constexpr UINT32 kFifoDepth = 1;
constexpr UINT32 kTimeout = 1000000;  // microseconds, as UEFI's default

struct Speed {
  UINT64 baud;
  speed_t code;
};
// Apply takes only the rates listed here, since termios names each speed by a code; 14400, for
// instance, is refused.
constexpr Speed kSpeeds[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},
                             {150, B150},       {200, B200},       {300, B300},       {600, B600},
                             {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
                             {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                             {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};

// The platform's serial controller: the second serial port.
devicepaths::DevicePathBuilder ControllerPath() {
  // No end node is added here, so PortPath can append the UART node while Install ends the same
  // prefix for the controller. That keeps the controller's path a true prefix of the port's.
  devicepaths::DevicePathBuilder path;
  path.pciRoot(0).pci(0x1E, 0).acpi(EISA_PNP_ID(0x0501), 1);
  return path;
}

std::vector<std::uint8_t> PortPath(const EFI_SERIAL_IO_MODE &mode) {
  return ControllerPath()
      .uart(mode.BaudRate, static_cast<UINT8>(mode.DataBits), static_cast<UINT8>(mode.Parity),
            static_cast<UINT8>(mode.StopBits))
      .end();
}

}  // namespace

TerminalSerialPort::~TerminalSerialPort() {
  close(fd_);
}

std::unique_ptr<TerminalSerialPort> TerminalSerialPort::Open(const std::string &path, std::string &error) {
  // O_NOCTTY keeps the device from becoming this process's controlling terminal, and O_NONBLOCK
  // lets Read and Write return at once instead of stalling the firmware.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || !isatty(fd)) {
    // The errno text is added only when open itself failed; a file that opened but is no terminal
    // gets the plain message and is closed here, as no port owns it yet.
    error = "--serial-port: " + path + " is no terminal" + (fd < 0 ? std::string(": ") + std::strerror(errno) : "");
    if (fd >= 0) {
      close(fd);
    }
    return nullptr;
  }
  // The port owns the descriptor from here on, so the failure return below closes it through the
  // destructor.
  auto port = std::unique_ptr<TerminalSerialPort>(new TerminalSerialPort(fd));
  port->mode_ = {0, kTimeout, kDefaultBaudRate, kFifoDepth, kDefaultDataBits, NoParity, OneStopBit};
  if (EFI_ERROR(port->Apply(kDefaultBaudRate, NoParity, kDefaultDataBits, OneStopBit))) {
    error = "--serial-port: " + path + " does not take the default settings";
    return nullptr;
  }
  // The table holds the addresses of mode_ and of the port itself, so the object has to stay where
  // it was allocated.
  port->protocol_ = {
      {EFI_SERIAL_IO_PROTOCOL_REVISION, Reset, SetAttributes, SetControl, GetControl, Write, Read, &port->mode_},
      port.get()};
  return port;
}

EFI_STATUS TerminalSerialPort::Install(Machine &machine) {
  bs_ = machine.BootServices();
  // Boot services keep the pointer to these bytes, not a copy, so devicePath_ must hold the buffer
  // for as long as it is installed.
  devicePath_ = PortPath(mode_);
  EFI_STATUS status =
      bs_->InstallProtocolInterface(&handle_, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, devicePath_.data());
  if (!EFI_ERROR(status)) {
    status =
        bs_->InstallProtocolInterface(&handle_, &gEfiSerialIoProtocolGuid, EFI_NATIVE_INTERFACE, &protocol_.protocol);
  }
  if (!EFI_ERROR(status)) {
    // The controller works on this port's own protocol table, so settings it passes on take the
    // same way through SetAttributes as a caller's.
    controller_ =
        std::make_unique<UartController>(*bs_, machine.FirmwareImage(), ControllerPath().end(), protocol_.protocol);
    status = controller_->Install();
  }
  return status;
}

// Builds the path afresh from mode_ and reinstalls it only if the bytes differ: going from 115200
// to 9600 baud changes the UART node, while setting a new timeout changes nothing in it. Before
// Install there is no handle, and Install builds the path from mode_ itself.
EFI_STATUS TerminalSerialPort::RenamePath() {
  std::vector<std::uint8_t> renamed = PortPath(mode_);
  if (handle_ == nullptr || renamed == devicePath_) {
    return EFI_SUCCESS;
  }
  const EFI_STATUS status =
      bs_->ReinstallProtocolInterface(handle_, &gEfiDevicePathProtocolGuid, devicePath_.data(), renamed.data());
  if (!EFI_ERROR(status)) {
    // Swapping moves the buffer whose address was just installed into devicePath_ without
    // relocating it; copying the bytes would leave the handle pointing at a local that is freed on
    // return. After a failure the old buffer is kept.
    devicePath_.swap(renamed);
  }
  return status;
}

// Checks the settings, writes them to the terminal and reads them back. It leaves mode_ alone,
// which is why Reset can pass mode_ in again. Defaults must be filled in by the caller: a baud
// rate or data bits of 0 are refused here.
EFI_STATUS TerminalSerialPort::Apply(UINT64 baudRate, EFI_PARITY_TYPE parity, UINT8 dataBits,
                                     EFI_STOP_BITS_TYPE stopBits) {
  const Speed *speed = nullptr;
  for (const Speed &each : kSpeeds) {
    speed = each.baud == baudRate ? &each : speed;
  }
  // A terminal has no mark or space parity and no one and a half stop bits.
  if (speed == nullptr || dataBits < 5 || dataBits > 8 || parity > OddParity || stopBits == OneFiveStopBits ||
      stopBits > TwoStopBits) {
    return EFI_INVALID_PARAMETER;
  }
  termios before{};
  if (tcgetattr(fd_, &before) != 0) {
    return EFI_DEVICE_ERROR;
  }
  termios settings = before;
  // Raw mode switches off echo, line editing and character translation, so bytes pass unchanged.
  // It also sets 8 data bits without parity, so the framing asked for has to be put in afterwards.
  cfmakeraw(&settings);
  constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // The range check above keeps the index within the table: 5 data bits give index 0 and CS5, 8
  // give index 3 and CS8. CLOCAL ignores the modem control lines, and CREAD enables the receiver.
  settings.c_cflag = (settings.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB)) | kSizes[dataBits - 5] | CREAD | CLOCAL;
  // PARENB switches parity on and PARODD only selects its kind, so odd parity needs both flags.
  settings.c_cflag |= parity == EvenParity ? PARENB : parity == OddParity ? PARENB | PARODD : 0;
  settings.c_cflag |= stopBits == TwoStopBits ? CSTOPB : 0;
  if (cfsetispeed(&settings, speed->code) != 0 || cfsetospeed(&settings, speed->code) != 0 ||
      tcsetattr(fd_, TCSANOW, &settings) != 0) {
    return EFI_DEVICE_ERROR;
  }
  // A terminal may keep some settings its own way (a pseudo-terminal has 8 data bits and no parity): what
  // it did not take is refused, and it keeps what it had.
  constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CSTOPB;
  // tcsetattr reports success if it could make even one of the changes, so only reading the
  // settings back shows whether the framing and speed were all taken.
  termios taken{};
  if (tcgetattr(fd_, &taken) != 0) {
    return EFI_DEVICE_ERROR;
  }
  if ((taken.c_cflag & kFraming) != (settings.c_cflag & kFraming) || cfgetospeed(&taken) != speed->code) {
    tcsetattr(fd_, TCSANOW, &before);
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

// Applies the settings in mode_ once more, which also restores raw mode if something else changed
// the terminal meanwhile.
EFI_STATUS EFIAPI TerminalSerialPort::Reset(EFI_SERIAL_IO_PROTOCOL *This) {
  TerminalSerialPort &port = BoundProtocol<EFI_SERIAL_IO_PROTOCOL, TerminalSerialPort>::From(This);
  return port.Apply(port.mode_.BaudRate, static_cast<EFI_PARITY_TYPE>(port.mode_.Parity),
                    static_cast<UINT8>(port.mode_.DataBits), static_cast<EFI_STOP_BITS_TYPE>(port.mode_.StopBits));
}

EFI_STATUS EFIAPI TerminalSerialPort::SetAttributes(EFI_SERIAL_IO_PROTOCOL *This, UINT64 BaudRate,
                                                    UINT32 ReceiveFifoDepth, UINT32 Timeout, EFI_PARITY_TYPE Parity,
                                                    UINT8 DataBits, EFI_STOP_BITS_TYPE StopBits) {
  TerminalSerialPort &port = BoundProtocol<EFI_SERIAL_IO_PROTOCOL, TerminalSerialPort>::From(This);
  // Zeros ask for the defaults.
  BaudRate = BaudRate != 0 ? BaudRate : kDefaultBaudRate;
  Parity = Parity != DefaultParity ? Parity : NoParity;
  DataBits = DataBits != 0 ? DataBits : kDefaultDataBits;
  StopBits = StopBits != DefaultStopBits ? StopBits : OneStopBit;
  // Nothing in mode_ has changed yet, so refused settings leave the reported mode and the device
  // path as they were.
  if (const EFI_STATUS status = port.Apply(BaudRate, Parity, DataBits, StopBits); EFI_ERROR(status)) {
    return status;
  }
  port.mode_.BaudRate = BaudRate;
  port.mode_.ReceiveFifoDepth = ReceiveFifoDepth != 0 ? ReceiveFifoDepth : kFifoDepth;
  port.mode_.Timeout = Timeout != 0 ? Timeout : kTimeout;
  port.mode_.Parity = Parity;
  port.mode_.DataBits = DataBits;
  port.mode_.StopBits = StopBits;
  return port.RenamePath();
}

// No control bits are offered, in line with the zero control mask in mode_: clearing all of them
// succeeds, and any set bit is unsupported.
EFI_STATUS EFIAPI TerminalSerialPort::SetControl(EFI_SERIAL_IO_PROTOCOL *, UINT32 Control) {
  return Control == 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI TerminalSerialPort::GetControl(EFI_SERIAL_IO_PROTOCOL *, UINT32 *Control) {
  if (Control == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Control = 0;
  return EFI_SUCCESS;
}

// Makes one attempt and reports in BufferSize how much was taken. If the terminal takes 3 of 10
// bytes, the caller gets 3 and EFI_TIMEOUT and can send the other 7 itself; a full terminal gives
// 0 and EFI_TIMEOUT.
EFI_STATUS EFIAPI TerminalSerialPort::Write(EFI_SERIAL_IO_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  TerminalSerialPort &port = BoundProtocol<EFI_SERIAL_IO_PROTOCOL, TerminalSerialPort>::From(This);
  const ssize_t written = write(port.fd_, Buffer, *BufferSize);
  if (written < 0) {
    *BufferSize = 0;
    return errno == EAGAIN ? EFI_TIMEOUT : EFI_DEVICE_ERROR;
  }
  const bool whole = static_cast<UINTN>(written) == *BufferSize;
  *BufferSize = static_cast<UINTN>(written);
  return whole ? EFI_SUCCESS : EFI_TIMEOUT;
}

// Hands over what has already arrived, without waiting for more: with 4 bytes ready and 16 asked
// for, BufferSize becomes 4 and the status is EFI_TIMEOUT. Callers must therefore look at
// BufferSize even when the status is an error.
EFI_STATUS EFIAPI TerminalSerialPort::Read(EFI_SERIAL_IO_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  TerminalSerialPort &port = BoundProtocol<EFI_SERIAL_IO_PROTOCOL, TerminalSerialPort>::From(This);
  const ssize_t got = read(port.fd_, Buffer, *BufferSize);
  if (got < 0) {
    *BufferSize = 0;
    return errno == EAGAIN ? EFI_TIMEOUT : EFI_DEVICE_ERROR;
  }
  const bool whole = static_cast<UINTN>(got) == *BufferSize;
  *BufferSize = static_cast<UINTN>(got);
  return whole ? EFI_SUCCESS : EFI_TIMEOUT;
}

}  // namespace hostfw::serial
