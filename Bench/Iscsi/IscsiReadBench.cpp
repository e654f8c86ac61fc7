// Sequential reads of 64 KiB, one at a time, from the same tgtd LUN: by ScsiProbe through Scsiwire, TCP4 and
// Ipvane in hostfw behind a TAP device, and by libiscsi's iscsi-perf from a namespace of its own over a veth
// pair. Ours is timed between the probe's lines around its reads; iscsi-perf, which reads until stopped, by
// the average it reports after a few seconds, turned into the time the same amount would take. Needs root
// (namespaces), tgtd and iscsi-perf.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kMebibytes = 32;
constexpr char kTarget[] = "iqn.2026-12.test:bench";
constexpr char kControlPort[] = "4790";

bool Shell(const std::string &command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A child running argv with its standard output on a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string seen;

  explicit Child(const std::vector<std::string> &argv) {
    int pipes[2];
    if (pipe(pipes) != 0) {
      return;
    }
    pid = fork();
    if (pid == 0) {
      dup2(pipes[1], STDOUT_FILENO);
      dup2(pipes[1], STDERR_FILENO);
      std::vector<char *> args;
      for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
      }
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(pipes[1]);
    out = pipes[0];
  }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(out);
  }
  // Reads until text has been seen (true) or the child ends or stays silent for seconds.
  bool WaitFor(const std::string &text, int seconds = 30) {
    char chunk[4096];
    while (seen.find(text) == std::string::npos) {
      pollfd wait = {out, POLLIN, 0};
      if (poll(&wait, 1, seconds * 1000) != 1) {
        return false;
      }
      const ssize_t got = read(out, chunk, sizeof chunk);
      if (got <= 0) {
        return false;
      }
      seen.append(chunk, size_t(got));
    }
    return true;
  }
  std::string Stop(int signal) {
    kill(pid, signal);
    WaitFor("\x01", 10);  // whatever it writes until it ends
    waitpid(pid, nullptr, 0);
    pid = -1;
    return seen;
  }
};

struct Setup {
  std::string firmwareNs = "vyxbench" + std::to_string(getpid()) + "i";
  std::string initiatorNs = "vyxbench" + std::to_string(getpid()) + "j";
  std::string backing = "/tmp/vyxbench" + std::to_string(getpid()) + ".img";
  Child *target = nullptr;
  bool ready = false;

  Setup() {
    const std::string &f = firmwareNs, &i = initiatorNs;
    const std::string admin = "ip netns exec " + f + " tgtadm -C " + kControlPort + " --lld iscsi ";
    ready = Shell("ip netns add " + f) && Shell("ip netns add " + i) && Shell("ip -n " + f + " link set lo up") &&
            Shell("ip -n " + f + " tuntap add dev vyxtap0 mode tap") &&
            Shell("ip -n " + f + " addr add 10.251.0.1/24 dev vyxtap0") &&
            Shell("ip -n " + f + " link set vyxtap0 up") &&
            Shell("ip -n " + i + " link add vyxv0 type veth peer name vyxv1 netns " + f) &&
            Shell("ip -n " + i + " addr add 10.253.0.2/24 dev vyxv0") &&
            Shell("ip -n " + f + " addr add 10.253.0.1/24 dev vyxv1") && Shell("ip -n " + i + " link set vyxv0 up") &&
            Shell("ip -n " + f + " link set vyxv1 up") && Shell("truncate -s 64M " + backing);
    if (!ready) {
      return;
    }
    target = new Child({"ip", "netns", "exec", f, "tgtd", "-f", "-C", kControlPort});
    for (int attempt = 0; attempt < 50 && !Shell(admin + "--op show --mode target"); ++attempt) {
      usleep(100000);
    }
    ready = Shell(admin + "--op new --mode target --tid 1 -T " + kTarget) &&
            Shell(admin + "--op new --mode logicalunit --tid 1 --lun 1 -b " + backing) &&
            Shell(admin + "--op bind --mode target --tid 1 -I ALL");
  }
  ~Setup() {
    delete target;
    Shell("ip netns del " + firmwareNs);
    Shell("ip netns del " + initiatorNs);
    std::remove(backing.c_str());
  }
};

Setup &Machine() {
  static Setup setup;
  return setup;
}

void BM_IscsiSequentialRead_Ours(benchmark::State &state) {
  Setup &setup = Machine();
  if (!setup.ready) {
    state.SkipWithError("the namespaces or tgtd could not be set up (root, tgt are needed)");
    return;
  }
  const std::string images = VYX_IMAGES;
  for (auto _ : state) {
    Child firmware({"ip",
                    "netns",
                    "exec",
                    setup.firmwareNs,
                    VYX_HOSTFW,
                    "--nic",
                    "tap=vyxtap0",
                    "--driver",
                    images + "/Ipvane.efi",
                    "--driver",
                    images + "/Tcp4.efi",
                    "--driver",
                    images + "/Scsiwire.efi",
                    images + "/ScsiProbe.efi",
                    "-stream",
                    std::to_string(kMebibytes),
                    "10.251.0.2",
                    "255.255.255.0",
                    "10.251.0.1",
                    "3260",
                    kTarget});
    if (!firmware.WaitFor("iscsi: streaming")) {
      state.SkipWithError(("the probe did not log in: " + firmware.seen).c_str());
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!firmware.WaitFor("MiB: ", 120)) {
      state.SkipWithError("the probe did not finish its reads");
      return;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    firmware.WaitFor("ScsiProbe: ");
    if (firmware.seen.find("MiB: Success") == std::string::npos) {
      state.SkipWithError(("a read failed: " + firmware.seen).c_str());
      return;
    }
    state.SetIterationTime(took.count());
  }
  state.SetBytesProcessed(state.iterations() * kMebibytes * 1048576LL);
}
BENCHMARK(BM_IscsiSequentialRead_Ours)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_IscsiSequentialRead_Libiscsi(benchmark::State &state) {
  Setup &setup = Machine();
  if (!setup.ready) {
    state.SkipWithError("the namespaces or tgtd could not be set up (root, tgt are needed)");
    return;
  }
  const std::string lun = std::string("iscsi://10.253.0.1/") + kTarget + "/1";
  for (auto _ : state) {
    Child perf({"ip", "netns", "exec", setup.initiatorNs, "iscsi-perf", "-m", "1", "-b", "128", lun});
    // Its first report comes after a second; the fifth holds an average of five.
    if (!perf.WaitFor("00:00:05")) {
      state.SkipWithError(("iscsi-perf did not run: " + perf.seen).c_str());
      return;
    }
    const std::string seen = perf.Stop(SIGINT);
    const std::size_t average = seen.rfind("iops average ");
    const double iops = average == std::string::npos ? 0 : std::atof(seen.c_str() + average + 13);
    if (iops <= 0) {
      state.SkipWithError(("no average from iscsi-perf: " + seen).c_str());
      return;
    }
    state.SetIterationTime(kMebibytes * 16 / iops);  // 16 reads of 64 KiB to a mebibyte
  }
  state.SetBytesProcessed(state.iterations() * kMebibytes * 1048576LL);
}
BENCHMARK(BM_IscsiSequentialRead_Libiscsi)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
