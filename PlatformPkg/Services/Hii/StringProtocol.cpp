/*
 * Carries out the string protocol's calls on the package lists of the database. Each call gets the
 * instance from This, checks its arguments, finds the package list by its handle and then works on
 * the string packages in it, one per language. Ids belong to the whole list, not to one language:
 * a new string gets an id above all those in use, and reading tells an id missing in one language
 * from an id no language has. Calls that fill a caller's buffer report the size needed when it is
 * too small, so the caller can ask first and call again.
 */
#include "StringProtocol.h"

#include "Language.h"
#include "Notify.h"
#include "StringPackageModel.h"

namespace Hii {
namespace {

// The highest id any language of the list uses: ids up to it are reserved in every language.
EFI_STRING_ID LastId(const PackageListRecord &List) {
  // Stays 0 when the list has no strings, so that NewString hands out 1 as the first id.
  EFI_STRING_ID Last = 0;
  for (const Package &Item : List.Packages) {
    if (Item.Strings != nullptr && StringPackageLastId(*Item.Strings) > Last) {
      Last = StringPackageLastId(*Item.Strings);
    }
  }
  return Last;
}

// Lets GetString tell a missing translation from an unknown id. Packages that are not string
// packages have a null Strings and are passed over.
bool AnyLanguageHas(PackageListRecord &List, EFI_STRING_ID Id) {
  for (Package &Item : List.Packages) {
    if (Item.Strings != nullptr && StringPackageFind(*Item.Strings, Id) != nullptr) {
      return true;
    }
  }
  return false;
}

// A font definition of the package as EFI_FONT_INFO in a new pool buffer; NULL when there is none.
EFI_FONT_INFO *FontInfoOf(const Pool &P, const StringPackage &Strings, UINT8 FontId) {
  constexpr UINTN NameAt = OFFSET_OF(EFI_HII_SIBT_FONT_BLOCK, FontName);
  for (const ByteBuffer &Block : Strings.Extensions) {
    const UINT8 *Bytes = Block.Bytes;
    // The parser accepts no extended block shorter than 3 bytes, so both type bytes can be read
    // before the size is tested. The font id is read only after that test, which also leaves room
    // for one name character.
    if (Bytes[0] != EFI_HII_SIBT_EXT2 || Bytes[1] != EFI_HII_SIBT_FONT || Block.Size < NameAt + 2 ||
        Bytes[OFFSET_OF(EFI_HII_SIBT_FONT_BLOCK, FontId)] != FontId) {
      continue;
    }
    UINTN NameSize = 0;
    // Counts the bytes of the name up to its NUL or, if there is none, up to the last whole
    // character in the block.
    while (NameAt + NameSize + 2 <= Block.Size && (Bytes[NameAt + NameSize] | Bytes[NameAt + NameSize + 1]) != 0) {
      NameSize += 2;
    }
    // The extra character stays zero from the allocation and ends the name, since the copy below
    // leaves out the NUL.
    EFI_FONT_INFO *Info =
        static_cast<EFI_FONT_INFO *>(P.AllocateZero(OFFSET_OF(EFI_FONT_INFO, FontName) + NameSize + sizeof(CHAR16)));
    if (Info != nullptr) {
      P.Copy(&Info->FontStyle, Bytes + OFFSET_OF(EFI_HII_SIBT_FONT_BLOCK, FontStyle), sizeof(Info->FontStyle));
      P.Copy(&Info->FontSize, Bytes + OFFSET_OF(EFI_HII_SIBT_FONT_BLOCK, FontSize), sizeof(Info->FontSize));
      P.Copy(Info->FontName, Bytes + NameAt, NameSize);
    }
    // This is also NULL when the allocation fails; GetString then still succeeds and returns the
    // text without font information.
    return Info;
  }
  return nullptr;
}

// *BufferSize receives the size needed, NUL included, whether or not the text fits: "fr-FR" needs
// 6 and an empty text 1.
EFI_STATUS CopyOut(const CHAR8 *Text, UINTN Length, CHAR8 *Buffer, UINTN *BufferSize) {
  const bool Fits = Length + 1 <= *BufferSize;
  *BufferSize = Length + 1;
  if (!Fits) {
    return EFI_BUFFER_TOO_SMALL;
  }
  for (UINTN Index = 0; Index < Length; ++Index) {
    Buffer[Index] = Text[Index];
  }
  Buffer[Length] = '\0';
  return EFI_SUCCESS;
}

// Adds a string package for a language the list does not have yet, named LanguageName when given.
EFI_STATUS AddLanguage(HiiInstance &Hii, PackageListRecord &List, const CHAR8 *Language, const CHAR16 *LanguageName,
                       EFI_STRING_ID NameId, StringPackage **Result) {
  StringPackage *Strings = StringPackageCreate(Hii.Memory, Language);
  if (Strings == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = EFI_SUCCESS;
  if (LanguageName != nullptr) {
    // The name of a language is itself a string of the new package, and the header refers to it by
    // id.
    Strings->LanguageName = NameId;
    Status = StringPackageSet(Hii.Memory, *Strings, NameId, LanguageName);
  }
  const Package Item = {EFI_HII_PACKAGE_STRINGS, {nullptr, 0}, Strings};
  // Once appended, the package belongs to the list. On any earlier failure it is still ours and is
  // freed below.
  if (!EFI_ERROR(Status) && !List.Packages.Append(Hii.Memory, Item)) {
    Status = EFI_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(Status)) {
    StringPackageFree(Hii.Memory, Strings);
    return Status;
  }
  *Result = Strings;
  return EFI_SUCCESS;
}

}  // namespace

// The string gets the id after the highest one in the list, and the name of a new language the id
// after that. If the highest id is 12, the string becomes 13 and the name 14, and the next call
// hands out 15.
EFI_STATUS EFIAPI NewString(IN CONST EFI_HII_STRING_PROTOCOL *This, IN EFI_HII_HANDLE PackageList,
                            OUT EFI_STRING_ID *StringId, IN CONST CHAR8 *Language, IN CONST CHAR16 *LanguageName,
                            IN CONST EFI_STRING String, IN CONST EFI_FONT_INFO *StringFontInfo) {
  HiiInstance *Hii = FromString(This);
  if (Hii == nullptr || StringId == nullptr || Language == nullptr || String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PackageListRecord *List = FindList(*Hii, PackageList);
  if (List == nullptr) {
    return EFI_NOT_FOUND;
  }
  if (StringFontInfo != nullptr) {
    return EFI_UNSUPPORTED;  // fonts come with the font protocol, which is not provided
  }
  // Computed in UINTN so that an id after 0xFFFF shows up as 0x10000 in the check below instead of
  // wrapping to 0.
  const UINTN NewId = UINTN(LastId(*List)) + 1;
  // The match is exact because a string must not end up in the package of a merely similar
  // language.
  StringPackage *Strings = FindStringPackage(*List, Language, LanguageMatch::Exact);
  const bool NewLanguage = Strings == nullptr;
  // Checked before anything is added, so a full list stays as it was. With a name to store as
  // well, NewId may be at most 0xFFFE.
  if (NewId + (NewLanguage && LanguageName != nullptr ? 1 : 0) > 0xFFFF) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (NewLanguage) {
    // The name goes in before the string although its id is higher; StringPackageSet then puts the
    // string in front of it. Without a LanguageName the id passed here is not used.
    const EFI_STATUS Status = AddLanguage(*Hii, *List, Language, LanguageName, EFI_STRING_ID(NewId + 1), &Strings);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  const EFI_STATUS Status = StringPackageSet(Hii->Memory, *Strings, EFI_STRING_ID(NewId), String);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *StringId = EFI_STRING_ID(NewId);
  // Sent last, so that the new package already holds its string when the notification goes out.
  // AddLanguage appended the package, so it is the last in the list.
  if (NewLanguage) {
    NotifyPackage(*Hii, List->Packages[List->Packages.Count() - 1], List, EFI_HII_DATABASE_NOTIFY_ADD_PACK);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetString(IN CONST EFI_HII_STRING_PROTOCOL *This, IN CONST CHAR8 *Language,
                            IN EFI_HII_HANDLE PackageList, IN EFI_STRING_ID StringId, OUT EFI_STRING String,
                            IN OUT UINTN *StringSize, OUT EFI_FONT_INFO **StringFontInfo) {
  HiiInstance *Hii = FromString(This);
  if (Hii == nullptr || Language == nullptr || StringId == 0 || StringSize == nullptr ||
      (String == nullptr && *StringSize > 0)) {
    return EFI_INVALID_PARAMETER;
  }
  PackageListRecord *List = FindList(*Hii, PackageList);
  if (List == nullptr) {
    return EFI_NOT_FOUND;
  }
  StringPackage *Strings = FindStringPackageForReading(*Hii, *List, Language);
  // The package for reading comes from a different lookup than the exact match that the writing
  // calls use.
  const StringRecord *Record = Strings != nullptr ? StringPackageFind(*Strings, StringId) : nullptr;
  if (Record == nullptr) {
    // EFI_INVALID_LANGUAGE tells the caller that the id exists and another language may have its
    // text.
    return AnyLanguageHas(*List, StringId) ? EFI_INVALID_LANGUAGE : EFI_NOT_FOUND;
  }
  const UINTN Size = (StrLen(Record->Text) + 1) * sizeof(CHAR16);
  // Sizes are in bytes and include the NUL, so "OK" needs 6. As Size is at least 2, a call with a
  // NULL String and size 0 always returns here and never reaches the copy.
  if (Size > *StringSize) {
    *StringSize = Size;
    return EFI_BUFFER_TOO_SMALL;
  }
  Hii->Memory.Copy(String, Record->Text, Size);
  *StringSize = Size;
  if (StringFontInfo != nullptr) {
    *StringFontInfo = Record->HasFont ? FontInfoOf(Hii->Memory, *Strings, Record->FontId) : nullptr;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetString(IN CONST EFI_HII_STRING_PROTOCOL *This, IN EFI_HII_HANDLE PackageList,
                            IN EFI_STRING_ID StringId, IN CONST CHAR8 *Language, IN CONST EFI_STRING String,
                            IN CONST EFI_FONT_INFO *StringFontInfo) {
  HiiInstance *Hii = FromString(This);
  if (Hii == nullptr || StringId == 0 || Language == nullptr || String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PackageListRecord *List = FindList(*Hii, PackageList);
  if (List == nullptr) {
    return EFI_NOT_FOUND;
  }
  if (StringFontInfo != nullptr) {
    return EFI_UNSUPPORTED;
  }
  StringPackage *Strings = FindStringPackage(*List, Language, LanguageMatch::Exact);
  // An id that only another language uses is accepted, which is how a translation is added to an
  // existing string. Ids above the highest one have to come from NewString.
  if (Strings == nullptr || StringId > LastId(*List)) {
    return EFI_NOT_FOUND;
  }
  return StringPackageSet(Hii->Memory, *Strings, StringId, String);
}

EFI_STATUS EFIAPI GetLanguages(IN CONST EFI_HII_STRING_PROTOCOL *This, IN EFI_HII_HANDLE PackageList,
                               IN OUT CHAR8 *Languages, IN OUT UINTN *LanguagesSize) {
  HiiInstance *Hii = FromString(This);
  if (Hii == nullptr || PackageList == nullptr || LanguagesSize == nullptr ||
      (Languages == nullptr && *LanguagesSize > 0)) {
    return EFI_INVALID_PARAMETER;
  }
  PackageListRecord *List = FindList(*Hii, PackageList);
  if (List == nullptr) {
    return EFI_NOT_FOUND;
  }
  // "en-US;fr-FR": the primary languages in package order.
  UINTN Needed = 0;
  for (const Package &Item : List->Packages) {
    if (Item.Strings != nullptr) {
      // The extra byte is for the ';' after each language or, for the last one, the NUL:
      // "en-US;fr-FR" needs 6 + 6 = 12.
      Needed += PrimaryLanguageLength(Item.Strings->Language) + 1;
    }
  }
  // A list without string packages yields an empty string, which still needs its NUL.
  Needed = Needed == 0 ? 1 : Needed;
  if (Needed > *LanguagesSize) {
    *LanguagesSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  UINTN At = 0;
  for (const Package &Item : List->Packages) {
    if (Item.Strings != nullptr) {
      // A separator goes before each language but the first, so none is left at the end.
      if (At > 0) {
        Languages[At++] = ';';
      }
      const UINTN Length = PrimaryLanguageLength(Item.Strings->Language);
      Hii->Memory.Copy(Languages + At, Item.Strings->Language, Length);
      At += Length;
    }
  }
  Languages[At] = '\0';
  *LanguagesSize = Needed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetSecondaryLanguages(IN CONST EFI_HII_STRING_PROTOCOL *This, IN EFI_HII_HANDLE PackageList,
                                        IN CONST CHAR8 *PrimaryLanguage, IN OUT CHAR8 *SecondaryLanguages,
                                        IN OUT UINTN *SecondaryLanguagesSize) {
  HiiInstance *Hii = FromString(This);
  if (Hii == nullptr || PrimaryLanguage == nullptr || SecondaryLanguagesSize == nullptr ||
      (SecondaryLanguages == nullptr && *SecondaryLanguagesSize > 0)) {
    return EFI_INVALID_PARAMETER;
  }
  PackageListRecord *List = FindList(*Hii, PackageList);
  if (List == nullptr) {
    return EFI_NOT_FOUND;
  }
  const StringPackage *Strings = FindStringPackage(*List, PrimaryLanguage, LanguageMatch::Exact);
  if (Strings == nullptr) {
    return EFI_INVALID_LANGUAGE;
  }
  // The secondary languages follow the primary one in the package's language field, after ';'.
  const CHAR8 *Rest = Strings->Language + PrimaryLanguageLength(Strings->Language);
  // From "en-US;fr-FR;de-DE" this leaves "fr-FR;de-DE". Without secondary languages Rest already
  // points at the NUL and the result is an empty string.
  if (*Rest == ';') {
    ++Rest;
  }
  return CopyOut(Rest, AsciiStrLen(Rest), SecondaryLanguages, SecondaryLanguagesSize);
}

}  // namespace Hii
