// A boot as firmware does it, counted in instructions (callgrind) from hostfw's start until the first boot
// option that starts returns: sixteen boot options, fifteen of which name files the disk does not hold, on a
// disk full of files, so the count shows what expanding short-form paths and scanning volumes cost.
#include <benchmark/benchmark.h>

#include "WholeRun.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kBootOptions = 16;
constexpr int kDirectories = 40;
constexpr int kFilesPerDirectory = 50;
// What such a boot may take: the firmware's own start, and a look at each volume for each missing option.
constexpr double kBootInstructionGoal = 10e6;
constexpr std::uint8_t kGlobalVariable[16] = {0x61, 0xdf, 0xe4, 0x8b, 0xca, 0x93, 0xd2, 0x11,
                                              0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c};

std::uint32_t Crc32(const std::vector<std::uint8_t> &Bytes) {
  std::uint32_t Crc = 0xFFFFFFFF;
  for (std::uint8_t Byte : Bytes) {
    Crc ^= Byte;
    for (int Bit = 0; Bit < 8; ++Bit) {
      Crc = (Crc & 1) ? 0xEDB88320u ^ (Crc >> 1) : Crc >> 1;
    }
  }
  return ~Crc;
}

void Put(std::vector<std::uint8_t> &Out, std::uint32_t Value, int Bytes) {
  for (int Index = 0; Index < Bytes; ++Index) {
    Out.push_back(std::uint8_t(Value >> (8 * Index)));
  }
}

void PutText(std::vector<std::uint8_t> &Out, const std::string &Text) {
  for (char Character : Text) {
    Put(Out, std::uint8_t(Character), 2);
  }
  Put(Out, 0, 2);
}

// A load option naming File by a file-path node alone, so that every volume is searched for it.
std::vector<std::uint8_t> LoadOption(const std::string &Description, const std::string &File) {
  std::vector<std::uint8_t> Path = {4, 4};
  Put(Path, std::uint32_t(4 + 2 * (File.size() + 1)), 2);
  PutText(Path, File);
  Path.insert(Path.end(), {0x7F, 0xFF, 4, 0});
  std::vector<std::uint8_t> Option;
  Put(Option, 1, 4);
  Put(Option, std::uint32_t(Path.size()), 2);
  PutText(Option, Description);
  Option.insert(Option.end(), Path.begin(), Path.end());
  return Option;
}

void WriteVariables(const fs::path &File, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> &All) {
  std::vector<std::uint8_t> Body = {'V', 'Y', 'X', 'V', 'A', 'R', 'S', '1'};
  Put(Body, std::uint32_t(All.size()), 4);
  for (const auto &[Name, Data] : All) {
    Body.insert(Body.end(), kGlobalVariable, kGlobalVariable + 16);
    Put(Body, 7, 4);
    Put(Body, std::uint32_t(2 * (Name.size() + 1)), 4);
    Put(Body, std::uint32_t(Data.size()), 4);
    PutText(Body, Name);
    Body.insert(Body.end(), Data.begin(), Data.end());
  }
  Put(Body, Crc32(Body), 4);
  std::ofstream(File, std::ios::binary)
      .write(reinterpret_cast<const char *>(Body.data()), std::streamsize(Body.size()));
}

struct Fixture {
  fs::path root;
  fs::path disk;
  Fixture() {
    char pattern[] = "/tmp/vyx-boot-runs-XXXXXX";
    root = mkdtemp(pattern);
    disk = root / "disk";
    for (int D = 0; D < kDirectories; ++D) {
      const fs::path Directory = disk / ("dir" + std::to_string(D));
      fs::create_directories(Directory);
      for (int F = 0; F < kFilesPerDirectory; ++F) {
        std::ofstream(Directory / ("file" + std::to_string(F) + ".txt")) << "x";
      }
    }
    fs::copy_file(VYX_BOOT_PROBE, disk / "probe.efi");
    std::ofstream(root / "keys") << "c";
  }
  ~Fixture() { fs::remove_all(root); }

  // A fresh variables file for each run: the missing options first, the one that boots last.
  void Variables() const {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> All;
    std::vector<std::uint8_t> Order;
    for (int Number = 0; Number < kBootOptions; ++Number) {
      char Name[16];
      std::snprintf(Name, sizeof(Name), "Boot%04X", Number);
      const bool Last = Number == kBootOptions - 1;
      All.emplace_back(Name, LoadOption("Option " + std::to_string(Number),
                                        Last ? "\\probe.efi" : "\\missing" + std::to_string(Number) + ".efi"));
      Put(Order, std::uint32_t(Number), 2);
    }
    All.emplace_back("BootOrder", Order);
    WriteVariables(root / "vars", All);
  }
};

void Boot16Options_Instructions(benchmark::State &state) {
  const Fixture Files;
  const fs::path Log = Files.root / "callgrind.log";
  double Instructions = 0;
  for (auto _ : state) {
    Files.Variables();
    const auto Counted = bench::CallgrindInstructions(
        {VYX_HOSTFW, "--clock", "virtual", "--disk", Files.disk.string(), "--vars", (Files.root / "vars").string(),
         "--keys", (Files.root / "keys").string(), "--boot"},
        Log.string());
    if (!Counted) {
      state.SkipWithError("callgrind could not count the boot");
      break;
    }
    Instructions = *Counted;
  }
  state.counters["instructions"] = Instructions;
  state.counters["goal"] = kBootInstructionGoal;
}

}  // namespace

BENCHMARK(Boot16Options_Instructions)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
