// edit opening a 1 MiB text file in hostfw and paging through it. Each figure is the difference of two whole
// runs: the instructions (callgrind) of opening the file and leaving again, against a goal; and, between runs
// that differ only in the page-downs typed, divided by their number, instructions per page-down against a
// goal and characters written to the console per page-down against one full redraw of
// the screen (what opening the file and its first screen cost), counted by hostfw --console-count.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kFileBytes = std::uintmax_t(1) << 20;
constexpr int kPageDowns = 40;
constexpr double kPageDownGoal = 2e6;
constexpr double kOpenGoal = 100e6;

struct Fixture {
  fs::path root;

  Fixture() {
    char pattern[] = "/tmp/vyx-edit-bench-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "disk");
    std::ofstream text(root / "disk" / "big.txt", std::ios::binary);
    for (std::uintmax_t written = 0, line = 1; written < kFileBytes; ++line) {
      const std::string row = "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\r\n";
      text << row;
      written += row.size();
    }
  }
  ~Fixture() { fs::remove_all(root); }
};

const Fixture &Files() {
  static const Fixture fixture;
  return fixture;
}

// One run of the Shell typing keys, with hostfw's options `options`; `prefix` (valgrind and its options) counts
// its instructions.
bool RunShell(const std::string &keys, const std::string &options, const std::string &prefix = "") {
  const fs::path script = Files().root / "keys";
  std::ofstream(script) << keys;
  const std::string command = prefix + " " VYX_HOSTFW " --clock virtual --disk " + (Files().root / "disk").string() +
                              " --keys " + script.string() + " " + options +
                              " " VYX_SHELL_IMAGE " -nomap -noversion -nostartup fs0: > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string Session(int pageDowns) {
  std::string keys = "edit big.txt{enter}";
  for (int index = 0; index < pageDowns; ++index) {
    keys += "{pagedown}";
  }
  return keys + "{f3}exit{enter}";
}

double Instructions(const std::string &keys) {
  const fs::path log = Files().root / "callgrind.log";
  if (!RunShell(keys, "", "valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=" + log.string())) {
    return -1;
  }
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch found;
  return std::regex_search(text, found, std::regex("Collected : ([0-9]+)")) ? std::stod(found[1]) : -1;
}

// The characters the run wrote to the console (hostfw --console-count).
double ConsoleCharacters(const std::string &keys) {
  const fs::path counts = Files().root / "counts.txt";
  if (!RunShell(keys, "--console-count " + counts.string())) {
    return -1;
  }
  std::ifstream in(counts);
  std::string word;
  double characters = -1;
  in >> word >> characters;
  return word == "characters" ? characters : -1;
}

// Opening the file: the editor's start, the read and the first screen, and its end.
void EditOpen_Instructions(benchmark::State &state) {
  double open = 0;
  for (auto _ : state) {
    const double opened = Instructions(Session(0));
    const double bare = Instructions("exit{enter}");
    if (opened < 0 || bare < 0) {
      state.SkipWithError("valgrind could not run the Shell");
      break;
    }
    open = opened - bare;
  }
  state.counters["instructions"] = open;
  state.counters["goal"] = kOpenGoal;
}

void EditPageDown_Instructions(benchmark::State &state) {
  double perPage = 0;
  for (auto _ : state) {
    const double paged = Instructions(Session(kPageDowns));
    const double opened = Instructions(Session(0));
    if (paged < 0 || opened < 0) {
      state.SkipWithError("valgrind could not run the Shell");
      break;
    }
    perPage = (paged - opened) / kPageDowns;
  }
  state.counters["instructions"] = perPage;
  state.counters["goal"] = kPageDownGoal;
}

void EditPageDown_ConsoleCharacters(benchmark::State &state) {
  double perPage = 0;
  double redraw = 0;
  for (auto _ : state) {
    const double paged = ConsoleCharacters(Session(kPageDowns));
    const double opened = ConsoleCharacters(Session(0));
    const double bare = ConsoleCharacters("exit{enter}");
    if (paged < 0 || opened < 0 || bare < 0) {
      state.SkipWithError("hostfw could not run the Shell");
      break;
    }
    perPage = (paged - opened) / kPageDowns;
    redraw = opened - bare;
  }
  state.counters["characters"] = perPage;
  state.counters["goal"] = redraw;
}

}  // namespace

#define VYX_WHOLE_RUN(Function) BENCHMARK(Function)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond)
VYX_WHOLE_RUN(EditOpen_Instructions);
VYX_WHOLE_RUN(EditPageDown_Instructions);
VYX_WHOLE_RUN(EditPageDown_ConsoleCharacters);
