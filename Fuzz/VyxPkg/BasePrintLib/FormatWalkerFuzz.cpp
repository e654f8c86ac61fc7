// The print engine's format walker on arbitrary 8-bit and 16-bit formats. Every argument is the
// same pointer to zeroed memory, which is a valid value for every directive: an empty string of
// either width, a GUID, a time, a number or a width. The format is cut so that it cannot ask for
// more arguments than are passed.
#include <Library/PrintLib.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr UINTN ArgumentSlots = 48;

alignas(16) constinit UINT8 mZeros[64] = {};

#define VYX_ARGS8(P) P, P, P, P, P, P, P, P
#define VYX_ARGUMENTS \
  VYX_ARGS8(mZeros), VYX_ARGS8(mZeros), VYX_ARGS8(mZeros), VYX_ARGS8(mZeros), VYX_ARGS8(mZeros), VYX_ARGS8(mZeros)

UINTN Engine(VOID *Buffer, UINTN Size, UINTN Flags, const VOID *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  const UINTN Result = InternalPrintLibFormatEngine(Buffer, Size, Flags, Format, Marker);
  VA_END(Marker);
  return Result;
}

// Each '%' or '*' takes at most one argument.
template <typename CharT>
std::vector<CharT> CutFormat(const std::vector<CharT> &Format) {
  std::vector<CharT> Cut;
  UINTN Taken = 0;
  for (const CharT Character : Format) {
    if (Character == 0 || ((Character == '%' || Character == '*') && ++Taken > ArgumentSlots - 2)) {
      break;
    }
    Cut.push_back(Character);
  }
  Cut.push_back(0);
  return Cut;
}

template <typename CharT>
void Walk(const std::vector<CharT> &Format, UINTN Flags, UINTN OutputSize) {
  const UINTN Needed = Engine(nullptr, 0, Flags | PRINT_COUNT_ONLY, Format.data(), VYX_ARGUMENTS);
  std::vector<UINT8> Output(OutputSize * 2 + 2, 0xEE);
  const UINTN Written = Engine(Output.data(), OutputSize, Flags, Format.data(), VYX_ARGUMENTS);
  const UINTN Unit = (Flags & PRINT_OUTPUT_UNICODE) != 0 ? 2 : 1;
  // Nothing without a buffer; else cut exactly at the buffer's end, with room for the NUL.
  const bool Cut = Written < Needed;
  if (OutputSize == 0 ? Written != 0 : (Written > Needed || (Cut && Written + 1 != OutputSize))) {
    std::abort();
  }
  for (UINTN Index = OutputSize * Unit; Index < Output.size(); Index++) {
    if (Output[Index] != 0xEE) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const UINT8 *Data, UINTN Size) {
  if (Size < 2) {
    return 0;
  }
  const UINTN OutputSize = Data[0];
  const bool WideOutput = (Data[1] & 1) != 0;
  const UINTN Flags = WideOutput ? PRINT_OUTPUT_UNICODE : 0;
  std::vector<CHAR8> Narrow(Data + 2, Data + Size);
  Walk(CutFormat(Narrow), Flags, OutputSize);
  std::vector<CHAR16> Wide;
  for (UINTN Index = 2; Index + 1 < Size; Index += 2) {
    Wide.push_back(static_cast<CHAR16>(Data[Index] | (Data[Index + 1] << 8)));
  }
  Walk(CutFormat(Wide), Flags | PRINT_FORMAT_UNICODE, OutputSize);
  return 0;
}
