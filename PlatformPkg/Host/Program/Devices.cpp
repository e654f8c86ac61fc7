/*
 * Builds the devices the command line asks for, installs them on a machine and finishes them when
 * the run is over. Attach first creates the devices named by the options, so that an option that
 * cannot be met fails before the first install call, and then installs them in a fixed order. The
 * object it returns owns them all and is what Finish works on.
 */
#include "Devices.h"

#include "Core/StatusName.h"

namespace hostfw {

std::unique_ptr<AttachedDevices> AttachedDevices::Attach(Machine &machine, const CommandLine &line,
                                                         console::KeySource &keys, std::string *error) {
  auto attached = std::make_unique<AttachedDevices>();
  attached->console_ = std::make_unique<devices::ConsoleDevices>(line.devices, keys, line.boot);
  attached->disks_ = devices::DiskDevices::Create(line.devices.disks, *error);
  if (!attached->disks_) {
    return nullptr;
  }
  attached->nics_ = devices::NetworkDevices::Create(line.devices.nics, *error);
  if (!attached->nics_) {
    return nullptr;
  }
  if (line.devices.cpuMemory) {
    attached->cpuIo_ = devices::CpuIo2::Create(*line.devices.cpuMemory, line.devices.cpuMemoryBase, *error);
    if (!attached->cpuIo_) {
      return nullptr;
    }
  }
  attached->data_ = devices::MachineDataDevices::Create(line.devices, *error);
  if (!attached->data_) {
    return nullptr;
  }
  if (line.devices.serialPort) {
    attached->serial_ = serial::TerminalSerialPort::Open(*line.devices.serialPort, *error);
    if (!attached->serial_) {
      return nullptr;
    }
  }
  // From here one status runs through the chain: after the first failure each later step is
  // skipped, and that status reaches the report at the end.
  EFI_STATUS status = attached->console_->install(machine);
  if (!EFI_ERROR(status)) {
    status = attached->disks_->install(machine);
  }
  if (!EFI_ERROR(status)) {
    status = attached->nics_->install(machine);
  }
  if (!EFI_ERROR(status) && !line.devices.nics.empty()) {
    // Built only now because it takes the handles of the disks, which were installed two steps
    // earlier.
    attached->arriving_ = std::make_unique<devices::ArrivingDisks>(*machine.BootServices(), machine.FirmwareImage(),
                                                                   attached->disks_->handles());
    status = attached->arriving_->install();
  }
  if (!EFI_ERROR(status) && attached->cpuIo_) {
    status = attached->cpuIo_->install(machine);
  }
  std::string dataError;
  if (!EFI_ERROR(status)) {
    status = attached->data_->install(machine, dataError);
  }
  if (!EFI_ERROR(status) && attached->serial_) {
    status = attached->serial_->Install(machine);
  }
  // The machine data's own text is preferred to the bare status name when it gave one.
  if (EFI_ERROR(status)) {
    *error = "the devices cannot be installed: " + (dataError.empty() ? StatusName(status) : dataError);
    return nullptr;
  }
  return attached;
}

// The console and disk results go into locals before the final expression, so a failure in one
// step cannot short-circuit the others and lose their output. CPU I/O that was not asked for
// counts as finished.
bool AttachedDevices::Finish(const devices::DeviceOptions &options, std::string *error) {
  const bool console = console_->finish(*error);
  const bool disks = disks_->finish(options.volumeListings, *error);
  return (!cpuIo_ || cpuIo_->finish(*error)) && console && disks;
}

}  // namespace hostfw
