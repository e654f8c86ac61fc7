/*
 * Runs a command as a whole child process and reports whether it succeeded. The instruction count
 * is built on the same call: the command is wrapped in valgrind, and the total is then read from
 * the log valgrind leaves behind.
 */
#include "WholeRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>

extern char **environ;

namespace bench {

bool Run(const std::vector<std::string> &argv, const std::string &output) {
  std::vector<char *> args;
  for (const std::string &arg : argv) {
    // posix_spawnp wants non-const pointers but leaves the text alone. They point into argv, which
    // outlives the call.
    args.push_back(const_cast<char *>(arg.c_str()));
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // A child ended by a signal counts as failed, just like one with a nonzero exit code.
  return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<double> CallgrindInstructions(const std::vector<std::string> &argv, const std::string &log) {
  std::vector<std::string> counted = {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                      "--log-file=" + log};
  counted.insert(counted.end(), argv.begin(), argv.end());
  if (!Run(counted)) {
    return std::nullopt;
  }
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch found;
  // A log holding "Collected : 1200" gives 1200.0; without such a line there is no count.
  if (!std::regex_search(text, found, std::regex("Collected : ([0-9]+)"))) {
    return std::nullopt;
  }
  return std::stod(found[1]);
}

}  // namespace bench
