// Any bytes as a frame from the wire: the demultiplexer's view stays inside the frame and agrees with the
// header it read, and the ARP parser reads only what the packet holds; what it accepts rebuilds to itself.
#include <MnpFrame.h>
#include <ArpPacket.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const UINT8 *Data, UINTN Size) {
  // Exactly the input, so that any read past it is out of bounds.
  std::vector<UINT8> Frame(Data, Data + Size);
  const UINT32 Length = static_cast<UINT32>(Size);
  MNP_FRAME_VIEW View;
  if (MnpParseFrame(Frame.data(), Length, &View)) {
    if (View.PayloadOffset + View.PayloadLength != Length || View.VlanId > 4094 ||
        (View.VlanId != 0 && View.PayloadOffset != 18) || (View.Cast == MNP_CAST::Unicast && (Frame[0] & 1) != 0)) {
      std::abort();
    }
    UINT8 Header[18];
    const UINT32 Written =
        MnpWriteHeader(Header, View.Destination, View.Source, View.EtherType, View.VlanId, View.Priority);
    if (View.VlanId != 0) {
      Frame[14] &= 0xEF;  // the drop-eligible bit is not kept
      if (Written != View.PayloadOffset || std::memcmp(Header, Frame.data(), Written) != 0) {
        std::abort();
      }
    }
    std::vector<UINT8> Payload(Frame.begin() + View.PayloadOffset, Frame.end());
    ARP_PACKET_VIEW Arp;
    if (ArpParsePacket(Payload.data(), View.PayloadLength, &Arp)) {
      UINT8 Rebuilt[ARP_HEADER_SIZE + 2 * (6 + ARP_MAX_SW_ADDRESS)];
      const UINT32 Built = ArpBuildPacket(Rebuilt, Arp.Operation, Arp.ProtocolType, Arp.ProtocolLength, Arp.SenderHw,
                                          Arp.SenderSw, Arp.TargetHw, Arp.TargetSw);
      if (Built > View.PayloadLength || std::memcmp(Rebuilt, Payload.data(), Built) != 0) {
        std::abort();
      }
    }
  } else if (Length >= 14 && (Frame[12] != 0x81 || Frame[13] != 0x00)) {
    std::abort();  // an untagged frame with a whole header is always taken
  }
  return 0;
}
