// The text parsers on arbitrary CHAR16 text: no crash, no read outside the text, end pointers
// inside it, and consistent results.
#include <Library/BaseLib.h>

#include <cstdlib>
#include <vector>

namespace {

void CheckStop(const std::vector<CHAR16> &Text, const CHAR16 *Stop) {
  if (Stop != nullptr && (Stop < Text.data() || Stop >= Text.data() + Text.size())) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const UINT8 *Data, UINTN Size) {
  // Exactly the input's characters and a NUL, so any read past the NUL is out of bounds.
  std::vector<CHAR16> Text(Size / 2 + 1, 0);
  for (UINTN Index = 0; Index + 1 < Size; Index += 2) {
    Text[Index / 2] = static_cast<CHAR16>(Data[Index] | (Data[Index + 1] << 8));
  }
  const CHAR16 *String = Text.data();
  CHAR16 *Stop = nullptr;
  UINTN Value = 0;
  if (StrHexParseUintnS(String, &Stop, &Value) == RETURN_SUCCESS && Value != StrHexToNative(String)) {
    std::abort();
  }
  CheckStop(Text, Stop);
  Stop = nullptr;
  StrDecimalParseUintnS(String, &Stop, &Value);
  CheckStop(Text, Stop);
  EFI_GUID Guid;
  StrParseGuid(String, &Guid);
  EFI_IPv4_ADDRESS Ipv4;
  Stop = nullptr;
  StrParseIpv4Address(String, &Stop, &Ipv4);
  CheckStop(Text, Stop);
  EFI_IPv6_ADDRESS Ipv6;
  Stop = nullptr;
  StrParseIpv6Address(String, &Stop, &Ipv6);
  CheckStop(Text, Stop);
  const UINTN Length = StrnLenS(String, Text.size()) & ~UINTN(1);
  std::vector<UINT8> Bytes(Length / 2 + 1);
  StrHexToByteArray(String, Length, Bytes.data(), Bytes.size());
  return 0;
}
