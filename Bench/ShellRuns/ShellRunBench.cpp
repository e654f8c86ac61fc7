// The Shell's everyday work in hostfw, each against a host tool doing the same on the same files,
// in the same run: a script loop against dash, cp, type and ls -r against coreutils. The Shell's
// start is counted in instructions (callgrind), against its goal. Each run is a whole process.
#include <benchmark/benchmark.h>

#include "WholeRun.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Run;

constexpr int kLoopCount = 20000;
constexpr std::uintmax_t kCopyBytes = std::uintmax_t(256) << 20;
constexpr std::uintmax_t kTextBytes = std::uintmax_t(16) << 20;
constexpr int kTreeDirectories = 50;
constexpr int kTreeFiles = 40;
constexpr double kStartInstructionGoal = 15e6;

void WriteFile(const fs::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The files every benchmark works on, made once in a folder of its own.
struct Fixture {
  fs::path root;
  fs::path disk;  // served as fs0:

  Fixture() {
    char pattern[] = "/tmp/vyx-shell-runs-XXXXXX";
    root = mkdtemp(pattern);
    disk = root / "disk";
    fs::create_directories(disk / "tree");
    // Without echoing its lines, as dash runs its script.
    std::string loop = "@echo -off\r\nfor %a run (1 " + std::to_string(kLoopCount) +
                       ")\r\n  if %a == 7 then\r\n    echo seven\r\n  endif\r\nendfor\r\n";
    WriteFile(disk / "loop.nsh", loop);
    WriteFile(root / "loop.sh", "i=1\nwhile [ $i -le " + std::to_string(kLoopCount) +
                                    " ]; do\n  if [ $i -eq 7 ]; then\n    echo seven\n  fi\n  i=$((i+1))\ndone\n");
    Run({"head", "-c", std::to_string(kCopyBytes), "/dev/urandom"}, (disk / "big.bin").string());
    std::string line = "The quick brown fox jumps over the lazy dog, again and again and again.\r\n";
    std::string text;
    while (text.size() < kTextBytes) {
      text += line;
    }
    WriteFile(disk / "big.txt", text);
    for (int d = 0; d < kTreeDirectories; ++d) {
      const fs::path directory = disk / "tree" / ("dir" + std::to_string(d));
      fs::create_directory(directory);
      for (int f = 0; f < kTreeFiles; ++f) {
        WriteFile(directory / ("file" + std::to_string(f) + ".txt"), "x");
      }
    }
  }
  ~Fixture() { fs::remove_all(root); }

  // The Shell's command line after its options is the line to run, one word per argument.
  std::vector<std::string> Shell(const std::string &line) const {
    std::vector<std::string> argv = {VYX_HOSTFW,    "--clock",       "virtual",    "--disk",
                                     disk.string(), VYX_SHELL_IMAGE, "-nostartup", "-exit"};
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      argv.push_back(word);
    }
    return argv;
  }
};

const Fixture &Files() {
  static const Fixture files;
  return files;
}

void Timed(benchmark::State &state, const std::vector<std::string> &argv, const fs::path &made = {}) {
  for (auto _ : state) {
    if (!Run(argv)) {
      state.SkipWithError("the run failed");
      break;
    }
    if (!made.empty()) {
      state.PauseTiming();
      fs::remove(made);
      state.ResumeTiming();
    }
  }
}

void ScriptLoop_Ours(benchmark::State &state) {
  Timed(state, Files().Shell("fs0:\\loop.nsh"));
}
void ScriptLoop_Dash(benchmark::State &state) {
  Timed(state, {"dash", (Files().root / "loop.sh").string()});
}
void Copy_Ours(benchmark::State &state) {
  Timed(state, Files().Shell("cp -q fs0:\\big.bin fs0:\\copy.bin"), Files().disk / "copy.bin");
}
void Copy_Coreutils(benchmark::State &state) {
  Timed(state, {"cp", (Files().disk / "big.bin").string(), (Files().disk / "copy.bin").string()},
        Files().disk / "copy.bin");
}
void Type_Ours(benchmark::State &state) {
  Timed(state, Files().Shell("type fs0:\\big.txt > NUL"));
}
void Type_Coreutils(benchmark::State &state) {
  Timed(state, {"cat", (Files().disk / "big.txt").string()});
}
void ListTree_Ours(benchmark::State &state) {
  Timed(state, Files().Shell("ls -r fs0:\\tree > NUL"));
}
void ListTree_Coreutils(benchmark::State &state) {
  Timed(state, {"ls", "-lR", (Files().disk / "tree").string()});
}

// Instructions from hostfw's start to the Shell's exit, counted by callgrind.
void ShellStart_Instructions(benchmark::State &state) {
  const fs::path log = Files().root / "callgrind.log";
  double instructions = 0;
  for (auto _ : state) {
    const auto counted = bench::CallgrindInstructions(
        {VYX_HOSTFW, "--clock", "virtual", VYX_SHELL_IMAGE, "-nostartup", "-exit", "exit"}, log.string());
    if (!counted) {
      state.SkipWithError("callgrind could not count the Shell's run");
      break;
    }
    instructions = *counted;
  }
  state.counters["instructions"] = instructions;
  state.counters["goal"] = kStartInstructionGoal;
}

}  // namespace

#define VYX_WHOLE_RUN(Function) BENCHMARK(Function)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond)
VYX_WHOLE_RUN(ScriptLoop_Ours);
VYX_WHOLE_RUN(ScriptLoop_Dash);
VYX_WHOLE_RUN(Copy_Ours);
VYX_WHOLE_RUN(Copy_Coreutils);
VYX_WHOLE_RUN(Type_Ours);
VYX_WHOLE_RUN(Type_Coreutils);
VYX_WHOLE_RUN(ListTree_Ours);
VYX_WHOLE_RUN(ListTree_Coreutils);
VYX_WHOLE_RUN(ShellStart_Instructions);
