// Any bytes as an IPv4 datagram for the DHCP client: the parser keeps to the datagram, options never run
// past the message, and every option found lies wholly inside it.
#include <Dhcp4Packet.h>

#include <cstdlib>
#include <vector>

namespace {

struct BOUNDS {
  const UINT8 *Begin;
  const UINT8 *End;
  UINT32 Count;
};

BOOLEAN CheckOption(VOID *Context, CONST UINT8 *Option) {
  auto *Bounds = static_cast<BOUNDS *>(Context);
  if (Option < Bounds->Begin || Option + 2 > Bounds->End || Option + 2 + Option[1] > Bounds->End) {
    std::abort();
  }
  Bounds->Count++;
  return TRUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const UINT8 *Data, UINTN Size) {
  std::vector<UINT8> Datagram(Data, Data + Size);
  const UINT32 Length = static_cast<UINT32>(Size);
  DHCP4_MESSAGE_VIEW View;
  if (Dhcp4ParseDatagram(Datagram.data(), Length, &View)) {
    const UINT8 *End = Datagram.data() + Size;
    if (View.Message < Datagram.data() || View.Message + View.Length > End ||
        View.Options + View.OptionsLength != View.Message + View.Length) {
      std::abort();
    }
    BOUNDS Bounds = {View.Options, View.Options + View.OptionsLength, 0};
    if (!Dhcp4WalkOptions(View.Options, View.OptionsLength, CheckOption, &Bounds)) {
      std::abort();  // the parser took a message whose options run past it
    }
  }
  // The option walk alone, over the whole input as an options area.
  BOUNDS Bounds = {Datagram.data(), Datagram.data() + Size, 0};
  Dhcp4WalkOptions(Datagram.data(), Length, CheckOption, &Bounds);
  Dhcp4FindOption(Datagram.data(), Length, 53);
  return 0;
}
