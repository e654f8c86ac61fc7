// The language selector: one option per code of PlatformLangCodes, named in its own language when the
// application's strings have it, and PlatformLang written when the user picks one.
#include "FrontPage.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/HiiLib.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "FrontPageData.h"

namespace {

// Stands in when PlatformLangCodes cannot be read, and names the same four tags the application's
// string packages are built for.
constexpr CHAR8 DefaultLanguageCodes[] = "en;fr;en-US;fr-FR";
// Counts the terminating zero, so at most 63 characters of a code are kept.
constexpr UINTN LongestCode = 64;

// Kept from the first AppendLanguageSelector until ReleaseLanguageSelector. ChooseLanguage walks
// this same list, so an option's value stays the position of its code.
constinit CHAR8 *gLanguageString = nullptr;
// One string id for each code of gLanguageString, in the same order.
constinit EFI_STRING_ID *gLanguageToken = nullptr;
// Position of the code that equals PlatformLang, or 0 when none does.
constinit UINT8 mCurrentLanguage = 0;

// Copies the code up to the next ';' into Lang (LongestCode bytes at most) and moves past the ';'.
void GetNextLanguageCode(const CHAR8 **LangCodes, CHAR8 *Lang) {
  ASSERT(LangCodes != nullptr && *LangCodes != nullptr && Lang != nullptr);
  UINTN Length = 0;
  const CHAR8 *Codes = *LangCodes;
  while (Codes[Length] != 0 && Codes[Length] != ';') {
    // Characters past the buffer are dropped, but Length goes on counting so that the caller still
    // lands behind the whole code.
    if (Length + 1 < LongestCode) {
      Lang[Length] = Codes[Length];
    }
    ++Length;
  }
  // A code of 70 characters is cut here by a zero at Lang[63]; "en" gets its zero at Lang[2].
  Lang[Length + 1 < LongestCode ? Length : LongestCode - 1] = 0;
  *LangCodes = Codes + Length + (Codes[Length] == ';' ? 1 : 0);
}

// Counts with the same walker that the other loops use, so count and positions agree. "en;fr;"
// gives 2, as nothing follows the last separator, while "en;;fr" gives 3 with an empty code in the
// middle.
UINTN CodeCount(const CHAR8 *Codes) {
  UINTN Count = 0;
  for (CHAR8 Lang[LongestCode]; *Codes != 0; ++Count) {
    GetNextLanguageCode(&Codes, Lang);
  }
  return Count;
}

// The name of a language as string 1 of the package in that language, or the code itself.
CHAR16 *LanguageName(EFI_HII_HANDLE HiiHandle, CHAR8 *Lang) {
  // The first call offers no room and only learns the size in bytes; the second fetches the text.
  // When either call fails, or the string does not exist in that language, Name stays null and the
  // code itself is used below. The caller frees the result.
  UINTN Size = 0;
  CHAR16 *Name = nullptr;
  if (gHiiString->GetString(gHiiString, Lang, HiiHandle, STR_LANGUAGE_NAME, nullptr, &Size, nullptr) ==
      EFI_BUFFER_TOO_SMALL) {
    Name = static_cast<CHAR16 *>(PoolAllocZero(Size));
    ASSERT_NOT_NULL(Name);
    if (Name != nullptr &&
        EFI_ERROR(gHiiString->GetString(gHiiString, Lang, HiiHandle, STR_LANGUAGE_NAME, Name, &Size, nullptr))) {
      PoolFree(Name);
      Name = nullptr;
    }
  }
  if (Name == nullptr) {
    // AsciiStrSize includes the terminator: "en" needs 3 characters, hence 6 bytes.
    const UINTN Length = AsciiStrSize(Lang);
    Name = static_cast<CHAR16 *>(PoolAllocZero(Length * sizeof(CHAR16)));
    ASSERT_TEXT(Name != nullptr, "StringBuffer != ((void *) 0)");
    if (Name != nullptr) {
      AsciiToUnicodeStrS(Lang, Name, Length);
    }
  }
  return Name;
}

}  // namespace

// Appends one question whose option values are positions in the list of codes. The list and its
// string ids are made on the first call and reused, while PlatformLang is read anew each time so
// that the marked option follows the variable. Without a list or string ids, nothing is appended.
VOID AppendLanguageSelector(EFI_HII_HANDLE HiiHandle, VOID *OpCodes) {
  CHAR8 *Platform = nullptr;
  ReadGlobalVariableToPool(u"PlatformLang", reinterpret_cast<VOID **>(&Platform), nullptr);
  if (gLanguageString == nullptr) {
    UINTN Size = 0;
    ReadGlobalVariableToPool(u"PlatformLangCodes", reinterpret_cast<VOID **>(&gLanguageString), &Size);
    // The variable is outside data: its copy is terminated before it is walked.
    if (gLanguageString != nullptr) {
      auto *Terminated = static_cast<CHAR8 *>(PoolRealloc(Size, Size + 1, gLanguageString));
      gLanguageString = Terminated;
    } else {
      gLanguageString = static_cast<CHAR8 *>(PoolAllocCopy(sizeof(DefaultLanguageCodes), DefaultLanguageCodes));
    }
    ASSERT_TEXT(gLanguageString != nullptr, "gLanguageString != ((void *) 0)");
  }
  const UINTN Count = gLanguageString != nullptr ? CodeCount(gLanguageString) : 0;
  // The names are stored in the package list once; storing them on each call would add another set
  // of strings every time the page is built.
  if (gLanguageToken == nullptr && Count != 0) {
    gLanguageToken = static_cast<EFI_STRING_ID *>(PoolAllocZero(Count * sizeof(EFI_STRING_ID)));
    ASSERT_TEXT(gLanguageToken != nullptr, "gLanguageToken != ((void *) 0)");
    const CHAR8 *Codes = gLanguageString;
    for (UINTN Index = 0; gLanguageToken != nullptr && Index < Count; ++Index) {
      CHAR8 Lang[LongestCode];
      GetNextLanguageCode(&Codes, Lang);
      CHAR16 *Name = LanguageName(HiiHandle, Lang);
      gLanguageToken[Index] = Name != nullptr ? HiiStoreString(HiiHandle, 0, Name) : 0;
      if (Name != nullptr) {
        PoolFree(Name);
      }
    }
  }
  VOID *Options = HiiOpCodeHandleAllocate();
  ASSERT_TEXT(Options != nullptr, "OptionsOpCodeHandle != ((void *) 0)");
  // Both the options handle and the copy of PlatformLang belong to this function, so this early
  // way out has to free them too.
  if (Options == nullptr || gLanguageToken == nullptr) {
    if (Options != nullptr) {
      HiiOpCodeHandleFree(Options);
    }
    if (Platform != nullptr) {
      PoolFree(Platform);
    }
    return;
  }
  mCurrentLanguage = 0;
  const CHAR8 *Codes = gLanguageString;
  // The option value is 8 bits wide, so codes from position 256 on are not offered.
  for (UINTN Index = 0; Index < Count && Index <= 0xFF; ++Index) {
    CHAR8 Lang[LongestCode];
    GetNextLanguageCode(&Codes, Lang);
    // The whole code has to match: "en" is not the current language when PlatformLang is "en-US".
    const bool Current = Platform != nullptr && AsciiStrCompare(Lang, Platform) == 0;
    if (Current) {
      mCurrentLanguage = UINT8(Index);
    }
    HiiAppendOneOfOptionOpCode(Options, gLanguageToken[Index], Current ? EFI_IFR_OPTION_DEFAULT : 0,
                               EFI_IFR_TYPE_NUM_SIZE_8, Index);
  }
  // Variable store 0 and offset 0 give the question no storage, so the answer is delivered through
  // the callback flag alone.
  HiiAppendOneOfOpCode(OpCodes, FRONT_PAGE_LANGUAGE, 0, 0, STR_SELECT_LANGUAGE, STR_LANGUAGE_HELP,
                       EFI_IFR_FLAG_CALLBACK, EFI_IFR_NUMERIC_SIZE_1, Options);
  HiiOpCodeHandleFree(Options);
  if (Platform != nullptr) {
    PoolFree(Platform);
  }
}

UINT8 CurrentLanguageIndex() {
  return mCurrentLanguage;
}

// Finds the code again by walking the list from its start: with "en;fr;en-US;fr-FR", Index 2 stops
// at "en-US". A failed write is reported as EFI_DEVICE_ERROR whatever its cause.
EFI_STATUS ChooseLanguage(UINT8 Index) {
  const CHAR8 *Codes = gLanguageString;
  CHAR8 Lang[LongestCode] = {};
  UINTN Position = 0;
  for (; Codes != nullptr && *Codes != 0; ++Position) {
    GetNextLanguageCode(&Codes, Lang);
    if (Position == Index) {
      break;
    }
  }
  // A value the selector never offered changes nothing.
  if (Position != Index || Lang[0] == 0) {
    return EFI_INVALID_PARAMETER;
  }
  mCurrentLanguage = Index;
  // The size covers the terminating zero, so "en-US" is stored as 6 bytes.
  const EFI_STATUS Status =
      gRT->SetVariable(const_cast<CHAR16 *>(u"PlatformLang"), &gEfiGlobalVariableGuid,
                       EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                       AsciiStrSize(Lang), Lang);
  return EFI_ERROR(Status) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

// Setting the pointers to null makes the next AppendLanguageSelector read the codes and store the
// names again.
VOID ReleaseLanguageSelector() {
  if (gLanguageString != nullptr) {
    PoolFree(gLanguageString);
    gLanguageString = nullptr;
  }
  if (gLanguageToken != nullptr) {
    PoolFree(gLanguageToken);
    gLanguageToken = nullptr;
  }
}
