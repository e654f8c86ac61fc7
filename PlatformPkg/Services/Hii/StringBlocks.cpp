/*
 * Walks the blocks of a string package from front to back and hands each string and each extended
 * block to the caller's visitor. Block chooses a handler by the type byte, and the handlers share
 * the read position and the next string id. Ids are not stored in the blocks but follow from the
 * strings and skips before them, so the blocks have to be taken in order. A separate header parser
 * finds the language and the range of blocks that the walk needs.
 */
#include "StringBlocks.h"

#include "Scsu.h"

namespace Hii {
namespace {

// Built from single bytes, low byte first, because values in a package may lie at odd addresses.
UINT16 ReadU16(const UINT8 *At) {
  return UINT16(At[0] | (At[1] << 8));
}
UINT32 ReadU32(const UINT8 *At) {
  return UINT32(ReadU16(At)) | (UINT32(ReadU16(At + 2)) << 16);
}

class Walker {
 public:
  Walker(const UINT8 *Blocks, UINTN Size, const StringBlockVisitor &Visitor)
      : mBlocks(Blocks), mSize(Size), mVisitor(Visitor) {}

  EFI_STATUS Run() {
    while (true) {
      UINT8 Type;
      if (!Take(1, Type)) {
        return EFI_INVALID_PARAMETER;
      }
      if (Type == EFI_HII_SIBT_END) {
        return EFI_SUCCESS;
      }
      const EFI_STATUS Status = Block(Type);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
  }

 private:
  // mAt never passes mSize, so the subtraction cannot wrap. Comparing with what is left also
  // avoids an overflow of mAt + Count.
  bool Has(UINTN Count) const { return Count <= mSize - mAt; }
  // Only looks at the byte; Block moves past it.
  bool Take(UINTN Count, UINT8 &First) {
    if (!Has(Count)) {
      return false;
    }
    First = mBlocks[mAt];
    return true;
  }
  bool TakeU8(UINT8 &Value) {
    if (!Has(1)) {
      return false;
    }
    Value = mBlocks[mAt++];
    return true;
  }
  bool TakeU16(UINT16 &Value) {
    if (!Has(2)) {
      return false;
    }
    Value = ReadU16(mBlocks + mAt);
    mAt += 2;
    return true;
  }

  EFI_STATUS Visit(StringBlockItem &Item) {
    // mNextId is wider than an id, so after string 0xFFFF it becomes 0x10000 and the next string
    // is refused instead of wrapping to id 0.
    if (mNextId == 0 || mNextId > 0xFFFF) {
      return EFI_INVALID_PARAMETER;
    }
    Item.Id = EFI_STRING_ID(mNextId++);
    return mVisitor.String(mVisitor.Context, Item);
  }

  EFI_STATUS Texts(UINTN Count, StringEncoding Encoding, bool HasFont, UINT8 FontId) {
    for (UINTN Index = 0; Index < Count; ++Index) {
      StringBlockItem Item = {0, Encoding, mBlocks + mAt, 0, HasFont, FontId, 0};
      if (Encoding == StringEncoding::Ucs2) {
        UINTN Size = 0;
        // Takes one 16-bit unit at a time up to and including the NUL, so "Hi" gives a size of 6.
        do {
          if (!Has(Size + 2)) {
            return EFI_INVALID_PARAMETER;
          }
          Size += 2;
        } while (ReadU16(mBlocks + mAt + Size - 2) != 0);
        Item.TextSize = Size;
      } else {
        UINTN Length;
        // A measuring pass: the bytes consumed, NUL included, become TextSize and so the distance
        // to the next string.
        if (EFI_ERROR(ScsuDecode(mBlocks + mAt, mSize - mAt, nullptr, &Length, &Item.TextSize))) {
          return EFI_INVALID_PARAMETER;
        }
      }
      mAt += Item.TextSize;
      const EFI_STATUS Status = Visit(Item);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
    return EFI_SUCCESS;
  }

  EFI_STATUS Strings(bool Many, StringEncoding Encoding, bool HasFont) {
    UINT8 FontId = 0;
    UINT16 Count = 1;
    // The font id precedes the count in the block, so the order of these two reads matters. A
    // count of 0 is accepted and yields no strings.
    if ((HasFont && !TakeU8(FontId)) || (Many && !TakeU16(Count))) {
      return EFI_INVALID_PARAMETER;
    }
    return Texts(Count, Encoding, HasFont, FontId);
  }

  EFI_STATUS Extension(UINT8 Type) {
    // Block has already stepped over the type byte, but the length of an extended block counts
    // from it.
    const UINTN Start = mAt - 1;
    const UINTN LengthSize = Type == EFI_HII_SIBT_EXT1 ? 1 : Type == EFI_HII_SIBT_EXT2 ? 2 : 4;
    if (!Has(1 + LengthSize)) {
      return EFI_INVALID_PARAMETER;
    }
    const UINT8 *LengthAt = mBlocks + mAt + 1;
    const UINTN Length = LengthSize == 1 ? *LengthAt : LengthSize == 2 ? ReadU16(LengthAt) : ReadU32(LengthAt);
    // The length must cover at least both type bytes and the length field itself, which is 4 bytes
    // for EXT2. This also makes sure that the walk moves forward.
    if (Length < 2 + LengthSize || Length > mSize - Start) {
      return EFI_INVALID_PARAMETER;
    }
    mAt = Start + Length;
    return mVisitor.Extension(mVisitor.Context, mBlocks + Start, Length);
  }

  EFI_STATUS Block(UINT8 Type) {
    ++mAt;
    switch (Type) {
      case EFI_HII_SIBT_STRING_SCSU:
      case EFI_HII_SIBT_STRING_SCSU_FONT:
      case EFI_HII_SIBT_STRINGS_SCSU:
      case EFI_HII_SIBT_STRINGS_SCSU_FONT:
        // In these type values bit 0 means that a font id is present and bit 1 that a count is:
        // 0x10 is a single SCSU string without a font, 0x13 has both.
        return Strings((Type & 2) != 0, StringEncoding::Scsu, (Type & 1) != 0);
      case EFI_HII_SIBT_STRING_UCS2:
      case EFI_HII_SIBT_STRING_UCS2_FONT:
      case EFI_HII_SIBT_STRINGS_UCS2:
      case EFI_HII_SIBT_STRINGS_UCS2_FONT:
        return Strings((Type & 2) != 0, StringEncoding::Ucs2, (Type & 1) != 0);
      case EFI_HII_SIBT_DUPLICATE: {
        StringBlockItem Item = {0, StringEncoding::Ucs2, nullptr, 0, false, 0, 0};
        // Only an id below the next one can be copied, which rules out forward references and
        // cycles. The id may still be one that was skipped; the visitor has to check that.
        if (!TakeU16(Item.DuplicateOf) || Item.DuplicateOf == 0 || Item.DuplicateOf >= mNextId) {
          return EFI_INVALID_PARAMETER;
        }
        return Visit(Item);
      }
      case EFI_HII_SIBT_SKIP1:
      case EFI_HII_SIBT_SKIP2: {
        UINT8 Small = 0;
        UINT16 Count = 0;
        if (Type == EFI_HII_SIBT_SKIP1 ? !TakeU8(Small) : !TakeU16(Count)) {
          return EFI_INVALID_PARAMETER;
        }
        mNextId += Type == EFI_HII_SIBT_SKIP1 ? Small : Count;
        // 0x10000 is allowed because a skip may pass over the last id, 0xFFFF. A string after that
        // is refused by Visit.
        return mNextId <= 0x10000 ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
      }
      case EFI_HII_SIBT_EXT1:
      case EFI_HII_SIBT_EXT2:
      case EFI_HII_SIBT_EXT4:
        return Extension(Type);
      default:
        return EFI_INVALID_PARAMETER;
    }
  }

  const UINT8 *mBlocks;
  UINTN mSize;
  // Held by reference, so the visitor has to live until the walk returns.
  const StringBlockVisitor &mVisitor;
  UINTN mAt = 0;
  UINTN mNextId = 1;
};

}  // namespace

EFI_STATUS WalkStringBlocks(const UINT8 *Blocks, UINTN Size, const StringBlockVisitor &Visitor) {
  return Walker(Blocks, Size, Visitor).Run();
}

// The results point into Package and live only as long as it does. They are written only when
// every check has passed.
EFI_STATUS ParseStringPackageHeader(const UINT8 *Package, UINTN Size, const CHAR8 **Language, UINTN *LanguageLength,
                                    const UINT8 **Blocks, UINTN *BlocksSize) {
  constexpr UINTN LanguageAt = OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language);
  if (Size < LanguageAt + 1) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT32 HeaderSize = ReadU32(Package + OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, HdrSize));
  const UINT32 InfoOffset = ReadU32(Package + OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset));
  // The header has to hold at least one language byte, and the blocks may not start inside it. An
  // offset equal to Size passes here, but leaves an empty range that the walk refuses for lack of
  // an end block.
  if (HeaderSize <= LanguageAt || HeaderSize > Size || InfoOffset < HeaderSize || InfoOffset > Size) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Length = 0;
  while (Package[LanguageAt + Length] != '\0') {
    // The NUL must lie within the header: "en-US" needs a HeaderSize of at least LanguageAt + 6.
    if (LanguageAt + Length + 1 >= HeaderSize) {
      return EFI_INVALID_PARAMETER;
    }
    ++Length;
  }
  if (Length == 0) {
    return EFI_INVALID_PARAMETER;
  }
  *Language = reinterpret_cast<const CHAR8 *>(Package + LanguageAt);
  *LanguageLength = Length;
  *Blocks = Package + InfoOffset;
  *BlocksSize = Size - InfoOffset;
  return EFI_SUCCESS;
}

}  // namespace Hii
