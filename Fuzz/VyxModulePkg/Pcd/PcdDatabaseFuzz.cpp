// The database loader's checks on arbitrary bytes. Input: a selector byte, then a database image. Selector
// bit 0 clear: the driver's raw section (its SKU delta records follow DataLength), loaded into a copy;
// set: the earlier phase's database, used in place. The upper bits: tokens numbered before it.
#include <cstring>
#include <vector>

#include "PcdDatabaseCheck.h"

namespace {

constexpr UINT64 kLargestDatabase = 1 << 16;

bool Accepts(const UINT8 *Database, const PCD_CHECK_CONTEXT &Context) {
  std::vector<UINT8> Scratch(PcdCheckScratchSize(Context.Available), 0);
  const CHAR8 *Reason = "";
  return !EFI_ERROR(PcdCheckDatabase(Database, &Context, Scratch.data(), &Reason));
}

// Every SKU of the table applied to a copy, which must pass the checks again before it could be kept.
void ApplyEverySku(const UINT8 *Image, UINT64 ImageSize, const std::vector<UINT64> &Database,
                   const PCD_CHECK_CONTEXT &Context) {
  const auto *Header = reinterpret_cast<const PCD_DATABASE_HEADER *>(Database.data());
  UINT64 Skus = 0;
  std::memcpy(&Skus, reinterpret_cast<const UINT8 *>(Database.data()) + Header->SkuTableOffset, sizeof(Skus));
  for (UINT64 Index = 0; Index < Skus && Index < 8; Index++) {
    UINT64 SkuId = 0;
    std::memcpy(&SkuId, reinterpret_cast<const UINT8 *>(Database.data()) + Header->SkuTableOffset + 8 * (Index + 1),
                sizeof(SkuId));
    const PCD_SKU_DELTA *Record = nullptr;
    const CHAR8 *Reason = "";
    if (EFI_ERROR(PcdFindSkuDelta(Image, ImageSize, Header->DataLength, SkuId, &Record, &Reason))) {
      continue;
    }
    std::vector<UINT64> Copy = Database;
    auto *Bytes = reinterpret_cast<UINT8 *>(Copy.data());
    if (!EFI_ERROR(PcdApplySkuDeltaRecord(Record, Bytes, PcdDatabaseSize(Header), &Reason))) {
      Accepts(Bytes, Context);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const UINT8 *Data, size_t Size) {
  if (Size < 1) {
    return 0;
  }
  bool EarlierPhase = (Data[0] & 1) != 0;
  UINT32 TokensBefore = Data[0] >> 1;
  UINT64 ImageSize = Size - 1;
  std::vector<UINT64> Image((ImageSize + 7) / 8 + 1, 0);
  std::memcpy(Image.data(), Data + 1, ImageSize);
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Image.data());
  const CHAR8 *Reason = "";
  if (ImageSize < sizeof(EFI_GUID) || std::memcmp(Bytes, &gPcdDataBaseSignatureGuid, sizeof(EFI_GUID)) != 0 ||
      EFI_ERROR(PcdCheckHeader(Bytes, ImageSize, &Reason))) {
    return 0;
  }
  const auto *Header = reinterpret_cast<const PCD_DATABASE_HEADER *>(Bytes);
  if (EarlierPhase) {
    Accepts(Bytes, {ImageSize, 0, FALSE});
    return 0;
  }
  if (PcdDatabaseSize(Header) > kLargestDatabase) {
    return 0;
  }
  std::vector<UINT64> Database((PcdDatabaseSize(Header) + 7) / 8, 0);
  std::memcpy(Database.data(), Bytes, Header->DataLength);
  PCD_CHECK_CONTEXT Context = {PcdDatabaseSize(Header), TokensBefore, TRUE};
  if (Accepts(reinterpret_cast<const UINT8 *>(Database.data()), Context)) {
    ApplyEverySku(Bytes, ImageSize, Database, Context);
  }
  return 0;
}
