// String packages from tables: one table per language, each a list of (id, text) in rising id order.
//
//   enum : EFI_STRING_ID { STR_LANGUAGE = 1, STR_HELLO };
//   inline constexpr HiiBuild::StringEntry kEnglishStrings[] = {{STR_LANGUAGE, u"English"}, {STR_HELLO, u"Hello"}};
//   inline constexpr HiiBuild::StringTable kEnglish{"en-US", STR_LANGUAGE, kEnglishStrings};
//   inline constexpr auto kStrings = HiiBuild::StringPackages<kEnglish, kFrench>();
#pragma once

#include "Library/HiiPackageBuilder/ByteWriter.h"
#include "Uefi/UefiInternalFormRepresentation.h"

namespace HiiBuild {

struct StringEntry {
  EFI_STRING_ID Id;
  const CHAR16 *Text;
};

struct StringTable {
  template <UINTN N>
  constexpr StringTable(const CHAR8 *Language, EFI_STRING_ID LanguageName, const StringEntry (&Strings)[N])
      : Language(Language), LanguageName(LanguageName), Strings(Strings), Count(N) {}

  const CHAR8 *Language;
  EFI_STRING_ID LanguageName;
  const StringEntry *Strings;
  UINTN Count;
};

inline constexpr UINTN kStringHeaderFixedSize = OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language);

constexpr void EmitSkip(ByteWriter &Writer, UINTN Count) {
  while (Count > 0) {
    const UINTN Step = Count > 0xFFFF ? 0xFFFF : Count;
    if (Step <= 0xFF) {
      Writer.U8(EFI_HII_SIBT_SKIP1);
      Writer.U8(UINT8(Step));
    } else {
      Writer.U8(EFI_HII_SIBT_SKIP2);
      Writer.U16(UINT16(Step));
    }
    Count -= Step;
  }
}

constexpr void EmitStringPackage(ByteWriter &Writer, const StringTable &Table) {
  const UINTN Start = Writer.Size();
  UINTN LanguageSize = 1;
  for (const CHAR8 *Cursor = Table.Language; *Cursor != '\0'; ++Cursor) {
    ++LanguageSize;
  }
  if (LanguageSize == 1) {
    BuildFailed("a string package needs a language");
  }
  const UINT32 HeaderSize = UINT32(kStringHeaderFixedSize + LanguageSize);
  Writer.U32(0);
  Writer.U32(HeaderSize);
  Writer.U32(HeaderSize);
  for (UINTN Index = 0; Index < 16; ++Index) {
    Writer.U16(0);
  }
  Writer.U16(Table.LanguageName);
  Writer.AsciiWithNul(Table.Language);

  UINTN NextId = 1;
  for (UINTN Index = 0; Index < Table.Count; ++Index) {
    const StringEntry &Entry = Table.Strings[Index];
    if (Entry.Id < NextId || Entry.Text == nullptr) {
      BuildFailed("string ids must rise from 1 and every id needs a text");
    }
    EmitSkip(Writer, Entry.Id - NextId);
    Writer.U8(EFI_HII_SIBT_STRING_UCS2);
    Writer.Ucs2WithNul(Entry.Text);
    NextId = UINTN(Entry.Id) + 1;
  }
  Writer.U8(EFI_HII_SIBT_END);
  Writer.PatchPackageHeader(Start, EFI_HII_PACKAGE_STRINGS);
}

// One string package per table, in one length-prefixed blob.
template <const StringTable &...Tables>
consteval auto StringPackages() {
  constexpr auto Emit = [](ByteWriter &Writer) { (EmitStringPackage(Writer, Tables), ...); };
  return Prefixed<Emit>();
}

}  // namespace HiiBuild
