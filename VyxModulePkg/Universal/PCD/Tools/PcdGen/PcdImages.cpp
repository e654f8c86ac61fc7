// Written from the format's byte tables on purpose, without the driver's structures, so that a misreading
// in one shows up as a failing test of the other.
#include "PcdImages.h"

#include <algorithm>
#include <sstream>

namespace pcdgen {
namespace {

constexpr std::array<uint8_t, 16> Signature = {0x3c, 0x19, 0x7d, 0x3c, 0x2c, 0x68, 0x14, 0x4c,
                                               0xa6, 0x8f, 0x55, 0x2d, 0xea, 0x4f, 0x43, 0x7e};
constexpr size_t HeaderSize = 80;
// Name offset (4), value or slot offset (4), GUID index (2), offset in the variable (2),
// attributes (4) and lock (2); the last two bytes stay zero.
constexpr size_t VariableHeadSize = 20;
// These bits lie clear of the other parts of the token word: the offset takes bits 0 to 19, and
// the width, at most 8, takes bits 24 to 27.
constexpr uint32_t KindHii = 0x80000000, KindString = 0x10000000, BooleanBit = 0x00100000;
constexpr size_t DatumOffsetLimit = 0x100000;  // the low 20 bits of the token word
// A delta entry has 24 bits for the offset and the top 8 for the new byte.
constexpr size_t DeltaOffsetLimit = 0x1000000;

// Rounds up to a multiple of Alignment, which must not be zero: 13 at 8 gives 20 / 8 * 8 = 16, and
// 16 stays 16.
size_t AlignUp(size_t Value, size_t Alignment) {
  return (Value + Alignment - 1) / Alignment * Alignment;
}

// Writes little-endian whatever the host's byte order: 0x1234 in two bytes becomes 34 12. Bytes
// must already reach At + Width, and bits of Value above Width are dropped.
void Put(std::vector<uint8_t> &Bytes, size_t At, uint64_t Value, size_t Width) {
  for (size_t Index = 0; Index < Width; Index++) {
    Bytes[At + Index] = uint8_t(Value >> (8 * Index));
  }
}

// The token word's datum type of a scalar is its width in bytes.
uint32_t DatumType(TokenType Type) {
  return uint32_t(ScalarWidth(Type));
}

size_t ValueWidth(const Token &Each) {
  return Each.Type == TokenType::Pointer ? Each.MaxSize : DatumType(Each.Type);
}

// Strings of one database, each kept once; values get their full maximum size.
class StringTable {
 public:
  size_t Ascii(const std::string &Text) {
    std::vector<uint8_t> Bytes(Text.begin(), Text.end());
    Bytes.push_back(0);
    return Shared(Bytes);
  }
  size_t Ucs2(const std::u16string &Text) {
    std::vector<uint8_t> Bytes;
    for (char16_t C : Text) {
      Bytes.push_back(uint8_t(C));
      Bytes.push_back(uint8_t(C >> 8));
    }
    Bytes.insert(Bytes.end(), {0, 0});
    return Shared(Bytes);
  }
  // Not shared, even between equal values: each token needs bytes of its own, since a SKU's delta
  // may change one of them and not the other.
  size_t Value(const std::vector<uint8_t> &Bytes, size_t Width) {
    size_t At = Append(Bytes);
    Bytes_.resize(At + std::max(Width, Bytes.size()), 0);
    return At;
  }
  const std::vector<uint8_t> &Bytes() const { return Bytes_; }

 private:
  // Equal bytes give the same offset, so Build can ask for a text again while filling the tables
  // and get the place it was given during layout. The 0 put in first is only a placeholder until
  // Append returns the offset.
  size_t Shared(const std::vector<uint8_t> &Bytes) {
    auto [Found, Added] = Known_.try_emplace(Bytes, 0);
    if (Added) {
      Found->second = Append(Bytes);
    }
    return Found->second;
  }
  size_t Append(const std::vector<uint8_t> &Bytes) {
    size_t At = AlignUp(Bytes_.size(), 2);  // UCS-2 texts stay 2-aligned
    Bytes_.resize(At, 0);
    Bytes_.insert(Bytes_.end(), Bytes.begin(), Bytes.end());
    return At;
  }
  std::vector<uint8_t> Bytes_;
  std::map<std::vector<uint8_t>, size_t> Known_;
};

// Where one token's parts landed.
struct Placed {
  const Token *Source;
  size_t Datum = 0;  // what the token word points at
  size_t Value = 0;  // the value bytes (for strings: inside the string table, relative)
  bool ValueInStrings = false;
  size_t SizeEntry = 0;   // pointer tokens: the size table entry
  size_t StringSlot = 0;  // string kinds: the UINT32 holding the string-table offset
  bool HasStringSlot = false;
};

struct Built {
  std::vector<uint8_t> Database;  // DataLength + ZeroInitSize bytes
  size_t DataLength = 0;
  // Entries are grouped by SKU because each SKU gets a record of its own in the image.
  std::map<uint64_t, std::vector<uint32_t>> Deltas;  // SKU id -> entries
};

// Works in two stages: the constructor settles token order, numbers and the GUID table, then Build
// reserves every offset before writing a byte. It keeps a reference to the description and
// pointers to its tokens, so the description must outlive it and its token list must not change.
class DatabaseBuilder {
 public:
  DatabaseBuilder(const Description &Tokens, bool Pei, uint32_t TokensBefore) : All_(Tokens) {
    // Tokens without an ex number come first and those with one last, each group in description
    // order. Token numbers and table positions both follow this order.
    for (int Ex = 0; Ex < 2; Ex++) {
      for (const Token &Each : Tokens.Tokens) {
        if (Each.Pei == Pei && Each.ExNumber.has_value() == (Ex == 1)) {
          Ordered_.push_back(&Each);
        }
      }
    }
    // The GUIDs are gathered here because Build reserves their table from its final size; later
    // GuidIndex calls then only look up entries.
    for (const Token *Each : Ordered_) {
      if (Each->ExNumber) {
        GuidIndex(Each->Space);
      }
      if (Each->Variable) {
        GuidIndex(Each->Variable->Guid);
      }
    }
    // Numbers start at 1 and run on from the other database: with five tokens before, the first
    // one here is 6.
    for (size_t Index = 0; Index < Ordered_.size(); Index++) {
      Numbers_.push_back({Ordered_[Index]->Space, Ordered_[Index]->Name, uint32_t(TokensBefore + Index + 1),
                          Ordered_[Index]->ExNumber});
    }
  }

  const std::vector<TokenNumber> &Numbers() const { return Numbers_; }

  Built Build() {
    size_t Count = Ordered_.size();
    size_t ExCount = std::count_if(Ordered_.begin(), Ordered_.end(), [](const Token *T) { return T->ExNumber; });
    size_t Pointers =
        std::count_if(Ordered_.begin(), Ordered_.end(), [](const Token *T) { return T->Type == TokenType::Pointer; });
    // The header stores these counts in 16 bits.
    if (Count > 0xFFFF || Guids_.size() > 0xFFFF) {
      throw DescriptionError("too many tokens or GUIDs for one database");
    }
    size_t At = HeaderSize;
    // Hands out offsets only; the bytes come into being once the total is known. An empty table
    // still gets an aligned offset. With three tokens, one of them with an ex number, the token
    // table starts at 80, the ex map at 92 and the GUID table at 100.
    auto Reserve = [&](size_t Bytes, size_t Alignment) {
      At = AlignUp(At, Alignment);
      size_t Start = At;
      At += Bytes;
      return Start;
    };
    size_t TokenTable = Reserve(4 * Count, 4);
    size_t ExMap = Reserve(8 * ExCount, 4);
    size_t GuidTable = Reserve(16 * Guids_.size(), 4);
    size_t SizeTable = Reserve(4 * Pointers, 4);
    size_t SkuTable = Reserve(8 + 8 * All_.Skus.size(), 8);
    // Offset 0 tells a reader that there is no name table; a real one cannot lie there, as the
    // header does.
    size_t NameTable = All_.Names ? Reserve(8 * Count, 4) : 0;

    StringTable Strings;
    std::vector<Placed> Tokens;
    size_t PointerIndex = 0;
    for (const Token *Each : Ordered_) {
      Placed P{Each};
      if (Each->Type == TokenType::Pointer) {
        P.SizeEntry = SizeTable + 4 * PointerIndex++;
      }
      // The token word of a variable token points at its head, and that of a string token at a
      // four-byte slot holding the string-table offset. A token that is both has the head pointing
      // at the slot.
      if (Each->Variable) {
        P.Datum = Reserve(VariableHeadSize, 4);
      } else if (Each->InStringTable) {
        P.Datum = P.StringSlot = Reserve(4, 4);
        P.HasStringSlot = true;
      }
      if (Each->Variable && Each->InStringTable) {
        P.StringSlot = Reserve(4, 4);
        P.HasStringSlot = true;
      }
      if (Each->InStringTable) {
        P.Value = Strings.Value(Each->Value, ValueWidth(*Each));
        P.ValueInStrings = true;
      } else if (Each->Variable || !IsZero(*Each)) {
        // Scalars are aligned to their own width. A pointer's datum type is 0, which the outer max
        // turns into alignment 1. Zero scalars are skipped here and placed after the data below.
        P.Value = Reserve(ValueWidth(*Each), std::max<size_t>(1, std::min<size_t>(8, DatumType(Each->Type))));
      }
      Tokens.push_back(P);
    }
    // All texts must enter the table before its size is reserved. A text first added during
    // filling would get an offset but miss the copy into the database.
    for (const Token *Each : Ordered_) {
      if (All_.Names) {
        Strings.Ascii(Each->Space);
        Strings.Ascii(Each->Name);
      }
      if (Each->Variable) {
        Strings.Ucs2(Each->Variable->Name);
      }
    }
    size_t StringBase = Reserve(Strings.Bytes().size(), 8);
    size_t DataLength = At;
    // Plain zero scalars go past DataLength, so the image need not carry them. Should two UINT32
    // zeros follow data ending at 0x200, they take 0x200 and 0x204, and the header's zero size
    // becomes 8.
    for (size_t Index = 0; Index < Count; Index++) {
      const Token &Each = *Ordered_[Index];
      if (!Each.InStringTable && !Each.Variable && IsZero(Each)) {
        Tokens[Index].Value = Reserve(ValueWidth(Each), std::max<size_t>(1, DatumType(Each.Type)));
      }
      if (!Each.Variable && !Each.InStringTable) {
        Tokens[Index].Datum = Tokens[Index].Value;
      }
    }
    // Every offset handed out is below At, so this one test keeps all datum offsets within 20 bits
    // and out of the flag bits above.
    if (At >= DatumOffsetLimit) {
      throw DescriptionError("the database outgrows the token word's offset field");
    }

    Built Result;
    Result.DataLength = DataLength;
    std::vector<uint8_t> &Db = Result.Database;
    // Zero filling supplies padding, the zero tail and header fields not written here, among them
    // the SKU at offset 24, which BuildImages sets in its own copy.
    Db.assign(At, 0);
    std::copy(Signature.begin(), Signature.end(), Db.begin());
    Put(Db, 16, 7, 4);
    Put(Db, 20, DataLength, 4);
    Put(Db, 36, At - DataLength, 4);
    Put(Db, 40, TokenTable, 4);
    Put(Db, 44, ExMap, 4);
    Put(Db, 48, GuidTable, 4);
    Put(Db, 52, StringBase, 4);
    Put(Db, 56, SizeTable, 4);
    Put(Db, 60, SkuTable, 4);
    Put(Db, 64, NameTable, 4);
    Put(Db, 68, Count, 2);
    Put(Db, 70, ExCount, 2);
    Put(Db, 72, Guids_.size(), 2);
    for (size_t Index = 0; Index < Guids_.size(); Index++) {
      std::copy(Guids_[Index].begin(), Guids_[Index].end(),
                Db.begin() + static_cast<std::ptrdiff_t>(GuidTable + 16 * Index));
    }
    Put(Db, SkuTable, All_.Skus.size(), 8);
    for (size_t Index = 0; Index < All_.Skus.size(); Index++) {
      Put(Db, SkuTable + 8 + 8 * Index, All_.Skus[Index].Id, 8);
    }
    std::copy(Strings.Bytes().begin(), Strings.Bytes().end(), Db.begin() + static_cast<std::ptrdiff_t>(StringBase));

    size_t ExIndex = 0;
    for (size_t Index = 0; Index < Count; Index++) {
      const Token &Each = *Ordered_[Index];
      const Placed &P = Tokens[Index];
      // A uint32 at 0x120 gives 0x04000120. A bool at 0x130 gives 0x01100130, the extra bit
      // telling it from a uint8 of the same width.
      uint32_t Word = (DatumType(Each.Type) << 24) | uint32_t(P.Datum);
      Word |= Each.Type == TokenType::Bool ? BooleanBit : 0;
      Word |= Each.Variable ? KindHii : 0;
      Word |= Each.InStringTable ? KindString : 0;
      Put(Db, TokenTable + 4 * Index, Word, 4);
      if (Each.ExNumber) {
        Put(Db, ExMap + 8 * ExIndex, *Each.ExNumber, 4);
        Put(Db, ExMap + 8 * ExIndex + 4, Numbers_[Index].Number, 2);
        Put(Db, ExMap + 8 * ExIndex + 6, GuidIndex(Each.Space), 2);
        ExIndex++;
      }
      if (All_.Names) {
        Put(Db, NameTable + 8 * Index, Strings.Ascii(Each.Space), 4);
        Put(Db, NameTable + 8 * Index + 4, Strings.Ascii(Each.Name), 4);
      }
      // The maximum size comes first and the current size two bytes later, which is why a SKU's
      // size delta below is aimed at SizeEntry + 2.
      if (Each.Type == TokenType::Pointer) {
        Put(Db, P.SizeEntry, Each.MaxSize, 2);
        Put(Db, P.SizeEntry + 2, Each.Value.size(), 2);
      }
      // The slot stays relative to the string table, while the variable head below refers to the
      // slot by its offset in the database.
      if (P.HasStringSlot) {
        Put(Db, P.StringSlot, P.Value, 4);
      }
      if (Each.Variable) {
        Put(Db, P.Datum, Strings.Ucs2(Each.Variable->Name), 4);
        Put(Db, P.Datum + 4, Each.InStringTable ? P.StringSlot : P.Value, 4);
        Put(Db, P.Datum + 8, GuidIndex(Each.Variable->Guid), 2);
        Put(Db, P.Datum + 10, Each.Variable->Offset, 2);
        Put(Db, P.Datum + 12, Each.Attributes, 4);
        Put(Db, P.Datum + 16, Each.Lock ? 1 : 0, 2);
      }
      // Deltas address bytes from the start of the database, so a value in the string table needs
      // that table's base added.
      size_t ValueAt = P.Value + (P.ValueInStrings ? StringBase : 0);
      std::copy(Each.Value.begin(), Each.Value.end(), Db.begin() + static_cast<std::ptrdiff_t>(ValueAt));
      // A pointer's length may differ between SKUs, so its current size gets delta entries as well
      // as its bytes.
      for (const auto &[Id, SkuValue] : Each.SkuValues) {
        AddDelta(Result, Id, ValueAt, ValueWidth(Each), Each.Value, SkuValue);
        if (Each.Type == TokenType::Pointer) {
          AddDelta(Result, Id, P.SizeEntry + 2, 2, Little(Each.Value.size()), Little(SkuValue.size()));
        }
      }
    }
    return Result;
  }

 private:
  // Pointers and tokens with SKU values never count as zero, even if their default is. They thus
  // stay inside DataLength, where delta entries can reach bytes that the image really holds.
  static bool IsZero(const Token &Each) {
    return Each.Type != TokenType::Pointer && Each.SkuValues.empty() &&
           std::all_of(Each.Value.begin(), Each.Value.end(), [](uint8_t B) { return B == 0; });
  }

  static std::vector<uint8_t> Little(size_t Value) { return {uint8_t(Value), uint8_t(Value >> 8)}; }

  // Emits one entry per differing byte over the full width, treating both values as padded with
  // zeros, so a shorter SKU value also clears the rest of a longer default. With 01 00 at 0x200
  // and 01 02 wanted, the only entry is 0x02000201. Equal values add nothing.
  static void AddDelta(Built &Result, uint64_t Id, size_t At, size_t Width, const std::vector<uint8_t> &Default,
                       const std::vector<uint8_t> &Wanted) {
    for (size_t Index = 0; Index < Width; Index++) {
      uint8_t Old = Index < Default.size() ? Default[Index] : 0;
      uint8_t New = Index < Wanted.size() ? Wanted[Index] : 0;
      if (Old != New) {
        if (At + Index >= DeltaOffsetLimit) {
          throw DescriptionError("a SKU value lies beyond the delta records' reach");
        }
        Result.Deltas[Id].push_back(uint32_t(At + Index) | (uint32_t(New) << 24));
      }
    }
  }

  // Adds the GUID on first use. Entries are matched by their bytes, so two names for one GUID
  // share an index. Name must be among the description's GUIDs.
  size_t GuidIndex(const std::string &Name) {
    const auto &Known = All_.Guids;
    auto Found = std::find_if(Known.begin(), Known.end(), [&](const NamedGuid &G) { return G.Name == Name; });
    auto Bytes = Found->Bytes;
    auto Index = std::find(Guids_.begin(), Guids_.end(), Bytes);
    if (Index == Guids_.end()) {
      Guids_.push_back(Bytes);
      return Guids_.size() - 1;
    }
    return size_t(Index - Guids_.begin());
  }

  const Description &All_;
  std::vector<const Token *> Ordered_;
  std::vector<std::array<uint8_t, 16>> Guids_;
  std::vector<TokenNumber> Numbers_;
};

// The database as built, padded to 8, then one delta record per SKU (empty ones too, so that a SKU
// applies to both databases).
std::vector<uint8_t> ImageWithDeltas(const Description &Tokens, const Built &Db) {
  // The zero tail is left out; its size is in the header, and the first record starts after
  // DataLength rather than after the whole database.
  std::vector<uint8_t> Image(Db.Database.begin(), Db.Database.begin() + static_cast<std::ptrdiff_t>(Db.DataLength));
  for (const Sku &Each : Tokens.Skus) {
    Image.resize(AlignUp(Image.size(), 8), 0);
    auto Found = Db.Deltas.find(Each.Id);
    std::vector<uint32_t> Entries = Found == Db.Deltas.end() ? std::vector<uint32_t>{} : Found->second;
    size_t At = Image.size();
    Image.resize(At + 20 + 4 * Entries.size(), 0);
    Put(Image, At, Each.Id, 8);
    Put(Image, At + 8, Each.BaseId, 8);
    // The length counts the 20-byte head and the entries but not the padding before the next
    // record: two entries give 28.
    Put(Image, At + 16, 20 + 4 * Entries.size(), 4);
    for (size_t Index = 0; Index < Entries.size(); Index++) {
      Put(Image, At + 20 + 4 * Index, Entries[Index], 4);
    }
  }
  return Image;
}

}  // namespace

Images BuildImages(const Description &Tokens) {
  // The earlier phase is built first because the driver's token numbers continue from its count.
  DatabaseBuilder PeiBuilder(Tokens, true, 0);
  Built Pei = PeiBuilder.Build();
  DatabaseBuilder DxeBuilder(Tokens, false, uint32_t(PeiBuilder.Numbers().size()));
  Built Dxe = DxeBuilder.Build();

  Images Result;
  Result.PeiImage = ImageWithDeltas(Tokens, Pei);
  Result.DxeImage = ImageWithDeltas(Tokens, Dxe);
  Result.PeiDatabase = Pei.Database;
  // Only the handed-over copy is patched; PeiImage was made before and keeps the defaults. Entry
  // 0x02000201 sets byte 0x201 to 2. A SKU without differences adds no entries, yet its id is
  // still recorded.
  if (Tokens.PeiSku != 0) {
    for (uint32_t Entry : Pei.Deltas[Tokens.PeiSku]) {
      Result.PeiDatabase[Entry & 0xFFFFFF] = uint8_t(Entry >> 24);
    }
    Put(Result.PeiDatabase, 24, Tokens.PeiSku, 8);
  }
  Result.Numbers = PeiBuilder.Numbers();
  Result.Numbers.insert(Result.Numbers.end(), DxeBuilder.Numbers().begin(), DxeBuilder.Numbers().end());
  return Result;
}

std::string TokenNumberHeader(const Images &Built) {
  std::ostringstream Out;
  Out << "// Generated by pcdgen: the token numbers of one configuration database.\n#pragma once\n\n";
  for (const TokenNumber &Each : Built.Numbers) {
    Out << "inline constexpr UINTN PcdToken_" << Each.Name << " = " << Each.Number << ";\n";
    if (Each.ExNumber) {
      // std::hex stays in force on the stream, so without the std::dec the next token's number
      // would come out in hexadecimal with no 0x.
      Out << "inline constexpr UINTN PcdExToken_" << Each.Name << " = 0x" << std::hex << *Each.ExNumber << std::dec
          << ";\n";
    }
  }
  return Out.str();
}

}  // namespace pcdgen
