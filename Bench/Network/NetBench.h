// What the network benchmarks share: shell commands (the namespaces are made and removed with `ip`), sockets
// opened inside a namespace, hostfw started in one, waiting on a socket, and ICMP echo requests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace netbench {

// True when the command ran and succeeded; its output is dropped.
bool Shell(const std::string &command);
// A socket of the namespace ns; the process itself stays where it is. -1 on failure.
int SocketIn(const std::string &ns, int domain, int type, int protocol);
// Data waits on fd within a second.
bool Readable(int fd);
// hostfw with arguments in the namespace ns, once its console printed ready; -1 (and nothing left running)
// when it did not.
pid_t StartHostfw(const std::string &ns, const std::vector<std::string> &arguments, const std::string &ready);
void StopHostfw(pid_t firmware);
// Two namespaces joined by a veth pair, the sender at PREFIX.1 and the kernel answering at PREFIX.2 (a /24).
bool MakeVethPair(const std::string &senderNs, const std::string &echoNs, const std::string &prefix);
// An ICMP echo request of size data bytes, with its identifier and checksum.
std::vector<uint8_t> EchoRequest(std::size_t size, uint16_t identifier);

}  // namespace netbench
