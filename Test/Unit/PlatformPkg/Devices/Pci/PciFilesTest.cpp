// Configuration spaces read from a directory laid out as Linux's /sys/bus/pci/devices, or as plain files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Devices/Pci/PciFunction.h"

namespace hostfw::pci {
namespace {

// Gives each test a directory of its own, named after the process so that parallel runs do not
// meet, and removed with its contents afterwards.
class PciFiles : public testing::Test {
 protected:
  void SetUp() override {
    directory = std::filesystem::temp_directory_path() / ("pci-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
  }
  void TearDown() override { std::filesystem::remove_all(directory); }
  // Creates missing parent directories too, so a path ending in config makes the function's
  // directory as well. Every byte has the fill value, and size 0 leaves an empty file.
  void write(const std::filesystem::path &path, std::size_t size, std::uint8_t fill = 0x11) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, char(fill));
  }

  std::filesystem::path directory;
  std::string error;
};

TEST_F(PciFiles, BothLayoutsAreReadInAddressOrderAndOtherEntriesPassedOver) {
  write(directory / "0000:00:1f.3" / "config", 256);
  write(directory / "0001:02:00.0", 4096, 0x22);
  // Without a domain the name means domain 0000. This function is written third but must come
  // first in the result.
  write(directory / "00:01.0", 64);
  write(directory / "notes.txt", 10);
  write(directory / "0000:00:20.0", 256);  // device 0x20 does not exist
  auto functions = LoadFunctions(directory.string(), error);
  ASSERT_TRUE(functions) << error;
  ASSERT_EQ(functions->size(), 3u);
  EXPECT_EQ(FunctionName((*functions)[0]), "0000:00:01.0");
  EXPECT_EQ((*functions)[0].config.size(), 64u);
  EXPECT_EQ(FunctionName((*functions)[1]), "0000:00:1f.3");
  EXPECT_EQ(FunctionName((*functions)[2]), "0001:02:00.0");
  // The vendor ID is the first two bytes of the space, both 0x22 here.
  EXPECT_EQ((*functions)[2].VendorId(), 0x2222);
}

TEST_F(PciFiles, EmptyOversizedAndRepeatedFunctionsAreRefused) {
  for (auto [size, expected] : {std::pair{0, "1 to 4096 bytes, not 0"}, std::pair{4097, "not 4097"}}) {
    // Each size is tried alone; write creates the directory again.
    std::filesystem::remove_all(directory);
    write(directory / "0000:00:00.0", std::size_t(size));
    EXPECT_FALSE(LoadFunctions(directory.string(), error));
    EXPECT_NE(error.find(expected), std::string::npos) << error;
  }
  std::filesystem::remove_all(directory);
  // Two spellings of one function, since the short name stands for domain 0000. Neither is
  // preferred: the whole load fails.
  write(directory / "0000:00:02.0", 256);
  write(directory / "00:02.0", 256);
  EXPECT_FALSE(LoadFunctions(directory.string(), error));
  EXPECT_NE(error.find("two entries for 0000:00:02.0"), std::string::npos) << error;
  EXPECT_FALSE(LoadFunctions((directory / "missing").string(), error));
}

TEST(PciFunctionNames, ParsedAsLinuxWritesThem) {
  // The highest value of every field: 16 bits of domain, 8 of bus, 5 of device and 3 of function.
  EXPECT_TRUE(ParseFunctionName("ffff:ff:1f.7"));
  // In turn: no function, a function above 7, a wrong separator, a domain of three digits, a digit
  // that is not hexadecimal, and a function of two digits.
  for (const char *bad :
       {"0000:00:00", "0000:00:00.8", "0000-00:00.0", "000:00:00.0", "0000:0g:00.0", "0000:00:00.00"}) {
    EXPECT_FALSE(ParseFunctionName(bad)) << bad;
  }
}

}  // namespace
}  // namespace hostfw::pci
