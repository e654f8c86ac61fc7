/*
 * Tests the parsers that turn UTF-16 text into numbers, byte arrays, GUIDs and IP addresses. Fixed
 * tables pin down the status, the value and the place where parsing stops. Seeded random rounds
 * then compare the results with strtoull, libuuid and inet_pton, whose narrow texts go through
 * Widen first. A last test records inputs on which the parsers and the C library disagree, with
 * both answers.
 */
#include <Library/BaseLib.h>

#include <arpa/inet.h>
#include <uuid/uuid.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "AssertionCapture.h"

namespace {

// Converts each char by itself without decoding, so it is right for ASCII text only. A byte of
// 0x80 or more would become a wrong character where char is signed.
std::u16string Widen(const std::string &Text) {
  return std::u16string(Text.begin(), Text.end());
}

struct NumberCase {
  const char16_t *Text;
  bool Hex;
  RETURN_STATUS Status;
  UINTN Value;
  // Offset from the start of Text to the returned end pointer; on overflow it is the digit that no
  // longer fits.
  UINTN StopIndex;
};

TEST(Parsers, NumbersWithEndPointer) {
  const UINTN AllOnes = ~UINTN(0);
  // Blanks, tabs and leading zeros are skipped, and an "x" counts as a prefix only after a zero:
  // "00x10" is 0x10, while "x10" stops at once with 0. Sixteen F digits fill 64 bits, so the
  // seventeenth overflows at index 16. In the decimal overflow, 1844674407370955161 * 10 + 6 is
  // one too many, so the end pointer stays on the last digit, index 19. Text without digits is a
  // success with value 0.
  const NumberCase Cases[] = {
      {u"0x", true, RETURN_SUCCESS, 0, 2},
      {u"x10", true, RETURN_SUCCESS, 0, 0},
      {u"00x10", true, RETURN_SUCCESS, 0x10, 5},
      {u" \t1fG", true, RETURN_SUCCESS, 0x1F, 4},
      {u"FFFFFFFFFFFFFFFFF", true, RETURN_UNSUPPORTED, AllOnes, 16},
      {u"", true, RETURN_SUCCESS, 0, 0},
      {u"18446744073709551615", false, RETURN_SUCCESS, AllOnes, 20},
      {u"18446744073709551616", false, RETURN_UNSUPPORTED, AllOnes, 19},
      {u"  0042z", false, RETURN_SUCCESS, 42, 6},
      {u"x1", false, RETURN_SUCCESS, 0, 0},
  };
  for (const NumberCase &Case : Cases) {
    CHAR16 *Stop = nullptr;
    // A start value that no case expects, so a result of 0 must have been written by the parser.
    UINTN Value = 12345;
    const RETURN_STATUS Status =
        Case.Hex ? StrHexParseUintnS(Case.Text, &Stop, &Value) : StrDecimalParseUintnS(Case.Text, &Stop, &Value);
    const std::string Name(Case.Text, Case.Text + StrLen(Case.Text));
    EXPECT_EQ(Status, Case.Status) << Name;
    EXPECT_EQ(Value, Case.Value) << Name;
    EXPECT_EQ(static_cast<UINTN>(Stop - Case.Text), Case.StopIndex) << Name;
  }
  // This form returns no status, so overflow shows only as all ones.
  EXPECT_EQ(StrDecimalToU64(u"99999999999999999999"), ~UINT64(0));
}

TEST(Parsers, RefuseBadArguments) {
  AssertionCapture Capture;
  UINTN Value = 0;
  EXPECT_EQ(StrHexParseUintnS(nullptr, nullptr, &Value), RETURN_INVALID_PARAMETER);
  // The end pointer may be null, as in the calls further down; only the missing Data is reported.
  EXPECT_EQ(StrDecimalParseUintnS(u"1", nullptr, nullptr), RETURN_INVALID_PARAMETER);
  // One character over the limit. The length scan stops there too, so it finds limit + 1 and the
  // check fails.
  const std::u16string Long(_gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength + 1, u'1');
  EXPECT_EQ(StrDecimalParseUintnS(Long.c_str(), nullptr, &Value), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(Capture.Expressions(),
            (std::vector<std::string>{"(String != ((void *) 0))", "(Data != ((void *) 0))",
                                      "(StrnLenS (String, (_gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength) + 1) <= "
                                      "(_gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength))"}));
}

// Decimal and hexadecimal texts agree with strtoull where both accept them.
TEST(Parsers, NumbersMatchStrtoull) {
  // A fixed seed repeats the same values on every run, so a failure can be reproduced.
  std::mt19937_64 Random(3);
  for (int Round = 0; Round < 2000; Round++) {
    // Shifting by 0 to 63 bits spreads the values over all lengths; unshifted ones would nearly
    // all be close to 20 digits.
    const UINT64 Value = Random() >> (Random() % 64);
    for (const bool Hex : {false, true}) {
      char Text[40];
      // Every third text starts with a blank and two zeros, which both sides have to skip.
      std::snprintf(Text, sizeof(Text), Hex ? "%s%llx" : "%s%llu", Round % 3 == 0 ? " 00" : "",
                    static_cast<unsigned long long>(Value));
      const std::u16string Wide = Widen(Text);
      UINTN Parsed = 0;
      const RETURN_STATUS Status = Hex ? StrHexParseUintnS(Wide.c_str(), nullptr, &Parsed)
                                       : StrDecimalParseUintnS(Wide.c_str(), nullptr, &Parsed);
      EXPECT_EQ(Status, RETURN_SUCCESS) << Text;
      EXPECT_EQ(Parsed, std::strtoull(Text, nullptr, Hex ? 16 : 10)) << Text;
    }
  }
  // Overflow: strtoull says ERANGE, the parser gives all ones and UNSUPPORTED.
  errno = 0;
  // strtoull sets errno only on failure, so it has to be cleared first for the ERANGE check to
  // mean anything.
  EXPECT_EQ(std::strtoull("184467440737095516160", nullptr, 10), ~0ULL);
  EXPECT_EQ(errno, ERANGE);
  UINTN Parsed = 0;
  EXPECT_EQ(StrDecimalParseUintnS(u"184467440737095516160", nullptr, &Parsed), RETURN_UNSUPPORTED);
  EXPECT_EQ(Parsed, ~UINTN(0));
}

TEST(Parsers, HexByteArray) {
  // The 0xEE filling reveals which bytes a call has written.
  UINT8 Bytes[3] = {0xEE, 0xEE, 0xEE};
  {
    AssertionCapture Capture;
    // Two digits make one byte: three digits leave half a byte over, and four need two bytes where
    // the second call offers one.
    EXPECT_EQ(StrHexToByteArray(u"0aF", 3, Bytes, 3), RETURN_INVALID_PARAMETER);
    EXPECT_EQ(StrHexToByteArray(u"0aF1", 4, Bytes, 1), RETURN_BUFFER_TOO_SMALL);
    EXPECT_EQ(Capture.Expressions(),
              (std::vector<std::string>{"((Length & 0x00000001) == 0)", "(MaxBufferSize >= Length / 2)"}));
  }
  EXPECT_EQ(StrHexToByteArray(u"0aFg", 4, Bytes, 3), RETURN_UNSUPPORTED);
  // The bad digit is the fourth, yet the valid first pair was not stored either: a refused text
  // leaves the array alone.
  EXPECT_EQ(Bytes[0], 0xEE);
  EXPECT_EQ(StrHexToByteArray(u"0aF1", 4, Bytes, 3), RETURN_SUCCESS);
  EXPECT_EQ(Bytes[0], 0x0A);
  EXPECT_EQ(Bytes[1], 0xF1);
  // Only Length / 2 bytes are written, even when the buffer is larger.
  EXPECT_EQ(Bytes[2], 0xEE);
}

TEST(Parsers, GuidsMatchLibuuid) {
  std::mt19937 Random(4);
  for (int Round = 0; Round < 200; Round++) {
    uuid_t Reference;
    uuid_generate_random(Reference);
    char Text[40];
    uuid_unparse(Reference, Text);
    // Even rounds overwrite the text with upper-case digits; odd rounds keep whatever uuid_unparse
    // wrote.
    if (Round % 2 == 0) {
      uuid_unparse_upper(Reference, Text);
    }
    EFI_GUID Guid;
    // The text runs straight on after the 36 characters, which must not disturb the parse. A
    // failure ends the test here, before the unset Guid is compared.
    ASSERT_EQ(StrParseGuid((Widen(Text) + u"tail").c_str(), &Guid), RETURN_SUCCESS) << Text;
    // libuuid keeps the text's byte order; the first three fields are little-endian numbers here.
    uuid_t Swapped;
    std::memcpy(Swapped, Reference, sizeof(Swapped));
    // Reverses the 4-byte field and the two 2-byte fields and leaves the last 8 bytes alone. A
    // text starting 8BE4DF61 gives the reference bytes 8B E4 DF 61, which become 61 DF E4 8B.
    std::swap(Swapped[0], Swapped[3]);
    std::swap(Swapped[1], Swapped[2]);
    std::swap(Swapped[4], Swapped[5]);
    std::swap(Swapped[6], Swapped[7]);
    EXPECT_EQ(std::memcmp(&Guid, Swapped, sizeof(Guid)), 0) << Text;
  }
  const EFI_GUID Before = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // In turn: a blank in place of a dash, one digit short, braces around the text, the last group
  // missing, and nothing at all.
  const char16_t *Bad[] = {u"8BE4DF61 93CA-11D2-AA0D-00E098032B8C", u"8BE4DF61-93CA-11D2-AA0D-00E098032B8",
                           u"{8BE4DF61-93CA-11D2-AA0D-00E098032B8C}", u"8BE4DF61-93CA-11D2-AA0D", u""};
  for (const char16_t *Text : Bad) {
    EFI_GUID Guid = Before;
    EXPECT_EQ(StrParseGuid(Text, &Guid), RETURN_UNSUPPORTED);
    // The output must stay whole: the second text fails only at its last digit, when the earlier
    // fields have already been read.
    EXPECT_EQ(std::memcmp(&Guid, &Before, sizeof(Guid)), 0);
  }
}

struct AddressCase {
  const char16_t *Text;
  RETURN_STATUS Status;
  // Compared only on success, like Same, so refused rows fill in 0 and nullptr.
  UINTN StopIndex;
  const char *Same;  // the address in inet_pton's form, when it parses
};

// Each text parses with its status, its end and (on success) the address inet_pton gives for Same.
template <typename Address>
void CheckAddresses(const std::vector<AddressCase> &Cases,
                    RETURN_STATUS(EFIAPI *Parse)(const CHAR16 *, CHAR16 **, Address *), int Family) {
  // Address and Family have to match, since inet_pton writes 4 bytes for AF_INET and 16 for
  // AF_INET6 into an object of type Address.
  for (const AddressCase &Case : Cases) {
    Address Parsed{};
    CHAR16 *Stop = nullptr;
    const std::string Name(Case.Text, Case.Text + StrLen(Case.Text));
    EXPECT_EQ(Parse(Case.Text, &Stop, &Parsed), Case.Status) << Name;
    if (Case.Status == RETURN_SUCCESS) {
      Address Expected{};
      // A failure here returns from this helper only: the remaining cases are skipped, but the
      // calling test goes on.
      ASSERT_EQ(inet_pton(Family, Case.Same, &Expected), 1) << Case.Same;
      EXPECT_EQ(std::memcmp(&Parsed, &Expected, sizeof(Address)), 0) << Name;
      EXPECT_EQ(static_cast<UINTN>(Stop - Case.Text), Case.StopIndex) << Name;
    }
  }
}

TEST(Parsers, Ipv4) {
  CheckAddresses<EFI_IPv4_ADDRESS>({{u"192.168.001.010", RETURN_SUCCESS, 15, "192.168.1.10"},
                                    {u"1.2.3", RETURN_UNSUPPORTED, 0, nullptr},
                                    {u"1.2.3.256", RETURN_UNSUPPORTED, 0, nullptr},
                                    {u"1.2.3.4/33", RETURN_UNSUPPORTED, 0, nullptr},
                                    {u"1.2.3.4/24", RETURN_SUCCESS, 10, "1.2.3.4"},
                                    {u"1.2.3.4x", RETURN_SUCCESS, 7, "1.2.3.4"},
                                    {u" 1.2.3.4", RETURN_UNSUPPORTED, 0, nullptr},
                                    {u"1.2.3.4/24/16", RETURN_SUCCESS, 13, "1.2.3.4"},
                                    {u"1..3.4", RETURN_UNSUPPORTED, 0, nullptr}},
                                   StrParseIpv4Address, AF_INET);
  EFI_IPv4_ADDRESS Address{};
  // Plain dotted quads agree with inet_pton.
  std::mt19937 Random(5);
  for (int Round = 0; Round < 500; Round++) {
    char Text[20];
    std::snprintf(Text, sizeof(Text), "%u.%u.%u.%u", unsigned(Random() % 256), unsigned(Random() % 256),
                  unsigned(Random() % 256), unsigned(Random() % 256));
    in_addr Reference{};
    ASSERT_EQ(inet_pton(AF_INET, Text, &Reference), 1);
    ASSERT_EQ(StrParseIpv4Address(Widen(Text).c_str(), nullptr, &Address), RETURN_SUCCESS) << Text;
    EXPECT_EQ(std::memcmp(Address.Addr, &Reference, 4), 0) << Text;
  }
}

TEST(Parsers, Ipv6) {
  // Without "::" all eight groups are needed, and "::" may occur once and must stand for at least
  // one group, so "1::2:3:4:5:6:7:8" is refused. After eight groups the parse ends at index 15 and
  // leaves "::1" unread. A slash must be followed by a number up to 128; a bare one is an error,
  // not a stopping point.
  CheckAddresses<EFI_IPv6_ADDRESS>({{u"::", RETURN_SUCCESS, 2, "::"},
                                    {u"::1", RETURN_SUCCESS, 3, "::1"},
                                    {u"fe80::1/64", RETURN_SUCCESS, 10, "fe80::1"},
                                    {u"1:2:3:4:5:6:7:8", RETURN_SUCCESS, 15, "1:2:3:4:5:6:7:8"},
                                    {u"1:2:3:4:5:6:7:8::1", RETURN_SUCCESS, 15, "1:2:3:4:5:6:7:8"},
                                    {u"::/64", RETURN_SUCCESS, 5, "::"},
                                    {u"1::2::3", RETURN_UNSUPPORTED, 0, nullptr},
                                    {u":1::2", RETURN_UNSUPPORTED, 0, nullptr},
                                    {u"12345::", RETURN_UNSUPPORTED, 0, nullptr},
                                    {u"1:2:3:4:5:6:7", RETURN_UNSUPPORTED, 0, nullptr},
                                    {u"1:2:3:4:5:6:7:8/", RETURN_UNSUPPORTED, 0, nullptr},
                                    {u"1::2:3:4:5:6:7:8", RETURN_UNSUPPORTED, 0, nullptr},
                                    {u"fe80::1/129", RETURN_UNSUPPORTED, 0, nullptr},
                                    {u"1/64", RETURN_UNSUPPORTED, 0, nullptr},
                                    // Accepted as the text form is specified: "0x" inside a group.
                                    {u"0x1::", RETURN_SUCCESS, 5, "1::"},
                                    {u"a:B::c:0", RETURN_SUCCESS, 8, "a:b::c:0"}},
                                   StrParseIpv6Address, AF_INET6);
  // Texts that inet_ntop writes (lower case, "::" for the longest zero run) parse to the same bytes.
  std::mt19937 Random(6);
  for (int Round = 0; Round < 1000; Round++) {
    in6_addr Reference{};
    for (int Byte = 0; Byte < 16; Byte++) {
      // About a third of the bytes are forced to zero, so that zero groups occur and "::" turns up
      // in the texts.
      Reference.s6_addr[Byte] = Random() % 3 == 0 ? 0 : static_cast<UINT8>(Random());
    }
    char Text[INET6_ADDRSTRLEN];
    ASSERT_NE(inet_ntop(AF_INET6, &Reference, Text, sizeof(Text)), nullptr);
    if (std::strchr(Text, '.') != nullptr) {
      continue;  // the embedded-IPv4 form is not part of this text form
    }
    EFI_IPv6_ADDRESS Address{};
    ASSERT_EQ(StrParseIpv6Address(Widen(Text).c_str(), nullptr, &Address), RETURN_SUCCESS) << Text;
    EXPECT_EQ(std::memcmp(Address.Addr, &Reference, 16), 0) << Text;
  }
}

}  // namespace

namespace {

// Where the parsers knowingly differ from the C library, each side's answer.
TEST(Parsers, DocumentedDifferencesFromTheCLibrary) {
  // Each side has its value and the index where it stops.
  struct NumberDifference {
    const char *Text;
    UINTN Ours;
    UINTN OursStop;
    unsigned long long Reference;
    UINTN ReferenceStop;
  };
  // strtoull negates "-1" into all ones, and for "0x" it takes just the "0" and stops at index 1.
  // The parser stops at a sign or a newline with value 0, and that still counts as success.
  const NumberDifference Numbers[] = {
      {"+5", 0, 0, 5, 2},      // no sign is taken
      {"-1", 0, 0, ~0ULL, 2},  // no sign is taken
      {"0x", 0, 2, 0, 1},      // the prefix is consumed without digits behind it
      {"\n7", 0, 0, 7, 2},     // only blanks and tabs are skipped
  };
  for (const NumberDifference &Case : Numbers) {
    const std::u16string Wide = Widen(Case.Text);
    CHAR16 *Stop = nullptr;
    UINTN Value = 1;
    // The second character picks the base, so a new hexadecimal row must start with "0x". A
    // one-character text would read its NUL here and be taken as decimal.
    const bool Hex = Case.Text[1] == 'x';
    EXPECT_EQ(Hex ? StrHexParseUintnS(Wide.c_str(), &Stop, &Value) : StrDecimalParseUintnS(Wide.c_str(), &Stop, &Value),
              RETURN_SUCCESS);
    EXPECT_EQ(Value, Case.Ours) << Case.Text;
    EXPECT_EQ(static_cast<UINTN>(Stop - Wide.c_str()), Case.OursStop) << Case.Text;
    char *End = nullptr;
    EXPECT_EQ(std::strtoull(Case.Text, &End, Hex ? 16 : 10), Case.Reference) << Case.Text;
    EXPECT_EQ(static_cast<UINTN>(End - Case.Text), Case.ReferenceStop) << Case.Text;
  }

  struct AddressDifference {
    int Family;
    const char *Text;
    RETURN_STATUS Ours;
    int Reference;  // inet_pton's answer: 1 accepted, 0 refused
  };
  const AddressDifference Addresses[] = {
      {AF_INET, "01.2.3.4", RETURN_SUCCESS, 0},            // leading zeros
      {AF_INET, "1.2.3.4/24", RETURN_SUCCESS, 0},          // a prefix length
      {AF_INET6, "0x1::", RETURN_SUCCESS, 0},              // "0x" inside a group
      {AF_INET6, "::/64", RETURN_SUCCESS, 0},              // a prefix length
      {AF_INET6, "1:2:3:4:5:6:7:8::", RETURN_SUCCESS, 0},  // the text after eight groups is left unread
  };
  for (const AddressDifference &Case : Addresses) {
    const std::u16string Wide = Widen(Case.Text);
    // Large enough for both families; an IPv4 parse uses the first 4 bytes.
    UINT8 Address[16];
    const RETURN_STATUS Status =
        Case.Family == AF_INET
            ? StrParseIpv4Address(Wide.c_str(), nullptr, reinterpret_cast<EFI_IPv4_ADDRESS *>(Address))
            : StrParseIpv6Address(Wide.c_str(), nullptr, reinterpret_cast<EFI_IPv6_ADDRESS *>(Address));
    EXPECT_EQ(Status, Case.Ours) << Case.Text;
    // Writes into the same buffer, which does no harm because only the two verdicts are compared.
    EXPECT_EQ(inet_pton(Case.Family, Case.Text, Address), Case.Reference) << Case.Text;
  }
  // An embedded IPv4 tail is not part of the text form: the parse stops at the first '.'.
  EFI_IPv6_ADDRESS Mapped{};
  CHAR16 *Stop = nullptr;
  const CHAR16 *Text = u"::ffff:1.2.3.4";
  EXPECT_EQ(StrParseIpv6Address(Text, &Stop, &Mapped), RETURN_SUCCESS);
  // "::" takes indexes 0 and 1, "ffff" 2 to 5, the colon 6 and "1" 7, so the first '.' is at 8.
  // The "1" is read as the eighth group, which puts 1 in the last byte.
  EXPECT_EQ(Stop, Text + 8);
  EXPECT_EQ(Mapped.Addr[15], 1);

  // A GUID may be followed by anything; libuuid wants the 36 characters alone.
  const char *Followed = "8be4df61-93ca-11d2-aa0d-00e098032b8c}";
  uuid_t Reference;
  // The closing brace makes the text 37 characters long, enough for uuid_parse to refuse it.
  EXPECT_EQ(uuid_parse(Followed, Reference), -1);
  EFI_GUID Guid;
  EXPECT_EQ(StrParseGuid(Widen(Followed).c_str(), &Guid), RETURN_SUCCESS);
}

}  // namespace
