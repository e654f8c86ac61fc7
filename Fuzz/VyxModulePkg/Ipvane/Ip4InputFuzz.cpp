// Received frames through the IPv4 input path: header and option checks, fragment rules, reassembly
// with its ageing and bounds, then ICMP and IGMP, with the echo reply built and sent in fragments.
// Input: records of a 2-byte big-endian length and that many frame bytes (an IPv4 datagram with any link
// padding); a length of 0 is one second passing. Everything held must be freed at the end.
#include <cstdio>
#include <cstdlib>

#include <Library/MemoryAllocationLib.h>

#include "FakeMachine.h"
#include "Ip4Fragment.h"
#include "Ip4Header.h"
#include "Ip4IcmpIgmp.h"
#include "Ip4Reassembly.h"

namespace {

VOID EFIAPI FreeFrame(VOID *Frame) {
  PoolFree(Frame);
}

EFI_STATUS Send(VOID *, NET_PACKET *Frame, BOOLEAN Own) {
  // What goes out must be a well-formed datagram.
  UINT8 Head[IP4_MIN_HEADLEN];
  if (NetBufferCopy(Frame, 0, sizeof(Head), Head) != sizeof(Head) || NetBlockChecksum(Head, sizeof(Head)) != 0xFFFF ||
      (UINT32(Head[2]) << 8 | Head[3]) != Frame->TotalSize) {
    std::abort();
  }
  if (Own) {
    NetBufferFree(Frame);
  }
  return EFI_SUCCESS;
}
VOID Cancel(VOID *, NET_PACKET *, EFI_STATUS) {}

void Answer(NET_PACKET *Datagram) {
  IP4_HEADER *Head = Datagram->Ip.Ip4;
  if (Head->Protocol == IP4_PROTO_ICMP) {
    IP4_ICMP_HEAD Icmp{};
    if (Ip4CheckIcmp(Datagram, &Icmp) == ICMP_QUERY_MESSAGE && Icmp.Type == ICMP_ECHO_REQUEST) {
      NET_PACKET *Reply = Ip4BuildEchoReply(Datagram);
      if (Reply != nullptr) {
        IP4_HEADER Out{};
        Out.Ttl = 64;
        Out.Protocol = IP4_PROTO_ICMP;
        Out.Dst = Head->Src;
        if (Ip4SendPieces(Reply, &Out, nullptr, 0, 576, FALSE, {Send, Cancel, nullptr}) != EFI_SUCCESS) {
          std::abort();
        }
        NetBufferFree(Reply);
      }
    }
  } else if (Head->Protocol == IP4_PROTO_IGMP) {
    IGMP_HEAD Igmp{};
    Ip4CheckIgmp(Datagram, &Igmp);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FakeMachine::Get().Reset();
  IP4_ASSEMBLE_TABLE Table;
  Ip4InitAssembleTable(&Table);
  for (size_t At = 0; At + 2 <= Size;) {
    const size_t Len = size_t(Data[At]) << 8 | Data[At + 1];
    At += 2;
    if (Len == 0) {
      Ip4ReassemblyTick(&Table);
      continue;
    }
    if (Len > Size - At) {
      break;
    }
    // The frame in a pool block of its own, as a receive buffer would be.
    auto *Frame = static_cast<UINT8 *>(PoolAllocCopy(Len, Data + At));
    At += Len;
    NET_DATA_SPAN Span = {UINT32(Len), Frame};
    NET_PACKET *Packet = NetBufferFromFragments(&Span, 1, 0, IP4_MAX_HEADLEN, FreeFrame, Frame);
    if (EFI_ERROR(Ip4CheckHeader(Packet, 0)) || EFI_ERROR(Ip4ClipReceived(Packet, IP4_LOCAL_HOST))) {
      NetBufferFree(Packet);
      continue;
    }
    if (Ip4IsFragment(Packet->Ip.Ip4)) {
      Packet = Ip4Reassemble(&Table, Packet);
      if (Packet == nullptr) {
        continue;
      }
      if (Packet->TotalSize != UINT32(Ip4RxInfo(Packet)->Length) ||
          Packet->Ip.Ip4->TotalLen != Ip4HeaderLength(Packet->Ip.Ip4) + Packet->TotalSize) {
        std::abort();
      }
    }
    Answer(Packet);
    NetBufferFree(Packet);
  }
  Ip4ClearReassembly(&Table);
  if (!FakeMachine::Get().Live.empty()) {
    std::fprintf(stderr, "%zu pool buffers left\n", FakeMachine::Get().Live.size());
    std::abort();
  }
  return 0;
}
