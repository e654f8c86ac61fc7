/*
 * Converts string packages between their packed bytes and a list of records that can be edited. To
 * parse, it checks the header, creates an empty package and lets the block walker call back into
 * AddString and AddExtension, which fill it with their own buffers. To write, it turns every text
 * into a UCS-2 block and rebuilds the skips from the gaps between ids. Both directions rely on the
 * records being in ascending id order without repeats: the walker delivers them that way, and
 * StringPackageSet inserts at the matching place.
 */
#include "StringPackageModel.h"

#include <Library/HiiPackageBuilder/StringPackage.h>

#include "Scsu.h"
#include "StringBlocks.h"

namespace Hii {
namespace {

struct ParseState {
  const Pool *Memory;
  StringPackage *Strings;
};

// Returns a pool buffer that the caller owns, or NULL on failure. SCSU text is decoded twice,
// first to learn the length and then into a buffer with room for the NUL.
CHAR16 *DecodeText(const Pool &P, const StringBlockItem &Item) {
  if (Item.Encoding == StringEncoding::Ucs2) {
    // The text may be unaligned in the package; copy it as bytes.
    return static_cast<CHAR16 *>(P.Duplicate(Item.Text, Item.TextSize));
  }
  UINTN Length, Consumed;
  if (EFI_ERROR(ScsuDecode(Item.Text, Item.TextSize, nullptr, &Length, &Consumed))) {
    return nullptr;
  }
  CHAR16 *Text = static_cast<CHAR16 *>(P.Allocate((Length + 1) * sizeof(CHAR16)));
  if (Text != nullptr && EFI_ERROR(ScsuDecode(Item.Text, Item.TextSize, Text, &Length, &Consumed))) {
    P.Free(Text);
    return nullptr;
  }
  return Text;
}

EFI_STATUS AddString(VOID *Context, const StringBlockItem &Item) {
  ParseState &State = *static_cast<ParseState *>(Context);
  const Pool &P = *State.Memory;
  StringRecord Record = {Item.Id, Item.HasFont, Item.FontId, nullptr};
  if (Item.DuplicateOf != 0) {
    const StringRecord *Original = StringPackageFind(*State.Strings, Item.DuplicateOf);
    if (Original == nullptr) {
      return EFI_INVALID_PARAMETER;  // a duplicate of an id that a skip block passed over
    }
    // The record gets the original's font and its own buffer for the text, because
    // StringPackageSet and StringPackageFree release the text of each record separately.
    Record.HasFont = Original->HasFont;
    Record.FontId = Original->FontId;
    Record.Text = Ucs2Duplicate(P, Original->Text, StrLen(Original->Text));
  } else {
    Record.Text = DecodeText(P, Item);
  }
  // Until Append succeeds the text belongs to this function, so a failure has to release it here.
  if (Record.Text == nullptr || !State.Strings->Strings.Append(P, Record)) {
    P.Free(Record.Text);
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

EFI_STATUS AddExtension(VOID *Context, const UINT8 *Block, UINTN Size) {
  ParseState &State = *static_cast<ParseState *>(Context);
  // The block is kept whole, with its type and length bytes, so that WriteBody can put it out
  // unchanged.
  const ByteBuffer Copy = {static_cast<UINT8 *>(State.Memory->Duplicate(Block, Size)), Size};
  if (Copy.Bytes == nullptr || !State.Strings->Extensions.Append(*State.Memory, Copy)) {
    State.Memory->Free(Copy.Bytes);
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// Everything after the package header's first four bytes.
VOID WriteBody(const StringPackage &Strings, HiiBuild::ByteWriter &Writer) {
  const UINT32 HeaderSize = UINT32(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language) + AsciiStrLen(Strings.Language) + 1);
  // The same value serves as header size and as offset of the blocks, since the blocks start right
  // after the language's NUL.
  Writer.U32(HeaderSize);
  Writer.U32(HeaderSize);
  for (CHAR16 Char : Strings.LanguageWindow) {
    Writer.U16(UINT16(Char));
  }
  Writer.U16(Strings.LanguageName);
  Writer.AsciiWithNul(Strings.Language);
  // Extended blocks take up no string id, so moving them ahead of the strings changes no id.
  for (const ByteBuffer &Block : Strings.Extensions) {
    Writer.Bytes(Block.Bytes, Block.Size);
  }
  UINTN NextId = 1;
  for (const StringRecord &Record : Strings.Strings) {
    // For ids 1, 2 and 5 the gaps are 0, 0 and 2. A record out of order would make this unsigned
    // difference wrap to a huge skip.
    HiiBuild::EmitSkip(Writer, Record.Id - NextId);
    if (Record.HasFont) {
      Writer.U8(EFI_HII_SIBT_STRING_UCS2_FONT);
      Writer.U8(Record.FontId);
    } else {
      Writer.U8(EFI_HII_SIBT_STRING_UCS2);
    }
    Writer.Ucs2WithNul(Record.Text);
    NextId = UINTN(Record.Id) + 1;
  }
  Writer.U8(EFI_HII_SIBT_END);
}

}  // namespace

UINTN PrimaryLanguageLength(const CHAR8 *Language) {
  UINTN Length = 0;
  while (Language[Length] != '\0' && Language[Length] != ';') {
    ++Length;
  }
  return Length;
}

StringPackage *StringPackageCreate(const Pool &P, const CHAR8 *Language) {
  // The zeroed memory also gives the package a LanguageName of 0, which stays when no name is set.
  StringPackage *Strings = static_cast<StringPackage *>(P.AllocateZero(sizeof(StringPackage)));
  if (Strings == nullptr) {
    return nullptr;
  }
  Strings->Language = AsciiDuplicate(P, Language, AsciiStrLen(Language));
  if (Strings->Language == nullptr) {
    P.Free(Strings);
    return nullptr;
  }
  return Strings;
}

EFI_STATUS StringPackageParse(const Pool &P, const UINT8 *Package, UINTN Size, StringPackage **Result) {
  const CHAR8 *Language;
  UINTN LanguageLength;
  const UINT8 *Blocks;
  UINTN BlocksSize;
  EFI_STATUS Status = ParseStringPackageHeader(Package, Size, &Language, &LanguageLength, &Blocks, &BlocksSize);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Language can be passed without its length because the header parser has made sure that it ends
  // with a NUL.
  StringPackage *Strings = StringPackageCreate(P, Language);
  if (Strings == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  P.Copy(Strings->LanguageWindow, Package + OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, LanguageWindow),
         sizeof(Strings->LanguageWindow));
  P.Copy(&Strings->LanguageName, Package + OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, LanguageName), sizeof(EFI_STRING_ID));
  ParseState State = {&P, Strings};
  Status = WalkStringBlocks(Blocks, BlocksSize, {AddString, AddExtension, &State});
  if (EFI_ERROR(Status)) {
    // Releases the strings and blocks gathered before the error; *Result is left untouched.
    StringPackageFree(P, Strings);
    return Status;
  }
  *Result = Strings;
  return EFI_SUCCESS;
}

VOID StringPackageFree(const Pool &P, StringPackage *Strings) {
  if (Strings == nullptr) {
    return;
  }
  // The buffers the records point to have to go before the arrays that hold the records.
  for (StringRecord &Record : Strings->Strings) {
    P.Free(Record.Text);
  }
  for (ByteBuffer &Block : Strings->Extensions) {
    P.Free(Block.Bytes);
  }
  Strings->Strings.Release(P);
  Strings->Extensions.Release(P);
  P.Free(Strings->Language);
  P.Free(Strings);
}

VOID StringPackageWrite(const StringPackage &Strings, HiiBuild::ByteWriter &Writer) {
  // The length comes first in the package, so a first pass over the body only counts. The length
  // includes this 4-byte word and shares it with the type in the top byte: a body of 0x60 bytes
  // gives 0x04000064.
  HiiBuild::ByteWriter Counter;
  WriteBody(Strings, Counter);
  Writer.U32(UINT32(Counter.Size() + sizeof(UINT32)) | (UINT32(EFI_HII_PACKAGE_STRINGS) << 24));
  WriteBody(Strings, Writer);
}

StringRecord *StringPackageFind(StringPackage &Strings, EFI_STRING_ID Id) {
  for (StringRecord &Record : Strings.Strings) {
    if (Record.Id == Id) {
      return &Record;
    }
  }
  return nullptr;
}

// Takes the last record as the highest id, which holds because of the ascending order. The 0 for
// an empty package is no valid string id.
EFI_STRING_ID StringPackageLastId(const StringPackage &Strings) {
  return Strings.Strings.Count() == 0 ? 0 : Strings.Strings[Strings.Strings.Count() - 1].Id;
}

EFI_STATUS StringPackageSet(const Pool &P, StringPackage &Strings, EFI_STRING_ID Id, const CHAR16 *Text) {
  // Copied before anything changes, so that running out of memory leaves the old text in place.
  CHAR16 *Copy = Ucs2Duplicate(P, Text, StrLen(Text));
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN At = 0;
  while (At < Strings.Strings.Count() && Strings.Strings[At].Id < Id) {
    ++At;
  }
  // Replacing a text keeps the record's font settings; a record added below starts without a font.
  if (At < Strings.Strings.Count() && Strings.Strings[At].Id == Id) {
    P.Free(Strings.Strings[At].Text);
    Strings.Strings[At].Text = Copy;
    return EFI_SUCCESS;
  }
  if (!Strings.Strings.Insert(P, At, {Id, false, 0, Copy})) {
    P.Free(Copy);
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

}  // namespace Hii
