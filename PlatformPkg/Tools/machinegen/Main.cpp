// machinegen pci DIR | acpi DIR | smbios FILE [2|3]: writes the default machine's data.
//   pci: a file per function named SSSS:BB:DD.F holding its configuration space;
//   acpi: a file per table named by its signature;
//   smbios: a dump as dmidecode --dump-bin writes it, with a 3.x entry point (or a 2.x one with "2").
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Devices/Fixtures/AcpiFixtures.h"
#include "Devices/Fixtures/PciFixtures.h"
#include "Devices/Fixtures/SmbiosFixtures.h"

namespace {

bool Write(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "machinegen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: machinegen pci DIR | acpi DIR | smbios FILE [2|3]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  using namespace hostfw;
  if (argc < 3) {
    return Usage();
  }
  const std::string what = argv[1];
  const std::filesystem::path target = argv[2];
  if (what == "smbios") {
    const bool version3 = argc < 4 || std::string(argv[3]) != "2";
    const auto version =
        version3 ? fixtures::SmbiosTableBuilder::Version{3, 2} : fixtures::SmbiosTableBuilder::Version{2, 8};
    return Write(target, fixtures::DefaultSmbiosTable().Dump(version3, version)) ? 0 : 1;
  }
  if (argc != 3 || (what != "pci" && what != "acpi")) {
    return Usage();
  }
  std::error_code failure;
  std::filesystem::create_directories(target, failure);
  if (what == "pci") {
    for (const pci::PciFunction &function : fixtures::DefaultPciFunctions()) {
      if (!Write(target / pci::FunctionName(function), function.config)) {
        return 1;
      }
    }
    return 0;
  }
  for (const tables::AcpiTable &table : fixtures::DefaultAcpiTables()) {
    if (!Write(target / table.signature, table.bytes)) {
      return 1;
    }
  }
  return 0;
}
