/*
 * Runs the `ip` tool and hostfw for benchmarks that need network namespaces, and opens sockets
 * inside them. A namespace has to exist before a socket is opened or hostfw is started in it,
 * since both find it by name. StartHostfw hands its caller a process to pass to StopHostfw later,
 * and calls StopHostfw itself when the console never shows the awaited text.
 */
#include "NetBench.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace netbench {

bool Shell(const std::string &command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

int SocketIn(const std::string &ns, int domain, int type, int protocol) {
  const int home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  const int there = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  int fd = -1;
  // setns moves only the calling thread, and a socket stays in the namespace it was created in, so
  // the thread can go home at once and the descriptor still works there.
  if (home >= 0 && there >= 0 && setns(there, CLONE_NEWNET) == 0) {
    fd = socket(domain, type, protocol);
    setns(home, CLONE_NEWNET);
  }
  close(there);
  close(home);
  return fd;
}

bool Readable(int fd) {
  pollfd wait = {fd, POLLIN, 0};
  return poll(&wait, 1, 1000) == 1;
}

pid_t StartHostfw(const std::string &ns, const std::vector<std::string> &arguments, const std::string &ready) {
  int out[2];
  if (pipe(out) != 0) {
    return -1;
  }
  std::vector<std::string> words = {"ip", "netns", "exec", ns, VYX_HOSTFW};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const pid_t firmware = fork();
  if (firmware == 0) {
    dup2(out[1], STDOUT_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // With the parent's write end closed, read returns 0 once the child's side is gone, which ends
  // the wait early.
  close(out[1]);
  std::string seen;
  char chunk[256];
  // Starting takes a few seconds at most; a console that stays quiet for one means it has stopped.
  while (seen.find(ready) == std::string::npos && Readable(out[0])) {
    const ssize_t got = read(out[0], chunk, sizeof chunk);
    if (got <= 0) {
      break;
    }
    seen.append(chunk, size_t(got));
  }
  close(out[0]);
  if (seen.find(ready) == std::string::npos) {
    StopHostfw(firmware);
    return -1;
  }
  return firmware;
}

void StopHostfw(pid_t firmware) {
  // kill with -1 would signal every process it may reach, so a failed start must stop here.
  // Waiting afterwards means the process is gone before the caller removes its namespace.
  if (firmware > 0) {
    kill(firmware, SIGTERM);
    waitpid(firmware, nullptr, 0);
  }
}

bool MakeVethPair(const std::string &senderNs, const std::string &echoNs, const std::string &prefix) {
  return Shell("ip netns add " + senderNs) && Shell("ip netns add " + echoNs) &&
         Shell("ip -n " + senderNs + " link add vyxv0 type veth peer name vyxv1 netns " + echoNs) &&
         Shell("ip -n " + senderNs + " addr add " + prefix + ".1/24 dev vyxv0") &&
         Shell("ip -n " + echoNs + " addr add " + prefix + ".2/24 dev vyxv1") &&
         Shell("ip -n " + senderNs + " link set vyxv0 up") && Shell("ip -n " + echoNs + " link set vyxv1 up");
}

std::vector<uint8_t> EchoRequest(std::size_t size, uint16_t identifier) {
  std::vector<uint8_t> request(8 + size, 0x5A);
  request[0] = 8;
  request[1] = 0;
  request[2] = request[3] = 0;
  request[4] = uint8_t(identifier >> 8);
  request[5] = uint8_t(identifier);
  request[6] = request[7] = 0;
  uint32_t sum = 0;
  for (std::size_t i = 0; i < request.size(); i += 2) {
    sum += uint32_t(request[i] << 8 | (i + 1 < request.size() ? request[i + 1] : 0));
  }
  // Folds the carries back into 16 bits: 64 data bytes with identifier 0 add up to 0xB5340, which
  // becomes 0x534B, and the complement 0xACB4 is stored high byte first.
  while (sum >> 16) {
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  request[2] = uint8_t(~sum >> 8);
  request[3] = uint8_t(~sum);
  return request;
}

}  // namespace netbench
