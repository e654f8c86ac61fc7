// The whole service over arbitrary databases: whatever the loader accepts is read, written, sized,
// enumerated and described token by token, and its first SKU is chosen, all within the databases' bytes.
// Input: the length of the earlier phase's image as built (2 bytes, little-endian; 0: no HOBs), that image,
// then the driver's raw section.
#include <Library/MemoryAllocationLib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AssertionCapture.h"
#include "PcdServiceRig.h"
#include "Service.h"

namespace {

constexpr UINTN kMostTokens = 64;
constexpr UINT64 kLargestDatabase = 1 << 16;

VOID EFIAPI Ignore(const EFI_GUID *, UINTN, VOID *, UINTN) {}

// The earlier phase's database as it would be handed over: DataLength bytes of its image, then zeros.
bool HandedOver(const std::vector<uint8_t> &Image, std::vector<uint8_t> &Database) {
  if (Image.size() < sizeof(PCD_DATABASE_HEADER)) {
    return false;
  }
  PCD_DATABASE_HEADER Header;
  std::memcpy(&Header, Image.data(), sizeof(Header));
  UINT64 Size = UINT64(Header.DataLength) + Header.ZeroInitSize;
  if (Header.DataLength > Image.size() || Size > kLargestDatabase) {
    return false;
  }
  Database.assign(Image.begin(), Image.begin() + Header.DataLength);
  Database.resize(Size, 0);
  return true;
}

void ExerciseToken(UINTN Token) {
  UINTN Size = DxePcdGetSize(Token);
  const auto *Value = static_cast<const volatile UINT8 *>(ReadTokenValue(Token, 0));
  UINT8 Copy[0x10000];
  for (UINTN Index = 0; Value != nullptr && Index < Size; Index++) {
    Copy[Index] = Value[Index];
  }
  BOOLEAN Buffer = PcdDatumType(LookupLocalTokenWord(IsPeiToken(Token), Token)) == PCD_DATUM_TYPE_POINTER;
  UINTN MaxSize = Size;
  if (Buffer) {
    ReadBufferTokenSize(Token - 1, &MaxSize);
    std::memset(Copy, 0x5A, MaxSize);
  }
  WriteTokenValue(Token, Copy, Buffer ? &MaxSize : &Size, Buffer);
  EFI_PCD_INFO Info = {};
  if (DxeGetPcdInfoGetInfo(Token, &Info) == EFI_SUCCESS && Info.PcdName != nullptr) {
    PoolFree(Info.PcdName);
  }
}

void ExerciseTokenSpaces() {
  const EFI_GUID *Space = nullptr;
  for (UINTN Spaces = 0; Spaces < kMostTokens && DxePcdGetNextTokenSpace(&Space) == EFI_SUCCESS; Spaces++) {
    UINTN ExToken = 0;
    for (UINTN Count = 0; Count < kMostTokens && DxePcdGetNextToken(Space, &ExToken) == EFI_SUCCESS; Count++) {
      EFI_PCD_INFO Info = {};
      if (DxeGetPcdInfoGetInfoEx(Space, ExToken, &Info) == EFI_SUCCESS && Info.PcdName != nullptr) {
        PoolFree(Info.PcdName);
      }
      UINTN Token = MapExToken(Space, ExToken);
      DxeRegisterCallBackOnSet(Space, ExToken, Ignore);
      // As a typed set by GUID would: only the widths of the typed members.
      UINTN Size = DxePcdGetSize(Token);
      if (Size == 1 || Size == 2 || Size == 4 || Size == 8) {
        UINT64 Value = 0;
        WriteExTokenValue(ExToken, Space, &Value, &Size, FALSE);
      }
    }
  }
}

void ExerciseService() {
  UINTN Tokens = mPcdTotalTokenCount < kMostTokens ? mPcdTotalTokenCount : kMostTokens;
  for (UINTN Token = 1; Token <= Tokens; Token++) {
    ExerciseToken(Token);
  }
  UINTN Next = 0;
  for (UINTN Count = 0; Count <= Tokens && DxePcdGetNextToken(nullptr, &Next) == EFI_SUCCESS; Count++) {
  }
  ExerciseTokenSpaces();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const UINT8 *Data, size_t Size) {
  if (Size < 2) {
    return 0;
  }
  size_t PeiLength = Data[0] | (size_t(Data[1]) << 8);
  if (PeiLength > Size - 2) {
    return 0;
  }
  std::vector<uint8_t> PeiImage(Data + 2, Data + 2 + PeiLength);
  std::vector<uint8_t> DxeSection(Data + 2 + PeiLength, Data + Size);
  std::vector<uint8_t> PeiDatabase;
  bool WithHobs = PeiLength != 0;
  if ((WithHobs && !HandedOver(PeiImage, PeiDatabase)) || DxeSection.size() < sizeof(PCD_DATABASE_HEADER)) {
    return 0;
  }
  PCD_DATABASE_HEADER Dxe;
  std::memcpy(&Dxe, DxeSection.data(), sizeof(Dxe));
  if (UINT64(Dxe.DataLength) + Dxe.ZeroInitSize > kLargestDatabase) {
    return 0;  // a larger database is refused for want of pool; no need to allocate it here
  }
  PcdServiceRig Rig;
  // Whatever the loader accepts must never reach an assertion: each one is a finding.
  AssertionCapture Capture(AssertionCapture::Mode::Unwind);
  if (setjmp(Capture.Jump) != 0) {
    for (const std::string &Report : Capture.Reports) {
      std::fputs(Report.c_str(), stderr);
    }
    std::abort();
  }
  if (EFI_ERROR(Rig.Load(DxeSection, WithHobs ? &PeiDatabase : nullptr, WithHobs ? &PeiImage : nullptr))) {
    return 0;
  }
  ExerciseService();
  const auto *SkuTable = reinterpret_cast<const UINT64 *>(DatabaseBytes(FALSE) + mPcdDatabase.DxeDb->SkuTableOffset);
  if (mPcdDatabase.DxeDb->CurrentSkuId == 0 && SkuTable[0] != 0 && SkuTable[1] != 0) {
    DxePcdSetSku(SkuTable[1]);
    ExerciseService();
  }
  return 0;
}
