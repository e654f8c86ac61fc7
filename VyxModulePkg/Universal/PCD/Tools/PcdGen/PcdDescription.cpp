/*
 * Parses the line-based text that describes configuration tokens, GUIDs and SKUs into one
 * Description. ParseDescription splits each line into words and dispatches on the first; a token
 * line is then built up from its type, its value and its options, in that order, because the type
 * decides how values are read. Names and SKU numbers are checked against their declarations only
 * after the last line, so declarations may follow their uses. Bad input raises a DescriptionError,
 * which gains the line number if a single line caused it.
 */
#include "PcdDescription.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace pcdgen {
namespace {

// Words split at blanks; quotes and braces keep their blanks.
std::vector<std::string> SplitWords(const std::string &Line) {
  std::vector<std::string> Words;
  std::string Word;
  // Holds the character that ends the open quote or brace, or 0 outside one. While it is set,
  // blanks and '#' are ordinary text, so {01 02} stays one word. Braces don't nest: the first '}'
  // closes.
  char Closer = 0;
  for (char C : Line) {
    if (Closer == 0 && C == '#') {
      break;
    }
    if (Closer == 0 && (C == ' ' || C == '\t' || C == '\r')) {
      if (!Word.empty()) {
        Words.push_back(Word);
        Word.clear();
      }
      continue;
    }
    if (Closer != 0 && C == Closer) {
      Closer = 0;
    } else if (Closer == 0 && (C == '"' || C == '{')) {
      Closer = C == '"' ? '"' : '}';
    }
    // The quotes and braces stay in the word, since ParseValue tells the kinds of value apart by
    // them.
    Word += C;
  }
  // The state covers a single line, so a quoted or braced value can't continue on the next.
  if (Closer != 0) {
    throw DescriptionError("unterminated quote or brace");
  }
  if (!Word.empty()) {
    Words.push_back(Word);
  }
  return Words;
}

uint64_t ParseNumber(const std::string &Text) {
  if (Text.empty()) {
    throw DescriptionError("missing number");
  }
  char *End = nullptr;
  // strtoull reports overflow only through errno and never clears it, so an old error would
  // otherwise condemn a good number.
  errno = 0;
  // Base 0 lets the prefix choose the base: 0x10 is 16, and 010 is octal and gives 8.
  uint64_t Value = std::strtoull(Text.c_str(), &End, 0);
  // The whole text must be consumed. The minus sign needs its own test because strtoull accepts it
  // and wraps, turning -1 into the largest 64-bit value.
  if (*End != '\0' || errno != 0 || Text[0] == '-') {
    throw DescriptionError("bad number '" + Text + "'");
  }
  return Value;
}

// Produces the binary layout of an EFI_GUID: the first three fields are little-endian and the last
// eight bytes keep their text order. A first field of 01020304 becomes 04 03 02 01.
std::array<uint8_t, 16> ParseGuid(const std::string &Text) {
  static constexpr size_t Dashes[] = {8, 13, 18, 23};
  // The length test comes first because the dash test indexes up to position 23.
  if (Text.size() != 36 ||
      std::any_of(std::begin(Dashes), std::end(Dashes), [&](size_t At) { return Text[At] != '-'; })) {
    throw DescriptionError("bad GUID '" + Text + "'");
  }
  auto Hex = [&](size_t At, size_t Digits) { return ParseNumber("0x" + Text.substr(At, Digits)); };
  std::array<uint8_t, 16> Bytes{};
  uint64_t Data1 = Hex(0, 8), Data2 = Hex(9, 4), Data3 = Hex(14, 4);
  for (int Index = 0; Index < 4; Index++) {
    Bytes[Index] = uint8_t(Data1 >> (8 * Index));
  }
  Bytes[4] = uint8_t(Data2), Bytes[5] = uint8_t(Data2 >> 8);
  Bytes[6] = uint8_t(Data3), Bytes[7] = uint8_t(Data3 >> 8);
  // Text positions of the last eight bytes; the step from 21 to 24 skips the dash at 23.
  static constexpr size_t Tail[] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int Index = 0; Index < 8; Index++) {
    Bytes[8 + Index] = uint8_t(Hex(Tail[Index], 2));
  }
  return Bytes;
}

// Gives the bytes as the database stores them. Target.Type must be set beforehand, and for
// pointers MaxSize too, because they decide the format and the limit.
std::vector<uint8_t> ParseValue(const Token &Target, const std::string &Text) {
  std::vector<uint8_t> Bytes;
  if (Target.Type != TokenType::Pointer) {
    uint64_t Value = Text == "true" ? 1 : Text == "false" ? 0 : ParseNumber(Text);
    size_t Width = ScalarWidth(Target.Type);
    // Eight-byte tokens skip the test, as shifting a 64-bit value by 64 is undefined. For a uint8,
    // 300 >> 8 leaves 1, so 300 is refused.
    if (Width < 8 && (Value >> (8 * Width)) != 0) {
      throw DescriptionError("value '" + Text + "' does not fit the token");
    }
    // Lowest byte first: 0x1234 for a uint16 becomes 34 12.
    for (size_t Index = 0; Index < Width; Index++) {
      Bytes.push_back(uint8_t(Value >> (8 * Index)));
    }
    return Bytes;
  }
  if (Text.size() >= 2 && Text.front() == '"' && Text.back() == '"') {
    Bytes.assign(Text.begin() + 1, Text.end() - 1);
    // The terminator is part of the value and counts towards the maximum, so "abc" needs 4 bytes.
    Bytes.push_back(0);
  } else if (Text.size() >= 3 && Text.compare(0, 2, "u\"") == 0 && Text.back() == '"') {
    // Each byte of the text becomes one 16-bit character with a zero high byte, and a 16-bit
    // terminator follows: u"ab" takes 6 bytes.
    for (char C : Text.substr(2, Text.size() - 3)) {
      Bytes.push_back(uint8_t(C));
      Bytes.push_back(0);
    }
    Bytes.insert(Bytes.end(), {0, 0});
  } else if (Text.size() >= 2 && Text.front() == '{' && Text.back() == '}') {
    std::istringstream Hex(Text.substr(1, Text.size() - 2));
    for (std::string Byte; Hex >> Byte;) {
      // Bytes are hexadecimal without a prefix, so {10 ff} gives 16 and 255.
      Bytes.push_back(uint8_t(ParseNumber("0x" + Byte)));
    }
  } else {
    throw DescriptionError("pointer value '" + Text + "' is neither a text nor {bytes}");
  }
  if (Bytes.size() > Target.MaxSize) {
    throw DescriptionError("value '" + Text + "' exceeds the token's maximum size");
  }
  return Bytes;
}

// Sets MaxSize only for ptr:<max>; the scalar types leave it as it was. The limit of 65535 lets
// the narrowing to 16 bits keep the value.
TokenType ParseType(const std::string &Text, uint16_t &MaxSize) {
  static constexpr std::pair<const char *, TokenType> Types[] = {{"uint8", TokenType::Uint8},
                                                                 {"uint16", TokenType::Uint16},
                                                                 {"uint32", TokenType::Uint32},
                                                                 {"uint64", TokenType::Uint64},
                                                                 {"bool", TokenType::Bool}};
  for (const auto &[Name, Type] : Types) {
    if (Text == Name) {
      return Type;
    }
  }
  if (Text.compare(0, 4, "ptr:") == 0) {
    uint64_t Max = ParseNumber(Text.substr(4));
    if (Max > 0xFFFF) {
      throw DescriptionError("maximum size above 65535");
    }
    MaxSize = uint16_t(Max);
    return TokenType::Pointer;
  }
  throw DescriptionError("unknown type '" + Text + "'");
}

TokenVariable ParseVariable(const std::string &Text) {
  size_t First = Text.find(':');
  // When there is no first colon, npos itself is passed on; adding 1 would wrap to 0 and restart
  // the search at the beginning.
  size_t Second = Text.find(':', First == std::string::npos ? First : First + 1);
  if (First == std::string::npos || Second == std::string::npos || First == 0) {
    throw DescriptionError("hii= wants <Variable>:<Guid>:<Offset>");
  }
  TokenVariable Variable;
  Variable.Name.assign(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(First));
  // This is the name of a declared GUID, not its digits. Setup:MyGuid:0x10 gives the variable
  // Setup, the GUID name MyGuid and the offset 16.
  Variable.Guid = Text.substr(First + 1, Second - First - 1);
  uint64_t Offset = ParseNumber(Text.substr(Second + 1));
  if (Offset > 0xFFFF) {
    throw DescriptionError("variable offset above 65535");
  }
  Variable.Offset = uint16_t(Offset);
  return Variable;
}

void ParseTokenOption(Token &Target, const std::string &Option) {
  size_t Equals = Option.find('=');
  std::string Key = Option.substr(0, Equals);
  // A missing '=' leaves the value empty, and ParseNumber, ParseVariable and ParseValue each
  // reject an empty text. The flags string and lock are instead refused if they do carry a '='.
  std::string Value = Equals == std::string::npos ? "" : Option.substr(Equals + 1);
  if (Key == "ex") {
    Target.ExNumber = uint32_t(ParseNumber(Value));
  } else if (Key == "string" && Equals == std::string::npos) {
    Target.InStringTable = true;
  } else if (Key == "hii") {
    Target.Variable = ParseVariable(Value);
  } else if (Key == "attr") {
    Target.Attributes = uint32_t(ParseNumber(Value));
  } else if (Key == "lock" && Equals == std::string::npos) {
    Target.Lock = true;
  } else if (Key.compare(0, 3, "sku") == 0 && Key.size() > 3) {
    // sku5=10 stores the value 10 for SKU 5, parsed by the token's own type. If the same SKU is
    // given twice, the later value replaces the earlier.
    Target.SkuValues[ParseNumber(Key.substr(3))] = ParseValue(Target, Value);
  } else {
    throw DescriptionError("unknown token option '" + Option + "'");
  }
}

Token ParseToken(const std::vector<std::string> &Words) {
  if (Words.size() < 5 || (Words[1] != "pei" && Words[1] != "dxe")) {
    throw DescriptionError("token wants <pei|dxe> <Space>.<Name> <Type> <Value>");
  }
  Token Target;
  Target.Pei = Words[1] == "pei";
  size_t Dot = Words[2].find('.');
  if (Dot == std::string::npos || Dot == 0 || Dot + 1 == Words[2].size()) {
    throw DescriptionError("token name wants <Space>.<Name>");
  }
  Target.Space = Words[2].substr(0, Dot);
  Target.Name = Words[2].substr(Dot + 1);
  // Must precede both the value and the options, since ParseValue reads the type and maximum set
  // here.
  Target.Type = ParseType(Words[3], Target.MaxSize);
  Target.Value = ParseValue(Target, Words[4]);
  for (size_t Index = 5; Index < Words.size(); Index++) {
    ParseTokenOption(Target, Words[Index]);
  }
  // Rules that span several options wait until all are read, so attr= may stand before hii= on the
  // line.
  if (Target.InStringTable && Target.Type != TokenType::Pointer) {
    throw DescriptionError("only pointer tokens live in the string table");
  }
  if ((Target.Lock || Target.Attributes != 0) && !Target.Variable) {
    throw DescriptionError("attr and lock need hii=");
  }
  return Target;
}

void CheckReferences(const Description &Result) {
  auto Known = [&](const std::string &Name) {
    return std::any_of(Result.Guids.begin(), Result.Guids.end(), [&](const NamedGuid &G) { return G.Name == Name; });
  };
  auto Declared = [&](uint64_t Id) {
    return std::any_of(Result.Skus.begin(), Result.Skus.end(), [&](const Sku &S) { return S.Id == Id; });
  };
  // A PeiSku of 0 stands for no choice and needs no declaration.
  if (Result.PeiSku != 0 && !Declared(Result.PeiSku)) {
    throw DescriptionError("pei-sku names an undeclared SKU");
  }
  for (const Token &Each : Result.Tokens) {
    if (!Known(Each.Space) || (Each.Variable && !Known(Each.Variable->Guid))) {
      throw DescriptionError("token " + Each.Name + " names an undeclared GUID");
    }
    for (const auto &[Id, Value] : Each.SkuValues) {
      if (!Declared(Id)) {
        throw DescriptionError("token " + Each.Name + " has a value for an undeclared SKU");
      }
    }
  }
}

}  // namespace

Description ParseDescription(const std::string &Text) {
  Description Result;
  std::istringstream Lines(Text);
  int LineNumber = 0;
  for (std::string Line; std::getline(Lines, Line);) {
    LineNumber++;
    try {
      std::vector<std::string> Words = SplitWords(Line);
      // Blank lines and lines with only a comment end up here, but they have been counted, so
      // reported numbers match the text.
      if (Words.empty()) {
        continue;
      }
      const std::string &Keyword = Words[0];
      if (Keyword == "names" && Words.size() == 1) {
        Result.Names = true;
      } else if (Keyword == "guid" && Words.size() == 3) {
        Result.Guids.push_back({Words[1], ParseGuid(Words[2])});
      } else if (Keyword == "sku" && (Words.size() == 2 || Words.size() == 3)) {
        Sku Entry{ParseNumber(Words[1]), 0};
        if (Words.size() == 3) {
          if (Words[2].compare(0, 5, "base=") != 0) {
            throw DescriptionError("sku wants <Id> [base=<Id>]");
          }
          Entry.BaseId = ParseNumber(Words[2].substr(5));
        }
        Result.Skus.push_back(Entry);
      } else if (Keyword == "pei-sku" && Words.size() == 2) {
        Result.PeiSku = ParseNumber(Words[1]);
      } else if (Keyword == "token") {
        // No word count is tested here, as options make it vary; ParseToken checks the minimum.
        Result.Tokens.push_back(ParseToken(Words));
      } else {
        throw DescriptionError("unknown line '" + Line + "'");
      }
    } catch (const DescriptionError &Error) {
      throw DescriptionError("line " + std::to_string(LineNumber) + ": " + Error.what());
    }
  }
  // Runs outside the try block, so these errors name the token or setting concerned instead of a
  // line.
  CheckReferences(Result);
  return Result;
}

size_t ScalarWidth(TokenType Type) {
  switch (Type) {
    case TokenType::Uint8:
    case TokenType::Bool:
      return 1;
    case TokenType::Uint16:
      return 2;
    case TokenType::Uint32:
      return 4;
    case TokenType::Uint64:
      return 8;
    // A pointer has no fixed width and yields 0; ParseValue handles pointers on a path of their
    // own and doesn't ask for it.
    case TokenType::Pointer:
      break;
  }
  return 0;
}

}  // namespace pcdgen
