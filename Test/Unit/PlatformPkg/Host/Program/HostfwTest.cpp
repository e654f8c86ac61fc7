// Runs the hostfw program itself on the test images and checks its exit status and messages.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A status of -1 means that no exit status could be had: the pipe did not open or the shell did
// not exit normally.
struct Outcome {
  int status;
  std::string messages;
};

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so each
// one closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string &word) {
  std::string quoted = "'";
  for (char c : word) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Runs the program through the shell and waits for it to end. Every word goes through Quote, so
// spaces and commas in paths reach the program unchanged.
Outcome RunHostfw(const std::vector<std::string> &arguments) {
  std::string command = Quote(VYX_HOSTFW);
  for (const std::string &argument : arguments) {
    command += " " + Quote(argument);
  }
  // Both output streams go into the one pipe, since popen reads only standard output. This stays
  // outside the quotes because the shell must act on it.
  command += " 2>&1";
  Outcome outcome{-1, {}};
  std::FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return outcome;
  }
  char buffer[512];
  // Reads until the program closes its output, before pclose waits for it; a program blocked on a
  // full pipe would never end. The byte count is passed on, so a zero byte does not cut the
  // messages short.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    outcome.messages.append(buffer, n);
  }
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::string Image(const char *name) {
  return std::string(VYX_TEST_IMAGE_DIR) + "/" + name;
}

// Each row is a separate process. The statuses keep the causes apart: 0 for success, 1 for an
// image that fails to start or returns another status, 2 for a setup that is refused, 3 for an
// assertion, 4 for a reset, 5 for the watchdog, 6 for keys that ran out and 7 for leaks.
TEST(Hostfw, ExitStatusTellsHowTheRunEnded) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char *message;
  };
  const std::string probe = Image("HostProbe.efi");
  // The configuration database service with the unit tests' platform, whose token 1 holds 0x11.
  const std::string pcdstore = Image("Pcdstore.efi") + "," + VYX_PCD_PLATFORM;
  // Several rows come in pairs that differ in one condition. The pcd probe is given 17, which is
  // 0x11, and finds it only with the database loaded. Failing allocation 2 breaks a run of three,
  // while failing allocation 4 does not. The same leak gives 7 with --check-leaks and 0 without
  // it.
  const Case cases[] = {
      {{"--clock", "virtual", probe, "status", "0"}, 0, ""},
      {{"--clock", "virtual", probe, "status", "14"}, 1, "HostProbe.efi returned EFI_NOT_FOUND"},
      {{"--clock", "virtual", probe, "hii"}, 0, ""},
      {{"--clock", "virtual", "--pcdstore", pcdstore, probe, "pcd", "17"}, 0, ""},
      {{"--clock", "virtual", probe, "pcd", "17"}, 1, "returned EFI_NOT_FOUND"},
      {{"--clock", "virtual", "--pcdstore", Image("Pcdstore.efi") + ",/nonexistent.pcd", probe}, 2, "cannot read"},
      {{"--clock", "virtual", probe, "exit", "3"}, 1, "returned EFI_WARN_STALE_DATA"},
      {{"--clock", "virtual", "--bogus", probe}, 2, "unknown option --bogus"},
      {{"--clock", "virtual", "/nonexistent/Image.efi"}, 2, "cannot read /nonexistent/Image.efi"},
      {{"--clock", "virtual", "--disk", "/nonexistent/disk", probe, "status", "0"}, 2, "/nonexistent/disk"},
      {{"--clock", "virtual", "--disk", "/tmp,ro", probe, "status", "0"}, 0, ""},
      {{"--clock", "virtual", probe, "assert"}, 3, "ASSERT [Probe] Test/Probe.cpp(42): Value != ((void *) 0)"},
      {{"--clock", "virtual", probe, "reset"}, 4, "reset: warm (EFI_SUCCESS): probe reset"},
      {{"--clock", "virtual", "--keys-idle", "1000000", probe, "hang"}, 5, "the watchdog fired"},
      {{"--clock", "virtual", probe, "hang"}, 6, "the key script ended while HostProbe.efi still waited"},
      {{"--clock", "virtual", "--fail-alloc", "2", probe, "alloc", "3"}, 1, "returned EFI_OUT_OF_RESOURCES"},
      {{"--clock", "virtual", "--fail-alloc", "4", probe, "alloc", "3"}, 0, ""},
      {{"--check-leaks", "--clock", "virtual", probe, "alloc", "3"}, 0, ""},
      {{"--check-leaks", "--clock", "virtual", probe, "leak", "2"},
       7,
       "HostProbe.efi left behind 2 pool blocks, 1 events"},
      {{"--clock", "virtual", probe, "leak", "2"}, 0, ""},
      {{"--clock", "virtual", "--driver", Image("HostBusDriver.efi"), probe, "status", "0"}, 0, ""},
      {{"--clock", "virtual", VYX_HOSTFW}, 1, "it is a shared object that is not an image"},
  };
  for (const Case &c : cases) {
    const Outcome outcome = RunHostfw(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.arguments.back() << "\n" << outcome.messages;
    // An empty expected message is found in any output, so those rows check the status alone.
    EXPECT_NE(outcome.messages.find(c.message), std::string::npos) << outcome.messages;
  }
}

TEST(Hostfw, HelpSaysHowToUseIt) {
  const Outcome outcome = RunHostfw({"--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.messages.find("--fail-alloc N"), std::string::npos);
  EXPECT_NE(outcome.messages.find("5 when the watchdog fires"), std::string::npos);
}

TEST(Hostfw, SerialBytesGoToTheSerialFile) {
  // The process number in the name keeps test processes running at the same time from sharing a
  // file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("hostfw-serial-" + std::to_string(getpid()));
  const Outcome outcome =
      RunHostfw({"--clock", "virtual", "--serial", file.string(), Image("HostProbe.efi"), "assert"});
  EXPECT_EQ(outcome.status, 3);
  // With a serial file given, the assertion text must no longer show up among the program's
  // messages.
  EXPECT_EQ(outcome.messages.find("ASSERT [Probe]"), std::string::npos);
  std::ifstream in(file);
  const std::string serial((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The whole file is compared, so added carriage returns or other extra bytes would fail here.
  EXPECT_EQ(serial, "probe: about to fail\nASSERT [Probe] Test/Probe.cpp(42): Value != ((void *) 0)\n");
  std::filesystem::remove(file);
}

TEST(Hostfw, TheScreenIsWrittenWhenTheRunEnds) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("hostfw-screen-" + std::to_string(getpid()));
  const Outcome outcome =
      RunHostfw({"--clock", "virtual", "--screen", file.string(), Image("HostProbe.efi"), "status", "0"});
  EXPECT_EQ(outcome.status, 0) << outcome.messages;
  // Only the presence of the file is checked, not what was drawn.
  EXPECT_TRUE(std::filesystem::exists(file));
  std::filesystem::remove(file);
}

TEST(Hostfw, VariablesSurviveAResetAndAReboot) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("hostfw-vars-" + std::to_string(getpid()));
  // The probe acts on what it finds in this file, so a leftover from an earlier process with the
  // same number would change what the first boot does.
  std::filesystem::remove(file);
  const std::string probe = Image("HostProbe.efi");
  // The first boot writes its mark and resets; with a reboot allowed the second boot finds it and clears it.
  Outcome outcome = RunHostfw({"--clock", "virtual", "--vars", file.string(), "--reboots", "1", probe, "reboot"});
  EXPECT_EQ(outcome.status, 0) << outcome.messages;
  // The status is that of the second boot, so the message is what shows that a reset took place.
  EXPECT_NE(outcome.messages.find("reset: cold"), std::string::npos);
  // Without a reboot the reset ends the run, and the mark waits in the file for the next run.
  outcome = RunHostfw({"--clock", "virtual", "--vars", file.string(), probe, "reboot"});
  // The run before cleared the mark, so this one starts afresh, writes it and ends with the reset
  // status. The next run then depends on the file this one leaves.
  EXPECT_EQ(outcome.status, 4);
  outcome = RunHostfw({"--clock", "virtual", "--vars", file.string(), probe, "reboot"});
  EXPECT_EQ(outcome.status, 0) << outcome.messages;
  // A damaged file is refused before anything runs, and left as it was.
  std::ofstream(file, std::ios::trunc) << "not a variables file";
  outcome = RunHostfw({"--clock", "virtual", "--vars", file.string(), probe, "status", "0"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.messages.find("is not valid"), std::string::npos);
  // The text written above is 20 bytes long, so the size shows that the file was neither emptied
  // nor rewritten.
  EXPECT_EQ(std::filesystem::file_size(file), 20u);
  std::filesystem::remove(file);
}

}  // namespace
