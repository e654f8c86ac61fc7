// Frames bounced in windows of 32: by NetProbe's managed network child in hostfw behind a TAP device (each
// frame in through the card, to the child, and sent back), and by the Linux kernel answering ICMP echo
// requests from another namespace over a veth pair. Needs root, for the namespaces.
#include <benchmark/benchmark.h>

#include "NetBench.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWindow = 32;
constexpr int kPayload = 64;
// The packet socket is opened and bound for this type alone, so the type bytes written into each
// frame have to match it.
constexpr uint16_t kProbeType = 0x88B5;
constexpr std::array<uint8_t, 6> kFirmwareMac = {0x02, 0x56, 0x59, 0x58, 0x00, 0x10};

// Holds what both benchmarks run on. The process id in the names keeps two runs at the same time
// apart, and the destructor also clears up after a setup that stopped halfway.
struct Namespaces {
  std::string firmwareNs = "vyxbench" + std::to_string(getpid()) + "f";
  std::string senderNs = "vyxbench" + std::to_string(getpid()) + "a";
  std::string echoNs = "vyxbench" + std::to_string(getpid()) + "b";
  pid_t firmware = -1;
  int tap = -1;
  int icmp = -1;
  std::array<uint8_t, 6> peerMac{};
  bool ready = false;

  Namespaces() {
    const std::string &f = firmwareNs;
    // The order matters: the TAP device must exist before hostfw attaches to it, and the sockets
    // need both their namespaces. The first failure skips the rest and leaves ready false.
    ready = netbench::Shell("ip netns add " + f) &&
            netbench::Shell("ip -n " + f + " tuntap add dev vyxtap0 mode tap") &&
            netbench::Shell("ip -n " + f + " link set vyxtap0 up") &&
            netbench::MakeVethPair(senderNs, echoNs, "10.252.0") && StartFirmware() && OpenSockets();
  }

  bool StartFirmware() {
    firmware = netbench::StartHostfw(firmwareNs, {"--nic", "tap=vyxtap0", VYX_NETPROBE_IMAGE, "echo", "100000000"},
                                     "echo: ready: Success");
    return firmware > 0;
  }

  bool OpenSockets() {
    tap = netbench::SocketIn(firmwareNs, AF_PACKET, SOCK_RAW, htons(kProbeType));
    icmp = netbench::SocketIn(senderNs, AF_INET, SOCK_RAW, IPPROTO_ICMP);
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(kProbeType);
    const int home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int there = open(("/var/run/netns/" + firmwareNs).c_str(), O_RDONLY | O_CLOEXEC);
    // Interface indexes belong to a namespace, so vyxtap0 can be looked up only while this thread
    // is inside the firmware's one.
    if (setns(there, CLONE_NEWNET) == 0) {
      where.sll_ifindex = int(if_nametoindex("vyxtap0"));
      ifreq request{};
      std::strcpy(request.ifr_name, "vyxtap0");
      ioctl(tap, SIOCGIFHWADDR, &request);
      std::memcpy(peerMac.data(), request.ifr_hwaddr.sa_data, 6);
      setns(home, CLONE_NEWNET);
    }
    close(there);
    close(home);
    // Binding ties the packet socket to vyxtap0, and that is what lets the benchmark call send
    // without giving an address.
    return tap >= 0 && icmp >= 0 && bind(tap, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0;
  }

  ~Namespaces() {
    // hostfw goes first, as a process still running in a namespace would keep it alive after its
    // name is deleted.
    netbench::StopHostfw(firmware);
    close(tap);
    close(icmp);
    for (const std::string &ns : {firmwareNs, senderNs, echoNs}) {
      netbench::Shell("ip netns del " + ns);
    }
  }
};

// The namespaces are built on the first call, shared by every later one and removed at exit. A
// failed setup is not tried again, so callers check ready.
Namespaces &Setup() {
  static Namespaces namespaces;
  return namespaces;
}

void BM_BounceFrames_Ours(benchmark::State &state) {
  Namespaces &ns = Setup();
  if (!ns.ready) {
    state.SkipWithError("the namespaces or hostfw could not be set up (root is needed)");
    return;
  }
  // An Ethernet header of 14 bytes and 64 bytes of filler, 78 in all: destination at 0, source at
  // 6, type at 12.
  std::vector<uint8_t> frame(14 + kPayload, 0x5A);
  std::memcpy(frame.data(), kFirmwareMac.data(), 6);
  std::memcpy(frame.data() + 6, ns.peerMac.data(), 6);
  frame[12] = kProbeType >> 8;
  frame[13] = kProbeType & 0xFF;
  uint8_t back[2048];
  for (auto _ : state) {
    for (int i = 0; i < kWindow; ++i) {
      send(ns.tap, frame.data(), frame.size(), 0);
    }
    // The whole window must return before the next is sent. One lost frame leaves got below 32,
    // and the run ends with an error after a second of silence.
    for (int got = 0; got < kWindow;) {
      if (!netbench::Readable(ns.tap)) {
        state.SkipWithError("the firmware stopped answering");
        return;
      }
      const ssize_t length = recv(ns.tap, back, sizeof back, 0);
      // Bytes 6 to 11 hold the sender's address, so a frame counts only if it is long enough to
      // have them and they name the firmware's card.
      got += length > 12 && std::memcmp(back + 6, kFirmwareMac.data(), 6) == 0 ? 1 : 0;
    }
  }
  state.SetItemsProcessed(state.iterations() * kWindow);
}
// The work is done in another process, whose time this process's CPU clock would miss, so wall
// time is measured.
BENCHMARK(BM_BounceFrames_Ours)->UseRealTime()->MinTime(2.0);

void BM_BounceFrames_Kernel(benchmark::State &state) {
  Namespaces &ns = Setup();
  if (!ns.ready) {
    state.SkipWithError("the namespaces could not be set up (root is needed)");
    return;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  inet_pton(AF_INET, "10.252.0.2", &to.sin_addr);
  const std::vector<uint8_t> request = netbench::EchoRequest(kPayload, 0);
  uint8_t back[2048];
  for (auto _ : state) {
    for (int i = 0; i < kWindow; ++i) {
      sendto(ns.icmp, request.data(), request.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    for (int got = 0; got < kWindow;) {
      if (!netbench::Readable(ns.icmp)) {
        state.SkipWithError("the kernel stopped answering");
        return;
      }
      const ssize_t length = recv(ns.icmp, back, sizeof back, 0);
      // A raw ICMP socket delivers the IP header too. With 20 bytes of header and no options, the
      // ICMP type is byte 20.
      got += length > 20 && back[20] == ICMP_ECHOREPLY ? 1 : 0;
    }
  }
  // Items are single echoes, as in the other benchmark, so the two rates compare directly: 10
  // iterations count as 320.
  state.SetItemsProcessed(state.iterations() * kWindow);
}
BENCHMARK(BM_BounceFrames_Kernel)->UseRealTime()->MinTime(2.0);

}  // namespace
