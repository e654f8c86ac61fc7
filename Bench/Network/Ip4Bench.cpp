// Echo round trips, one in flight as a flood ping keeps them: from the kernel to Ipvane in hostfw behind a TAP
// device (its station polling the card as an application waiting on the network does), and from the kernel to
// the kernel in another namespace over a veth pair. 56 data bytes measure the round trip itself; 65000 bytes (45
// fragments each way) measure reassembly and fragmentation. Needs root.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "NetBench.h"

namespace {

constexpr const char *kStation = "10.253.0.2";
constexpr const char *kKernelEcho = "10.254.0.2";

struct Namespaces {
  std::string firmwareNs = "vyxip4b" + std::to_string(getpid()) + "f";
  std::string senderNs = "vyxip4b" + std::to_string(getpid()) + "a";
  std::string echoNs = "vyxip4b" + std::to_string(getpid()) + "b";
  pid_t firmware = -1;
  int toStation = -1, toKernel = -1;
  bool ready = false;

  Namespaces() {
    const std::string &f = firmwareNs;
    ready = netbench::Shell("ip netns add " + f) && netbench::Shell("ip -n " + f + " link set lo up") &&
            netbench::Shell("ip -n " + f + " tuntap add dev vyxtap0 mode tap") &&
            netbench::Shell("ip -n " + f + " addr add 10.253.0.1/24 dev vyxtap0") &&
            netbench::Shell("ip -n " + f + " link set vyxtap0 up") &&
            netbench::MakeVethPair(senderNs, echoNs, "10.254.0");
    if (ready) {
      firmware = netbench::StartHostfw(f,
                                       {"--nic", "tap=vyxtap0", "--driver", VYX_IPVANE_IMAGE, VYX_IP4PROBE_IMAGE,
                                        "serve", kStation, "255.255.255.0", "100000"},
                                       "ip4: serving: Success");
      toStation = netbench::SocketIn(f, AF_INET, SOCK_RAW, IPPROTO_ICMP);
      toKernel = netbench::SocketIn(senderNs, AF_INET, SOCK_RAW, IPPROTO_ICMP);
    }
    ready = ready && firmware > 0 && toStation >= 0 && toKernel >= 0;
  }

  ~Namespaces() {
    netbench::StopHostfw(firmware);
    close(toStation);
    close(toKernel);
    for (const std::string &ns : {firmwareNs, senderNs, echoNs}) {
      netbench::Shell("ip netns del " + ns);
    }
  }
};

Namespaces &Setup() {
  static Namespaces namespaces;
  return namespaces;
}

// Round trips of size-byte echo requests from socket to the address, each answered before the next.
void RoundTrips(benchmark::State &state, int Namespaces::*socketOf, const char *address) {
  Namespaces &ns = Setup();
  if (!ns.ready) {
    state.SkipWithError("the namespaces or hostfw could not be set up (root is needed)");
    return;
  }
  const int icmp = ns.*socketOf;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  inet_pton(AF_INET, address, &to.sin_addr);
  const uint16_t identifier = uint16_t(0x4000 + state.range(0) % 0x1000);
  const std::vector<uint8_t> request = netbench::EchoRequest(std::size_t(state.range(0)), identifier);
  std::vector<uint8_t> back(70000);
  for (auto _ : state) {
    sendto(icmp, request.data(), request.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    for (bool answered = false; !answered;) {
      if (!netbench::Readable(icmp)) {
        state.SkipWithError("the echo requests went unanswered");
        return;
      }
      const ssize_t length = recv(icmp, back.data(), back.size(), 0);
      const std::size_t header = length > 0 ? std::size_t(back[0] & 0x0F) * 4 : 0;
      answered = length == ssize_t(header + request.size()) && back[header] == 0 &&
                 back[header + 4] == uint8_t(identifier >> 8) && back[header + 5] == uint8_t(identifier);
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EchoRoundTrips_Ours(benchmark::State &state) {
  RoundTrips(state, &Namespaces::toStation, kStation);
}
BENCHMARK(BM_EchoRoundTrips_Ours)->Arg(56)->Arg(65000)->UseRealTime()->MinTime(2.0);

void BM_EchoRoundTrips_Kernel(benchmark::State &state) {
  RoundTrips(state, &Namespaces::toKernel, kKernelEcho);
}
BENCHMARK(BM_EchoRoundTrips_Kernel)->Arg(56)->Arg(65000)->UseRealTime()->MinTime(2.0);

}  // namespace
