// hostfw: a UEFI machine in a Linux process, starting one image.
#include "Boot.h"
#include "CommandLine.h"

#include <cstdio>
#include <string>
#include <vector>

// A usage error goes to standard error with status 2, while requested help goes to standard output
// with status 0. Otherwise the value Boot returns becomes the process's exit status.
int main(int argc, char **argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  std::string error;
  const std::optional<hostfw::CommandLine> line = hostfw::ParseCommandLine(words, &error);
  if (!line) {
    std::fprintf(stderr, "hostfw: %s (hostfw --help tells more)\n", error.c_str());
    return hostfw::kExitUsage;
  }
  if (line->help) {
    std::fputs(hostfw::kUsage, stdout);
    return hostfw::kExitSuccess;
  }
  return hostfw::Boot(*line);
}
