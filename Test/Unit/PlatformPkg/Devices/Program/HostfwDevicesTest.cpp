// hostfw with a key script, a disk and a screen file, on an image that types into a file: what the
// console showed, the final screen and the file on the host directory must agree.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Outcome {
  int status;
  std::string output;
};

Outcome RunHostfw(const std::string &arguments) {
  Outcome outcome{-1, {}};
  std::FILE *pipe = popen((std::string(VYX_HOSTFW) + " " + arguments + " </dev/null 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return outcome;
  }
  char buffer[512];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    outcome.output.append(buffer, n);
  }
  int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::string Slurp(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class HostfwDevices : public testing::Test {
 protected:
  void SetUp() override {
    scratch = std::filesystem::temp_directory_path() / ("hostfw-devices-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch / "disk");
  }
  void TearDown() override { std::filesystem::remove_all(scratch); }

  std::string common() {
    return "--clock virtual --disk " + (scratch / "disk").string() + " --keys " + (scratch / "keys").string() +
           " --screen " + (scratch / "screen").string() + " --screen-attrs " + VYX_TYPIST;
  }

  std::filesystem::path scratch;
};

TEST_F(HostfwDevices, KeysScreenAndDiskAgree) {
  std::ofstream(scratch / "keys") << "hi{pause 300}{left}x!\n";  // the image skips keys without a character
  Outcome outcome = RunHostfw(common());
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(outcome.output, "Type> hix!\nsaved\n");  // plain lines: stdout is not a terminal
  std::string line = Slurp(scratch / "disk" / "Typed" / "Line.txt");
  EXPECT_EQ(line, std::string("h\0i\0x\0!\0", 8));
  std::string screen = Slurp(scratch / "screen");
  EXPECT_EQ(screen.substr(0, 17), "Type> hix!\nsaved\n");
  EXPECT_EQ(screen.substr(17, 23), std::string(23, '\n'));  // the other rows of the 80x25 screen are blank
  std::string grey;                                         // light gray on black, in each of a row's 80 cells
  for (int i = 0; i < 80; ++i) {
    grey += "07";
  }
  EXPECT_EQ(screen.substr(40, 3 + 161), "--\n" + grey + "\n");
}

TEST_F(HostfwDevices, SpentScriptEndsTheRun) {
  std::ofstream(scratch / "keys") << "no enter";
  Outcome outcome = RunHostfw("--keys-idle 200 " + common());
  EXPECT_EQ(outcome.status, 6) << outcome.output;
  EXPECT_FALSE(std::filesystem::exists(scratch / "disk" / "Typed"));
}

TEST_F(HostfwDevices, FullVolumeIsReportedToTheImage) {
  std::ofstream(scratch / "keys") << "x\n";
  std::ofstream(scratch / "disk" / "filler") << std::string(8192, 'f');
  Outcome outcome = RunHostfw("--clock virtual --disk " + (scratch / "disk").string() + ",size=8192 --keys " +
                              (scratch / "keys").string() + " " + VYX_TYPIST);
  EXPECT_EQ(outcome.status, 1) << outcome.output;
  EXPECT_NE(outcome.output.find("not saved"), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("EFI_VOLUME_FULL"), std::string::npos) << outcome.output;
}

}  // namespace
