/*
 * Validates a PCD database image before its offsets are followed, and finds and applies the SKU
 * delta records stored behind it. PcdCheckDatabase checks the header, then the tables, the Ex map,
 * the names and the tokens, in an order where each step reads only what earlier ones have shown to
 * fit. The steps share a bitmap with one bit for each database byte: structures are claimed in it,
 * and at the end no token value may touch a claimed byte. A failed check returns an error status
 * and leaves a fixed text in Reason.
 */
#include "PcdDatabaseCheck.h"

namespace {

// Sets the reason and gives the status in one expression, so a check can fail with a single
// return. Only the pointer is kept, so Text must outlive the call, as string literals do.
EFI_STATUS Corrupt(const CHAR8 **Reason, const CHAR8 *Text) {
  *Reason = Text;
  return EFI_VOLUME_CORRUPTED;
}

// Rounds up to a multiple of 8: 100 becomes 104, and 104 stays as it is.
constexpr UINT64 AlignUp8(UINT64 Value) {
  return (Value + 7) & ~UINT64(7);
}

// A byte range counted from the start of the database; the byte at Offset + Length is no longer
// part of it.
struct Span {
  UINT64 Offset;
  UINT64 Length;
};

// The database's own bytes and the bitmap of those that hold structure.
class Database {
 public:
  Database(const UINT8 *Base, UINT64 Size, UINT8 *Bits)
      : Base_(Base), Size_(Size), Bits_(Bits), Header_(reinterpret_cast<const PCD_DATABASE_HEADER *>(Base)) {}

  const PCD_DATABASE_HEADER &Header() const { return *Header_; }

  // Testing Offset first keeps the subtraction from wrapping, and no sum is formed that could
  // overflow. In 100 bytes, offset 96 with length 4 fits and with length 5 does not.
  bool Fits(Span Range) const { return Range.Offset <= Size_ && Range.Length <= Size_ - Range.Offset; }

  // A table of Count entries of Width bytes at Offset, aligned to Alignment.
  bool FitsTable(UINT64 Offset, UINT64 Count, UINT64 Width, UINT64 Alignment) const {
    // Dividing the room left avoids a Count * Width product that could overflow. Alignment is
    // tested on the offset alone, so it holds for the address only if the base is aligned as
    // strictly.
    return Offset % Alignment == 0 && Offset <= Size_ && Count <= (Size_ - Offset) / Width;
  }

  template <class T>
  const T &At(UINT64 Offset) const {
    // Does no checking of its own: the caller must first have shown, with FitsTable, that the
    // range fits and is aligned.
    return *reinterpret_cast<const T *>(Base_ + Offset);
  }

  // Length of the terminated text of CharWidth-byte characters at Offset, terminator included; 0 when the
  // text runs past the database or is misaligned.
  UINT64 TextLength(UINT64 Offset, UINT64 CharWidth) const {
    if (Offset % CharWidth != 0) {
      return 0;
    }
    // The condition ensures that a whole character is left before it is read. An empty text gives
    // 1 or 2, never 0, so 0 can only mean failure; the two-byte text "AB" gives 6.
    for (UINT64 At = Offset; At <= Size_ && CharWidth <= Size_ - At; At += CharWidth) {
      if (Base_[At] == 0 && (CharWidth == 1 || Base_[At + 1] == 0)) {
        return At + CharWidth - Offset;
      }
    }
    return 0;
  }

  // Marks bytes without a bounds check, so the range must already be known to fit. Byte 13 is bit
  // 5 of Bits_[1]. Claiming a byte twice changes nothing, so two names may share one text.
  void Claim(Span Range) {
    for (UINT64 At = Range.Offset; At < Range.Offset + Range.Length; At++) {
      Bits_[At / 8] |= UINT8(1u << (At % 8));
    }
  }

  bool Touches(Span Range) const {
    for (UINT64 At = Range.Offset; At < Range.Offset + Range.Length; At++) {
      if ((Bits_[At / 8] & (1u << (At % 8))) != 0) {
        return true;
      }
    }
    return false;
  }

 private:
  const UINT8 *Base_;
  UINT64 Size_;
  UINT8 *Bits_;
  const PCD_DATABASE_HEADER *Header_;
};

// LocalIndex counts from 0. The token table must already have been checked, as PcdCheckDatabase
// does before any call that leads here.
UINT32 TokenWord(const Database &Db, UINT64 LocalIndex) {
  return Db.At<UINT32>(Db.Header().LocalTokenTableOffset + LocalIndex * sizeof(UINT32));
}

// Each pointer token owns one size table entry, so this count is also the length of that table,
// which the header does not give directly.
UINT64 CountPointerTokens(const Database &Db) {
  UINT64 Count = 0;
  for (UINT64 Index = 0; Index < Db.Header().LocalTokenCount; Index++) {
    Count += PcdDatumType(TokenWord(Db, Index)) == PCD_DATUM_TYPE_POINTER ? 1 : 0;
  }
  return Count;
}

EFI_STATUS ClaimText(Database &Db, UINT64 Offset, UINT64 CharWidth, const CHAR8 **Reason) {
  UINT64 Length = Db.TextLength(Offset, CharWidth);
  if (Length == 0) {
    return Corrupt(Reason, CharWidth == 1 ? "a name runs past the database"
                                          : "a variable name runs past the database or is misaligned");
  }
  Db.Claim({Offset, Length});
  return EFI_SUCCESS;
}

EFI_STATUS CheckTables(Database &Db, const PCD_CHECK_CONTEXT &Context, UINT64 PointerCount, const CHAR8 **Reason) {
  const PCD_DATABASE_HEADER &Header = Db.Header();
  UINT64 TokenCount = Header.LocalTokenCount;
  // CheckExMap subtracts the Ex count from the token count, so this must hold before it runs.
  if (Header.ExTokenCount > TokenCount) {
    return Corrupt(Reason, "more Ex tokens than tokens");
  }
  if (!Db.FitsTable(Header.ExMapOffset, Header.ExTokenCount, sizeof(PCD_EX_MAP_ENTRY), alignof(PCD_EX_MAP_ENTRY))) {
    return Corrupt(Reason, "the Ex map does not fit the database");
  }
  if (!Db.FitsTable(Header.GuidTableOffset, Header.GuidCount, sizeof(EFI_GUID), alignof(EFI_GUID))) {
    return Corrupt(Reason, "the GUID table does not fit the database");
  }
  if (!Db.FitsTable(Header.SizeTableOffset, PointerCount, sizeof(PCD_SIZE_ENTRY), alignof(PCD_SIZE_ENTRY))) {
    return Corrupt(Reason, "the size table does not fit the database");
  }
  // Only the start is checked, as no length is used for this table; each text is later bounded on
  // its own by TextLength.
  if (Header.StringTableOffset > PcdDatabaseSize(&Header)) {
    return Corrupt(Reason, "the string table lies outside the database");
  }
  // The size table is left unclaimed here, because CheckTokens must first test it against all the
  // other structures.
  Db.Claim({0, sizeof(PCD_DATABASE_HEADER)});
  Db.Claim({Header.LocalTokenTableOffset, TokenCount * sizeof(UINT32)});
  Db.Claim({Header.ExMapOffset, UINT64(Header.ExTokenCount) * sizeof(PCD_EX_MAP_ENTRY)});
  Db.Claim({Header.GuidTableOffset, UINT64(Header.GuidCount) * sizeof(EFI_GUID)});
  if (Context.NeedsSkuTable) {
    if (!Db.FitsTable(Header.SkuTableOffset, 1, sizeof(UINT64), alignof(UINT64))) {
      return Corrupt(Reason, "the SKU id table does not fit the database");
    }
    // The table begins with its own count, so that one word is checked before it is read, and the
    // entries after it. Two SKUs claim 24 bytes: the count and two ids.
    UINT64 SkuCount = Db.At<UINT64>(Header.SkuTableOffset);
    if (!Db.FitsTable(Header.SkuTableOffset + sizeof(UINT64), SkuCount, sizeof(UINT64), alignof(UINT64))) {
      return Corrupt(Reason, "the SKU id table does not fit the database");
    }
    Db.Claim({Header.SkuTableOffset, (SkuCount + 1) * sizeof(UINT64)});
  }
  return EFI_SUCCESS;
}

EFI_STATUS CheckExMap(const Database &Db, const PCD_CHECK_CONTEXT &Context, const CHAR8 **Reason) {
  const PCD_DATABASE_HEADER &Header = Db.Header();
  // Ex tokens are the last ExTokenCount of this database, in global numbers.
  UINT64 FirstEx = UINT64(Context.TokensBefore) + Header.LocalTokenCount - Header.ExTokenCount + 1;
  // With 10 tokens before this database, 5 of its own and 2 of them Ex tokens, the valid numbers
  // are 14 and 15.
  UINT64 LastEx = UINT64(Context.TokensBefore) + Header.LocalTokenCount;
  for (UINT64 Index = 0; Index < Header.ExTokenCount; Index++) {
    const auto &Entry = Db.At<PCD_EX_MAP_ENTRY>(Header.ExMapOffset + Index * sizeof(PCD_EX_MAP_ENTRY));
    if (Entry.TokenNumber < FirstEx || Entry.TokenNumber > LastEx) {
      return Corrupt(Reason, "an Ex map entry names a token outside the database's Ex tokens");
    }
    if (Entry.TokenSpaceIndex >= Header.GuidCount) {
      return Corrupt(Reason, "an Ex map entry names a token space outside the GUID table");
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS CheckNames(Database &Db, const CHAR8 **Reason) {
  const PCD_DATABASE_HEADER &Header = Db.Header();
  // An offset of 0 means that the database carries no names, which is valid.
  if (Header.NameTableOffset == 0) {
    return EFI_SUCCESS;
  }
  if (!Db.FitsTable(Header.NameTableOffset, Header.LocalTokenCount, sizeof(PCD_NAME_ENTRY), alignof(PCD_NAME_ENTRY))) {
    return Corrupt(Reason, "the name table does not fit the database");
  }
  Db.Claim({Header.NameTableOffset, UINT64(Header.LocalTokenCount) * sizeof(PCD_NAME_ENTRY)});
  for (UINT64 Index = 0; Index < Header.LocalTokenCount; Index++) {
    const auto &Entry = Db.At<PCD_NAME_ENTRY>(Header.NameTableOffset + Index * sizeof(PCD_NAME_ENTRY));
    EFI_STATUS Status = ClaimText(Db, UINT64(Header.StringTableOffset) + Entry.TokenSpaceNameOffset, 1, Reason);
    if (!EFI_ERROR(Status)) {
      Status = ClaimText(Db, UINT64(Header.StringTableOffset) + Entry.PcdNameOffset, 1, Reason);
    }
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

// The read-only parts of one token: the slot that holds a string offset, the variable head and its name.
EFI_STATUS CheckTokenStructure(Database &Db, UINT32 Word, const CHAR8 **Reason) {
  const PCD_DATABASE_HEADER &Header = Db.Header();
  UINT32 Type = PcdDatumType(Word);
  // This must be settled early, because CheckTokens later uses the type of a non-pointer token
  // directly as its width in bytes.
  if (Type != PCD_DATUM_TYPE_POINTER && Type != PCD_DATUM_TYPE_UINT8 && Type != PCD_DATUM_TYPE_UINT16 &&
      Type != PCD_DATUM_TYPE_UINT32 && Type != PCD_DATUM_TYPE_UINT64) {
    return Corrupt(Reason, "a token has an unknown datum type");
  }
  UINT64 Datum = PcdDatumOffset(Word);
  switch (PcdTokenKind(Word)) {
    // A plain data token has only its value, which CheckTokens tests later, so there is nothing to
    // claim.
    case PCD_TYPE_DATA:
      return EFI_SUCCESS;
    case PCD_TYPE_STRING:
      if (Type != PCD_DATUM_TYPE_POINTER) {
        return Corrupt(Reason, "a string token is not a pointer token");
      }
      if (!Db.FitsTable(Datum, 1, sizeof(UINT32), alignof(UINT32))) {
        return Corrupt(Reason, "a string token's offset lies outside the database");
      }
      Db.Claim({Datum, sizeof(UINT32)});
      return EFI_SUCCESS;
    case PCD_TYPE_HII:
    case PCD_TYPE_HII | PCD_TYPE_STRING: {
      if (!Db.FitsTable(Datum, 1, sizeof(PCD_VARIABLE_HEAD), alignof(PCD_VARIABLE_HEAD))) {
        return Corrupt(Reason, "a variable head lies outside the database");
      }
      Db.Claim({Datum, sizeof(PCD_VARIABLE_HEAD)});
      const auto &Head = Db.At<PCD_VARIABLE_HEAD>(Datum);
      if (Head.GuidIndex >= Header.GuidCount) {
        return Corrupt(Reason, "a variable head names a GUID outside the GUID table");
      }
      // For this kind DefaultOffset leads to a slot with a string offset, and the slot is
      // structure. For a plain HII token it leads to the value itself, which must stay unclaimed
      // or the later overlap test would refuse it.
      if (PcdTokenKind(Word) == (PCD_TYPE_HII | PCD_TYPE_STRING)) {
        if (!Db.FitsTable(Head.DefaultOffset, 1, sizeof(UINT32), alignof(UINT32))) {
          return Corrupt(Reason, "a variable default's string offset lies outside the database");
        }
        Db.Claim({Head.DefaultOffset, sizeof(UINT32)});
      }
      return ClaimText(Db, UINT64(Header.StringTableOffset) + Head.NameOffset, sizeof(CHAR16), Reason);
    }
    case PCD_TYPE_VPD:
      // This build's VPD base address is 0: a VPD token would address memory outside any database.
      return Corrupt(Reason, "a VPD token, but this build has no VPD region");
    default:
      return Corrupt(Reason, "a token has an invalid kind");
  }
}

// The bytes that gets and sets of one token write: its value, wherever its kind keeps it.
Span TokenValueSpan(const Database &Db, UINT32 Word, UINT64 Width) {
  // Follows slots and variable heads without checks, so CheckTokenStructure must have passed for
  // this token. With the string table at 0x200, a slot holding 0x10 and a width of 8, the value is
  // bytes 0x210 to 0x217.
  UINT64 Strings = Db.Header().StringTableOffset;
  UINT64 Datum = PcdDatumOffset(Word);
  switch (PcdTokenKind(Word)) {
    case PCD_TYPE_STRING:
      return {Strings + Db.At<UINT32>(Datum), Width};
    case PCD_TYPE_HII:
      return {Db.At<PCD_VARIABLE_HEAD>(Datum).DefaultOffset, Width};
    case PCD_TYPE_HII | PCD_TYPE_STRING:
      return {Strings + Db.At<UINT32>(Db.At<PCD_VARIABLE_HEAD>(Datum).DefaultOffset), Width};
    default:
      return {Datum, Width};
  }
}

EFI_STATUS CheckTokens(Database &Db, const CHAR8 **Reason) {
  const PCD_DATABASE_HEADER &Header = Db.Header();
  // This pass must finish for all tokens before any value is tested; otherwise the value of an
  // early token could cover the variable head of a later one unnoticed.
  for (UINT64 Index = 0; Index < Header.LocalTokenCount; Index++) {
    EFI_STATUS Status = CheckTokenStructure(Db, TokenWord(Db, Index), Reason);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  // The size table is written by sets, so it may share no byte with any other structure.
  Span SizeTable = {Header.SizeTableOffset, CountPointerTokens(Db) * sizeof(PCD_SIZE_ENTRY)};
  if (Db.Touches(SizeTable)) {
    return Corrupt(Reason, "the size table overlaps other tables");
  }
  // Claimed only after the test above, which would otherwise find the table's own bits; from here
  // on, values may not overlap it either.
  Db.Claim(SizeTable);

  // Advances on pointer tokens only, since the size table skips the others: for pointer, UINT32,
  // pointer, the entries used are 0 and 1.
  UINT64 PointerIndex = 0;
  for (UINT64 Index = 0; Index < Header.LocalTokenCount; Index++) {
    UINT32 Word = TokenWord(Db, Index);
    UINT64 Width = PcdDatumType(Word);
    if (Width == PCD_DATUM_TYPE_POINTER) {
      const auto &Sizes = Db.At<PCD_SIZE_ENTRY>(SizeTable.Offset + PointerIndex++ * sizeof(PCD_SIZE_ENTRY));
      if (Sizes.CurrentSize > Sizes.MaxSize) {
        return Corrupt(Reason, "a pointer token's current size exceeds its maximum");
      }
      // The maximum counts, not the current size, as a later set may fill the value up to it.
      Width = Sizes.MaxSize;
    }
    Span Value = TokenValueSpan(Db, Word, Width);
    if (!Db.Fits(Value)) {
      return Corrupt(Reason, "a token's value lies outside the database");
    }
    if (Db.Touches(Value)) {
      return Corrupt(Reason, "a token's value overlaps the header, a table, a variable head or a name");
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

// The stored bytes plus the zero-initialised part that follows them, added in 64 bits so that the
// sum cannot wrap.
UINT64 PcdDatabaseSize(const PCD_DATABASE_HEADER *Header) {
  return UINT64(Header->DataLength) + Header->ZeroInitSize;
}

// Needs only the image, and tests its size before reading any field. The zero-initialised part is
// not considered here; PcdCheckDatabase compares the full size with the room available.
EFI_STATUS PcdCheckHeader(const VOID *Image, UINT64 ImageSize, const CHAR8 **Reason) {
  if (ImageSize < sizeof(PCD_DATABASE_HEADER)) {
    return Corrupt(Reason, "the database is shorter than its header");
  }
  const auto *Header = static_cast<const PCD_DATABASE_HEADER *>(Image);
  if (Header->FormatVersion != PCD_DATABASE_FORMAT_VERSION) {
    *Reason = "the database format version is not 7";
    return EFI_INCOMPATIBLE_VERSION;
  }
  if (Header->DataLength < sizeof(PCD_DATABASE_HEADER) || Header->DataLength > ImageSize) {
    return Corrupt(Reason, "the database's DataLength does not fit its image");
  }
  return EFI_SUCCESS;
}

// One bit for each byte, rounded up: 17 bytes need 3 bytes of scratch.
UINT64 PcdCheckScratchSize(UINT64 Available) {
  return (Available + 7) / 8;
}

// Scratch must hold PcdCheckScratchSize(Context->Available) bytes and be all zero on entry, since
// bits are only ever set here; a leftover bit would look like an overlap.
EFI_STATUS PcdCheckDatabase(const VOID *Database, const PCD_CHECK_CONTEXT *Context, UINT8 *Scratch,
                            const CHAR8 **Reason) {
  const auto *Header = static_cast<const PCD_DATABASE_HEADER *>(Database);
  EFI_STATUS Status = PcdCheckHeader(Database, Context->Available, Reason);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (PcdDatabaseSize(Header) > Context->Available) {
    return Corrupt(Reason, "the database's zero-initialised part does not fit");
  }
  ::Database Db(static_cast<const UINT8 *>(Database), PcdDatabaseSize(Header), Scratch);
  // Comes before CheckTables because CountPointerTokens, evaluated for that call, already reads
  // every token word.
  if (!Db.FitsTable(Header->LocalTokenTableOffset, Header->LocalTokenCount, sizeof(UINT32), alignof(UINT32))) {
    return Corrupt(Reason, "the local token table does not fit the database");
  }
  Status = CheckTables(Db, *Context, CountPointerTokens(Db), Reason);
  if (!EFI_ERROR(Status)) {
    Status = CheckExMap(Db, *Context, Reason);
  }
  if (!EFI_ERROR(Status)) {
    Status = CheckNames(Db, Reason);
  }
  if (!EFI_ERROR(Status)) {
    Status = CheckTokens(Db, Reason);
  }
  return Status;
}

EFI_STATUS PcdFindSkuDelta(const UINT8 *Image, UINT64 ImageSize, UINT32 DataLength, UINT64 SkuId,
                           const PCD_SKU_DELTA **Record, const CHAR8 **Reason) {
  // Records start at the next multiple of 8 after the data, each aligned the same way: one that
  // ends at 124 is followed by one at 128. Running out of records gives EFI_NOT_FOUND and sets
  // neither Record nor Reason.
  for (UINT64 Offset = AlignUp8(DataLength); Offset <= ImageSize && ImageSize - Offset >= PCD_SKU_DELTA_ENTRIES;) {
    const auto *Delta = reinterpret_cast<const PCD_SKU_DELTA *>(Image + Offset);
    // The minimum length also keeps the walk moving forward, and the remainder test ensures whole
    // entries. A bad record ends the search even if the wanted one lies behind it.
    if (Delta->Length < PCD_SKU_DELTA_ENTRIES || Delta->Length > ImageSize - Offset ||
        (Delta->Length - PCD_SKU_DELTA_ENTRIES) % sizeof(UINT32) != 0) {
      return Corrupt(Reason, "a SKU delta record's length does not fit the image");
    }
    if (Delta->SkuId == SkuId && Delta->BaseSkuId == 0) {
      *Record = Delta;
      return EFI_SUCCESS;
    }
    Offset = AlignUp8(Offset + Delta->Length);
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS PcdApplySkuDeltaRecord(const PCD_SKU_DELTA *Record, UINT8 *Database, UINT64 DatabaseSize,
                                  const CHAR8 **Reason) {
  const auto *Entries =
      reinterpret_cast<const UINT32 *>(reinterpret_cast<const UINT8 *>(Record) + PCD_SKU_DELTA_ENTRIES);
  // Relies on the length checks made by PcdFindSkuDelta; a shorter Length would make this
  // subtraction wrap.
  UINT64 Count = (Record->Length - PCD_SKU_DELTA_ENTRIES) / sizeof(UINT32);
  for (UINT64 Index = 0; Index < Count; Index++) {
    // The header holds the counts the service derives its numbering from; a delta changes values only.
    UINT32 Offset = Entries[Index] & PCD_SKU_DELTA_OFFSET_MASK;
    if (Offset < sizeof(PCD_DATABASE_HEADER) || Offset >= DatabaseSize) {
      return Corrupt(Reason, "a SKU delta entry lies outside the database or in its header");
    }
  }
  // Writing starts only after every offset has passed, so a refused record leaves the database
  // unchanged. Each entry packs an offset and the new byte; if an offset occurs twice, the later
  // entry wins.
  for (UINT64 Index = 0; Index < Count; Index++) {
    Database[Entries[Index] & PCD_SKU_DELTA_OFFSET_MASK] = UINT8(Entries[Index] >> PCD_SKU_DELTA_VALUE_SHIFT);
  }
  return EFI_SUCCESS;
}
