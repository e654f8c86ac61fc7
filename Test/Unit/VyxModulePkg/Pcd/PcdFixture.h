// A platform's tokens that exercise every kind, type and numbering rule of the database format:
// the earlier phase has 3 plain and 2 Ex tokens, the driver 4 plain and 3 Ex tokens.
#pragma once

#include <cstring>
#include <vector>

#include "PcdImages.h"

inline constexpr const char *kPlatformTokens = R"(
names
guid gSpaceA 11111111-2222-3333-4444-555555555555
guid gSpaceB 66666666-7777-8888-9999-AABBCCDDEEFF
guid gVarGuid 12345678-9ABC-DEF0-1122-334455667788
sku 3
sku 5 base=2
token pei gSpaceA.PeiByte uint8 0x11 sku3=0x33
token pei gSpaceA.PeiWord uint16 0x2222
token pei gSpaceA.PeiFlag bool true
token pei gSpaceA.PeiExLong uint32 0x44444444 ex=0x100
token pei gSpaceB.PeiExQuad uint64 0x5555555555555555 ex=0x200
token dxe gSpaceA.DxeLong uint32 0x66666666 sku3=0x77777777
token dxe gSpaceA.DxeZero uint64 0
token dxe gSpaceA.DxeBuffer ptr:12 {01 02 03 04} sku3={09 08}
token dxe gSpaceA.DxeText ptr:16 u"abc" string
token dxe gSpaceA.DxeExWord uint16 0x8888 ex=0x101
token dxe gSpaceB.DxeExHii uint32 0x9999 ex=0x201 hii=Setup:gVarGuid:4 lock
token dxe gSpaceB.DxeExHiiText ptr:8 "hi" ex=0x202 hii=Setup:gVarGuid:8 string attr=3
)";

// Database bytes in 8-aligned storage, as pool and HOB data are.
struct AlignedBytes {
  explicit AlignedBytes(const std::vector<uint8_t> &Bytes) : Words((Bytes.size() + 7) / 8), Size(Bytes.size()) {
    std::memcpy(Words.data(), Bytes.data(), Bytes.size());
  }
  uint8_t *Data() { return reinterpret_cast<uint8_t *>(Words.data()); }
  std::vector<uint64_t> Words;
  size_t Size;
};
