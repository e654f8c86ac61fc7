// Configuration strings from outside: headers, block elements and values are parsed within the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ConfigText.h"

namespace {

// Values wider than this are parsed but not decoded, to keep each run small.
constexpr UINTN kDecodeLimit = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // The spare unit stays zero, so the text is terminated whatever the input; empty input leaves
  // only that unit and skips the loop.
  std::vector<CHAR16> Text(Size / 2 + 1, u'\0');
  for (size_t Index = 0; Index + 1 < Size; Index += 2) {
    Text[Index / 2] = CHAR16(Data[Index] | (Data[Index + 1] << 8));
  }
  const CHAR16 *Begin = Text.data();
  const CHAR16 *End = Begin + Text.size();
  for (const CHAR16 *Section = Begin; Section < End && *Section != u'\0';) {
    const CHAR16 *SectionStop = Hii::SectionEnd(Section);
    Hii::ConfigHeader Header;
    const CHAR16 *ErrorAt;
    const CHAR16 *Cursor = Section;
    bool Ampersand = false;
    // A refused header must still report a position within the text, terminator included. Cursor
    // then stays at the section start, so elements are tried there without a header.
    if (Hii::ParseConfigHeader(Section, Header, &ErrorAt)) {
      Cursor = Header.End;
      Ampersand = true;
    } else if (ErrorAt < Section || ErrorAt >= End) {
      std::abort();
    }
    // Both passes start from the same Cursor, since Element is a copy that the parser advances.
    for (bool WithValue : {true, false}) {
      const CHAR16 *Element = Cursor;
      Hii::BlockElement Parsed;
      while (Element < SectionStop && Hii::ParseBlockElement(Element, Ampersand, WithValue, Parsed, &Element)) {
        if (Element > End || Parsed.WidthValue == 0) {
          std::abort();
        }
        if (WithValue && Parsed.WidthValue <= kDecodeLimit) {
          std::vector<UINT8> Bytes(Parsed.WidthValue);
          (void)Hii::DecodeValue(Parsed.Value, Bytes.data(), Bytes.size());
        }
        Ampersand = true;
      }
    }
    // Steps over the separator but stays on a terminator, so that the loop condition ends the walk
    // instead of reading past the text.
    Section = *SectionStop == u'\0' ? SectionStop : SectionStop + 1;
  }
  return 0;
}
