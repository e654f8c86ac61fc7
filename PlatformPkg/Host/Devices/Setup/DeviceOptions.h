// The command-line options that choose hostfw's devices:
//   --disk PATH[,ro][,size=BYTES]  a host directory served as a FAT volume, or a raw image file
//                                  (ro: write-protected; size: a directory volume of that capacity)
//   --keys FILE                    a key script instead of the terminal
//   --keys-idle MS                 how long the console stays idle after the script before the run ends
//   --screen FILE                  the final screen as text; --screen-attrs adds the attributes
//   --nic tap=NAME[,mac=MAC]       a network card on the host's TAP device NAME
//   --console-count FILE           the characters and other calls the image wrote to the console, counted
//   --volume-listings FILE         how many directory listings each volume read, one line per volume
//   --cpu-memory FILE[,base=ADDR]  CPU I/O's memory region: the file's bytes at ADDR, written back at the end
//   --pci DIR, --acpi DIR, --smbios FILE  the machine's PCI functions, ACPI tables and SMBIOS table
//                                  from files ("none": none; without: the default machine's)
//   --serial-port TTY              a serial port over that terminal device (a pseudo-terminal's far side)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostfw::devices {

struct DiskOption {
  std::string path;
  bool readOnly = false;
  std::optional<uint64_t> capacity;
};

struct NicOption {
  std::string tap;
  std::optional<std::array<uint8_t, 6>> mac;  // otherwise one made from the card's place
};

struct DeviceOptions {
  std::vector<DiskOption> disks;
  std::vector<NicOption> nics;
  std::optional<std::string> keys;
  uint64_t keysIdleMilliseconds = 1000;
  std::optional<std::string> screen;
  bool screenAttributes = false;
  std::optional<std::string> consoleCount;
  std::optional<std::string> volumeListings;
  std::optional<std::string> cpuMemory;
  uint64_t cpuMemoryBase = 0;
  std::optional<std::string> pci;
  std::optional<std::string> acpi;
  std::optional<std::string> smbios;
  std::optional<std::string> serialPort;
};

enum class OptionResult { NotMine, Taken, Error };

// Looks at args[index]; when it is a device option, takes it (and its value) and moves index past.
OptionResult ParseDeviceOption(const std::vector<std::string> &args, size_t &index, DeviceOptions &options,
                               std::string &error);

}  // namespace hostfw::devices
