// String packages from outside: the header, every block and SCSU text must be read within bounds,
// and what the walker reports must be consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Scsu.h"
#include "StringBlocks.h"

namespace {

struct Checked {
  const UINT8 *Begin;
  const UINT8 *End;
  UINTN LastId;
};

EFI_STATUS OnString(VOID *Context, const Hii::StringBlockItem &Item) {
  Checked &State = *static_cast<Checked *>(Context);
  if (Item.Id <= State.LastId) {
    std::abort();  // ids must rise
  }
  State.LastId = Item.Id;
  if (Item.Text == nullptr) {
    return EFI_SUCCESS;
  }
  if (Item.Text < State.Begin || Item.TextSize > UINTN(State.End - Item.Text)) {
    std::abort();
  }
  if (Item.Encoding == Hii::StringEncoding::Scsu) {
    UINTN Length, Consumed;
    if (Hii::ScsuDecode(Item.Text, Item.TextSize, nullptr, &Length, &Consumed) != EFI_SUCCESS ||
        Consumed != Item.TextSize) {
      std::abort();  // the walker measured this text with the same decoder
    }
    std::vector<CHAR16> Text(Length + 1);
    (void)Hii::ScsuDecode(Item.Text, Item.TextSize, Text.data(), &Length, &Consumed);
  }
  return EFI_SUCCESS;
}

EFI_STATUS OnExtension(VOID *Context, const UINT8 *Block, UINTN Size) {
  const Checked &State = *static_cast<Checked *>(Context);
  if (Block < State.Begin || Size > UINTN(State.End - Block)) {
    std::abort();
  }
  return EFI_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const CHAR8 *Language;
  UINTN LanguageLength, BlocksSize;
  const UINT8 *Blocks;
  if (Hii::ParseStringPackageHeader(Data, Size, &Language, &LanguageLength, &Blocks, &BlocksSize) != EFI_SUCCESS) {
    return 0;
  }
  Checked State = {Data, Data + Size, 0};
  (void)Hii::WalkStringBlocks(Blocks, BlocksSize, {OnString, OnExtension, &State});
  return 0;
}
