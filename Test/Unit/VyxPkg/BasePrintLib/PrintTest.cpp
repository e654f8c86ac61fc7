#include <Library/PrintLib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "AssertionCapture.h"
#include "FakeMachine.h"

namespace {

template <typename... Arguments>
std::string Ascii(const char *Format, Arguments... Values) {
  CHAR8 Buffer[512];
  const UINTN Written = AsciiFormat(Buffer, sizeof(Buffer), Format, Values...);
  EXPECT_EQ(Written, std::string(Buffer).size()) << Format;
  return Buffer;
}

template <typename... Arguments>
std::u16string Unicode(const char16_t *Format, Arguments... Values) {
  CHAR16 Buffer[512];
  const UINTN Written = UnicodeFormat(Buffer, sizeof(Buffer), Format, Values...);
  EXPECT_EQ(Written, std::u16string(Buffer).size());
  return Buffer;
}

// The directives both engines share print alike; %x prints upper case here.
TEST(PrintFormat, IntegersMatchSnprintf) {
  const char *Flags[] = {"", "-", "0", "+", " ", "-0", "+0", " 0", "-+"};
  const char *Widths[] = {"", "1", "5", "12", "25"};
  const char *Precisions[] = {"", ".0", ".3", ".20"};
  const int Values[] = {0, 1, -1, 42, -42, 1234567, -2147483647 - 1, 2147483647};
  for (const char *Flag : Flags) {
    for (const char *Width : Widths) {
      for (const char *Precision : Precisions) {
        for (const char Type : {'d', 'x'}) {
          for (const int Value : Values) {
            // The engine's %x is upper case; its %X also fills with zeros, so it has no twin.
            const std::string Format = std::string("%") + Flag + Width + Precision + Type;
            const std::string Reference = std::string("%") + Flag + Width + Precision + (Type == 'x' ? 'X' : 'd');
            // Signs on hexadecimal are the engine's own.
            if (Type == 'x' && std::string(Flag).find_first_of("+ ") != std::string::npos) {
              continue;
            }
            char Expected[64];
            std::snprintf(Expected, sizeof(Expected), Reference.c_str(), Value);
            EXPECT_EQ(Ascii(Format.c_str(), Value), Expected) << Format << " " << Value;
          }
        }
      }
    }
  }
}

TEST(PrintFormat, LongAndUnsignedMatchSnprintf) {
  const INT64 Values[] = {0, -1, 9223372036854775807LL, -9223372036854775807LL - 1, 1234567890123LL};
  for (const INT64 Value : Values) {
    char Expected[128];
    std::snprintf(Expected, sizeof(Expected), "%lld|%20llX|%-22lld|%lu", static_cast<long long>(Value),
                  static_cast<unsigned long long>(Value), static_cast<long long>(Value),
                  static_cast<unsigned long>(static_cast<UINT32>(Value)));
    EXPECT_EQ(Ascii("%ld|%20lx|%-22ld|%u", Value, Value, Value, static_cast<int>(Value)), Expected);
  }
}

struct Case {
  const char *Format;
  std::string Expected;
};

TEST(PrintFormat, EngineRules) {
  const EFI_GUID Guid = {0xAD15A0D6, 0x8BEC, 0x4ACF, {0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88}};
  EFI_TIME Time{};
  Time.Year = 2024;
  Time.Month = 2;
  Time.Day = 29;
  Time.Hour = 7;
  Time.Minute = 5;
  EXPECT_EQ(Ascii("%5d|%-5d|%05d|%+d|% d|%+u", 42, 42, -42, 5, 5, 5), "   42|42   |-0042|+5| 5|5");
  EXPECT_EQ(Ascii("%,d|%,d|%,x|%,d", 1234567, -1234, 0x1234, 12), "1,234,567|-1,234|1234|12");
  EXPECT_EQ(Ascii("%x|%8x|%8X|%x|%lx", 255, 255, 255, -1, INT64(-1)), "FF|      FF|000000FF|FFFFFFFF|FFFFFFFFFFFFFFFF");
  EXPECT_EQ(Ascii("%p|%8p", reinterpret_cast<VOID *>(0x1234), reinterpret_cast<VOID *>(0x1234)), "1234|00001234");
  EXPECT_EQ(Ascii("[%.0d]|%.3d", 0, 5), "[]|005");
  EXPECT_EQ(Ascii("%a|%.2a|%.5a|%5a|%-5a|", static_cast<const char *>(nullptr), "abc", "ab", "ab", "ab"),
            "<null string>|ab|   ab|   ab|ab   |");
  EXPECT_EQ(Ascii("%s|%S|%.1s", u"wide\x0141", u"x", u"yz"), "wideA|x|y");
  EXPECT_EQ(Ascii("%c%c|%c|", 'o', 'k', 0), "ok||");
  EXPECT_EQ(Ascii("%g|%g", &Guid, static_cast<EFI_GUID *>(nullptr)),
            "AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88|<null guid>");
  EXPECT_EQ(Ascii("%t|%t", &Time, static_cast<EFI_TIME *>(nullptr)), "02/29/2024  07:05|<null time>");
  EXPECT_EQ(Ascii("%*d|%-*d|%.*d|%*.*a", UINTN(4), 1, UINTN(3), 2, UINTN(3), 3, UINTN(4), UINTN(1), "xyz"),
            "   1|2  |003|   x");
  EXPECT_EQ(Ascii("100%%|%k|%#x|end%"), "100%|k|#x|end");
  EXPECT_EQ(Ascii("a\nb\n\rc\r\nd\re"), "a\r\nb\r\nc\r\nd\re");
  EXPECT_EQ(Ascii("%\n"), "\r\n");
}

TEST(PrintFormat, StatusNames) {
  const std::pair<EFI_STATUS, const char *> Named[] = {
      {EFI_SUCCESS, "Success"},
      {EFI_WARN_UNKNOWN_GLYPH, "Warning Unknown Glyph"},
      {EFI_WARN_DELETE_FAILURE, "Warning Delete Failure"},
      {EFI_WARN_WRITE_FAILURE, "Warning Write Failure"},
      {EFI_WARN_BUFFER_TOO_SMALL, "Warning Buffer Too Small"},
      {EFI_WARN_STALE_DATA, "Warning Stale Data"},
      {EFI_LOAD_ERROR, "Load Error"},
      {EFI_INVALID_PARAMETER, "Invalid Parameter"},
      {EFI_UNSUPPORTED, "Unsupported"},
      {EFI_BAD_BUFFER_SIZE, "Bad Buffer Size"},
      {EFI_BUFFER_TOO_SMALL, "Buffer Too Small"},
      {EFI_NOT_READY, "Not Ready"},
      {EFI_DEVICE_ERROR, "Device Error"},
      {EFI_WRITE_PROTECTED, "Write Protected"},
      {EFI_OUT_OF_RESOURCES, "Out of Resources"},
      {EFI_VOLUME_CORRUPTED, "Volume Corrupt"},
      {EFI_VOLUME_FULL, "Volume Full"},
      {EFI_NO_MEDIA, "No Media"},
      {EFI_MEDIA_CHANGED, "Media changed"},
      {EFI_NOT_FOUND, "Not Found"},
      {EFI_ACCESS_DENIED, "Access Denied"},
      {EFI_NO_RESPONSE, "No Response"},
      {EFI_NO_MAPPING, "No mapping"},
      {EFI_TIMEOUT, "Time out"},
      {EFI_NOT_STARTED, "Not started"},
      {EFI_ALREADY_STARTED, "Already started"},
      {EFI_ABORTED, "Aborted"},
      {EFI_ICMP_ERROR, "ICMP Error"},
      {EFI_TFTP_ERROR, "TFTP Error"},
      {EFI_PROTOCOL_ERROR, "Protocol Error"},
      {EFI_INCOMPATIBLE_VERSION, "Incompatible Version"},
      {EFI_SECURITY_VIOLATION, "Security Violation"},
      {EFI_CRC_ERROR, "CRC Error"},
      {EFI_END_OF_MEDIA, "End of Media"},
      {EncodeError(29), "Reserved (29)"},
      {EncodeError(30), "Reserved (30)"},
      {EFI_END_OF_FILE, "End of File"},
      {EFI_INVALID_LANGUAGE, "Invalid Language"},
      {EFI_COMPROMISED_DATA, "Compromised Data"},
      // Outside the table: the low 32 bits in hexadecimal.
      {EncodeError(34), "00000022"},
      {EFI_WARN_FILE_SYSTEM, "00000006"},
      {EncodeError(0), "00000000"},
      {0x123456789ULL, "23456789"},
  };
  for (const auto &[Status, Name] : Named) {
    EXPECT_EQ(Ascii("%r", Status), Name) << Status;
  }
  EXPECT_EQ(Ascii("[%12r]", EFI_NOT_FOUND), "[   Not Found]");
}

TEST(PrintFormat, CutsToTheBufferAndCounts) {
  CHAR8 Buffer[8];
  std::memset(Buffer, 'z', sizeof(Buffer));
  EXPECT_EQ(AsciiFormat(Buffer, 1, "abc"), 0u);
  EXPECT_EQ(Buffer[0], 0);
  EXPECT_EQ(AsciiFormat(Buffer, 0, "abc"), 0u);
  EXPECT_EQ(AsciiFormat(Buffer, 5, "%d", 123456), 4u);
  EXPECT_STREQ(Buffer, "1234");
  EXPECT_EQ(Buffer[5], 'z');

  CHAR16 Wide[4];
  EXPECT_EQ(UnicodeFormat(Wide, sizeof(Wide), u"%s", u"abcdef"), 3u);
  EXPECT_EQ(std::u16string(Wide), u"abc");
  EXPECT_EQ(Unicode(u"%a %s %d\n", "n", u"w", -3), u"n w -3\r\n");

  [](int Count, ...) {
    VA_LIST Arguments;
    VA_START(Arguments, Count);
    EXPECT_EQ(UnicodeFormatLength(u"%s=%5d\n", Arguments), 11u);
    VA_END(Arguments);
  }(2, u"key", 7);
  // A width beyond the largest buffer stops there instead of wrapping the count.
  [](int Count, ...) {
    VA_LIST Arguments;
    VA_START(Arguments, Count);
    EXPECT_EQ(UnicodeFormatLength(u"%99999999999999999999999d%*d", Arguments), 2000000u);
    VA_END(Arguments);
  }(2, 1, ~UINTN(0), 2);
}

TEST(PrintFormat, ValueText) {
  CHAR16 Buffer[3];
  const std::pair<INT64, const char16_t *> Fits[] = {{99, u"99"}, {-9, u"-9"}, {0, u"0"}};
  for (const auto &[Value, Text] : Fits) {
    EXPECT_EQ(InternalPrintLibValueText(Buffer, Value), RETURN_SUCCESS);
    EXPECT_EQ(std::u16string(Buffer), Text);
  }
  Buffer[0] = 'q';
  EXPECT_EQ(InternalPrintLibValueText(Buffer, 100), RETURN_BUFFER_TOO_SMALL);
  EXPECT_EQ(InternalPrintLibValueText(Buffer, -10), RETURN_BUFFER_TOO_SMALL);
  EXPECT_EQ(Buffer[0], 'q');
  EXPECT_EQ(InternalPrintLibValueText(nullptr, 1), RETURN_INVALID_PARAMETER);

  CHAR8 Digits[PRINT_VALUE_BUFFER_SIZE];
  CHAR8 *Last = InternalPrintLibValueToDigits(Digits, 0xBEEF, 16);
  EXPECT_EQ(Digits[0], 0);
  EXPECT_EQ(std::string(Digits + 1, Last + 1), "FEEB");
}

TEST(PrintFormat, BadArgumentsAssertAndWriteNothing) {
  AssertionCapture Capture;
  EXPECT_EQ(AsciiFormat(nullptr, 4, "x"), 0u);
  CHAR8 Buffer[4] = "abc";
  EXPECT_EQ(AsciiFormat(Buffer, 4, nullptr), 0u);
  EXPECT_EQ(AsciiFormat(Buffer, 1000001, "x"), 0u);
  EXPECT_STREQ(Buffer, "abc");
  EXPECT_EQ(Capture.Expressions(),
            (std::vector<std::string>{"Buffer != ((void *) 0)", "Format != ((void *) 0)",
                                      "BufferSize <= _gPcd_FixedAtBuild_PcdMaximumAsciiStringLength"}));
}

class PoolPrint : public ::testing::Test {
 protected:
  void SetUp() override { FakeMachine::Get().Reset(); }
  FakeMachine &Machine = FakeMachine::Get();
};

TEST_F(PoolPrint, AppendFormattedString) {
  CHAR16 *First = AppendFormattedString(nullptr, u"%d-%s", 12, u"ab");
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(std::u16string(First), u"12-ab");
  CHAR16 *Second = AppendFormattedString(First, u"/%X", 0xAB);
  ASSERT_NE(Second, nullptr);
  EXPECT_EQ(std::u16string(Second), u"12-ab/AB");
  EXPECT_EQ(Machine.Live.size(), 2u);
  Machine.FailAllocations = true;
  EXPECT_EQ(AppendFormattedString(Second, u"x"), nullptr);
}

TEST_F(PoolPrint, PrintToConOut) {
  EXPECT_EQ(PrintToConOut(u"%s %d\n", u"hello", 5), 9u);
  EXPECT_EQ(Machine.Console, u"hello 5\r\n");
  const std::u16string Long(400, u'x');
  EXPECT_EQ(PrintToConOut(u"%s", Long.c_str()), PRINT_CON_OUT_CHARACTERS);
  Machine.ConsoleStatus = EFI_DEVICE_ERROR;
  EXPECT_EQ(PrintToConOut(u"x"), 0u);
  EXPECT_TRUE(Machine.Live.empty());
}

}  // namespace
