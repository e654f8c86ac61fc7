// The hostfw command line. Options come before the image; everything after the image is its arguments.
#pragma once

#include "Core/Clock.h"
#include "Devices/Setup/DeviceOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostfw {

struct CommandLine {
  devices::DeviceOptions devices;  // --disk, --keys, --keys-idle, --screen, --screen-attrs
  std::string variables;
  std::string serial;
  ClockKind clock = ClockKind::Real;
  std::vector<std::string> drivers;
  std::string pcdstoreImage;  // --pcdstore IMAGE,DESCRIPTION
  std::string pcdstoreDescription;
  std::uint64_t failAllocation = 0;
  std::uint64_t reboots = 0;
  bool help = false;
  bool checkLeaks = false;
  bool boot = false;      // --boot or no IMAGE: boot the boot options as firmware does
  std::string menuImage;  // --menu IMAGE: the boot menu application, served as its firmware file
  std::string image;
  std::vector<std::string> arguments;
};

// The parsed line, or nothing with the reason in `error`.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string> &words, std::string *error);
extern const char kUsage[];

// The image's load options: its name and arguments separated by spaces, an argument with a space or a quote
// in double quotes (a quote inside escaped with ^), in UCS-2 with its NUL.
std::u16string LoadOptionsText(const CommandLine &line);

}  // namespace hostfw
