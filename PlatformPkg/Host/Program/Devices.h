// The console, disks, network cards and CPU I/O the command line asks for, attached to each boot of the machine.
#pragma once

#include "CommandLine.h"
#include "Core/Machine.h"
#include "Devices/CpuIo/CpuIo2.h"
#include "Devices/Setup/ArrivingDisks.h"
#include "Devices/Setup/ConsoleDevices.h"
#include "Devices/Setup/DiskDevices.h"
#include "Devices/Serial/TerminalSerialPort.h"
#include "Devices/Setup/MachineDataDevices.h"
#include "Devices/Setup/NetworkDevices.h"

#include <memory>
#include <string>

namespace hostfw {

class AttachedDevices {
 public:
  // Empty, with the reason, when a device cannot be set up.
  // The keys belong to the whole run, so that a reboot goes on with the key script where it was.
  static std::unique_ptr<AttachedDevices> Attach(Machine &machine, const CommandLine &line, console::KeySource &keys,
                                                 std::string *error);
  // Ends the console's output, writes the final screen, the volumes' listing counts and CPU I/O's memory back
  // to its file, when asked.
  bool Finish(const devices::DeviceOptions &options, std::string *error);

 private:
  std::unique_ptr<devices::ConsoleDevices> console_;
  std::unique_ptr<devices::DiskDevices> disks_;
  std::unique_ptr<devices::NetworkDevices> nics_;
  std::unique_ptr<devices::ArrivingDisks> arriving_;  // with network cards: the disks reached through them
  std::unique_ptr<devices::CpuIo2> cpuIo_;
  std::unique_ptr<devices::MachineDataDevices> data_;
  std::unique_ptr<serial::TerminalSerialPort> serial_;
};

}  // namespace hostfw
