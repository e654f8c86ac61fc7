// Datagrams as bytes, and packets over them, for the IPv4 driver's tests.
#pragma once

#include <Library/NetLib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Ip4Common.h"

struct Datagram {
  IP4_ADDR Src = 0x0A000002;  // 10.0.0.2
  IP4_ADDR Dst = 0x0A000005;  // 10.0.0.5
  UINT16 Id = 0x1234;
  UINT8 Protocol = 17;
  UINT16 Fragment = 0;  // flags and offset in 8-byte units
  std::vector<UINT8> Options;
  std::vector<UINT8> Payload;

  // The wire bytes, with a correct checksum unless one is given.
  std::vector<UINT8> Bytes(int Checksum = -1) const;
};

// A packet over a copy of Bytes (freed with the packet), in one window.
NET_PACKET *PacketOver(const std::vector<UINT8> &Bytes);
std::vector<UINT8> PacketBytes(NET_PACKET *Packet);
std::vector<UINT8> Pattern(std::size_t Size, UINT8 Seed = 0);
// An ICMP echo request (identifier 0x1234, sequence 1) with DataSize bytes of data and its checksum.
std::vector<UINT8> EchoRequest(std::size_t DataSize);
// A received datagram checked and clipped as the input path does, or NULL when dropped (and freed).
NET_PACKET *Received(const std::vector<UINT8> &Bytes, INTN CastType = IP4_LOCAL_HOST);
