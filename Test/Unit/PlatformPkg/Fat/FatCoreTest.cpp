// The freestanding FAT rules on their own: what hostfw's volumes and the complement's driver share.
#include <Fat/FatShortName.h>
#include <Fat/FatTime.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The zone is in minutes and is what must be added to local time to get UTC, so places east of it
// are negative. Fields not given stay zero.
EFI_TIME Stamp(UINT16 year, UINT8 month, UINT8 day, UINT8 hour, UINT8 minute, UINT8 second, INT16 zone) {
  EFI_TIME time{};
  time.Year = year;
  time.Month = month;
  time.Day = day;
  time.Hour = hour;
  time.Minute = minute;
  time.Second = second;
  time.TimeZone = zone;
  return time;
}

std::string Text(const EFI_TIME &time) {
  char text[32];
  snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", time.Year, time.Month, time.Day, time.Hour, time.Minute,
           time.Second);
  return text;
}

// Short names have no terminator, so the length is given.
std::string Short(const UINT8 *name) {
  return std::string(reinterpret_cast<const char *>(name), FatCore::kShortNameSize);
}

// Each stamp goes to FAT's form and back. The zone is added before the range is checked:
// 1979-12-31 23:00 with zone 120 becomes 01:00 on the first day of 1980 and is kept, while with
// zone 0 it is raised to that day's midnight. An unspecified zone counts as UTC.
TEST(FatTime, StampsAreStoredInUtc) {
  struct Case {
    EFI_TIME local;
    const char *utc;
  } cases[] = {
      {Stamp(2026, 6, 15, 1, 30, 20, EFI_UNSPECIFIED_TIMEZONE), "2026-06-15 01:30:20"},
      {Stamp(2026, 6, 15, 1, 30, 20, 0), "2026-06-15 01:30:20"},
      {Stamp(2026, 6, 15, 1, 30, 20, 120), "2026-06-15 03:30:20"},  // two hours west of UTC
      {Stamp(2026, 12, 31, 23, 30, 0, 60), "2027-01-01 00:30:00"},  // into the next year
      {Stamp(2024, 3, 1, 0, 10, 0, -60), "2024-02-29 23:10:00"},    // back onto a leap day
      {Stamp(2100, 3, 1, 0, 0, 0, -1440), "2100-02-28 00:00:00"},   // 2100 is no leap year
      {Stamp(1979, 12, 31, 23, 0, 0, 0), "1980-01-01 00:00:00"},    // before FAT's first day
      {Stamp(1979, 12, 31, 23, 0, 0, 120), "1980-01-01 01:00:00"},  // but in it once moved to UTC
      {Stamp(2108, 1, 1, 0, 0, 0, 0), "2107-12-31 23:59:59"},       // after its last
  };
  for (const Case &c : cases) {
    // Years outside FAT's range are still valid times; it is the conversion that brings them into
    // range.
    ASSERT_TRUE(FatCore::ValidTime(c.local));
    UINT32 date = 0, time = 0, tenths = 0;
    FatCore::ToFatTime(c.local, date, time, tenths);
    EXPECT_EQ(Text(FatCore::FromFatTime(date, time, tenths)), c.utc) << Text(c.local) << " zone " << c.local.TimeZone;
  }
}

TEST(FatTime, OddSecondsKeepTheirTenthsAndDamagedDatesReadAsTheEpoch) {
  EFI_TIME odd = Stamp(2026, 6, 15, 10, 11, 13, 0);
  odd.Nanosecond = 450000000;
  UINT32 date = 0, time = 0, tenths = 0;
  FatCore::ToFatTime(odd, date, time, tenths);
  // FAT time counts in steps of two seconds, so 13 is stored as 12. The second left over and the
  // 0.45 go into the tenths field in units of 10 ms: 100 + 45 = 145.
  EXPECT_EQ(tenths, 145u);
  EXPECT_EQ(Text(FatCore::FromFatTime(date, time, tenths)), "2026-06-15 10:11:13");
  // Month 0, month 13, February 30th, hour 24: none is a date.
  for (UINT32 bad : {(46u << 9) | (0u << 5) | 1u, (46u << 9) | (13u << 5) | 1u, (46u << 9) | (2u << 5) | 30u}) {
    // A date word is the years since 1980 shifted by 9, the month shifted by 5, and the day; 46
    // stands for 2026.
    EXPECT_EQ(Text(FatCore::FromFatTime(bad, 0, 0)), "1980-01-01 00:00:00") << bad;
  }
  // The date is good here, but an impossible hour turns the whole stamp into the epoch, not just
  // its time.
  EXPECT_EQ(Text(FatCore::FromFatTime((46u << 9) | (6u << 5) | 15u, 24u << 11, 0)), "1980-01-01 00:00:00");
}

TEST(FatShortName, ExactNamesAndAliases) {
  struct Exact {
    const char16_t *name;
    const char *shortName;  // nullptr: needs a long name
  } exact[] = {
      {u"README.TXT", "README  TXT"}, {u"A", "A          "},       {u"readme.txt", nullptr}, {u"A.B.C", nullptr},
      {u"ABCDEFGHI", nullptr},        {u"ABC.", nullptr},          {u".PROFILE", nullptr},   {u"A B", nullptr},
      {u"ABC.TEXT", nullptr},         {u"$&~1.{}", "$&~1    {} "},
  };
  // A name fits if it can be stored without loss: lower case, spaces, a second dot, a trailing or
  // leading dot and parts over 8 and 3 characters each rule it out.
  for (const Exact &c : exact) {
    UINT8 shortName[FatCore::kShortNameSize];
    std::u16string name(c.name);
    bool fits = FatCore::ExactShortName(name.data(), name.size(), shortName);
    EXPECT_EQ(fits, c.shortName != nullptr) << std::string(name.begin(), name.end());
    if (fits && c.shortName != nullptr) {
      EXPECT_EQ(Short(shortName), c.shortName);
    }
  }
  // For "a+b.tar.gz" with tail 2, the last dot splits off "gz", the other dot is dropped and the
  // plus becomes an underscore. That gives A_BTAR, and with ~2 the base is exactly 8 long. A
  // longer tail cuts the base further: 123456 leaves one letter.
  struct Alias {
    const char16_t *name;
    UINT32 tail;
    const char *shortName;
  } aliases[] = {
      {u"Long File Name.txt", 1, "LONGFI~1TXT"}, {u".bashrc", 1, "BASHRC~1   "},
      {u"a+b.tar.gz", 2, "A_BTAR~2GZ "},         {u"...", 1, "_~1        "},
      {u"x.html", 123456, "X~123456HTM"},        {u"\u00e9t\u00e9.doc", 10, "_T_~10  DOC"},
  };
  for (const Alias &c : aliases) {
    UINT8 shortName[FatCore::kShortNameSize];
    std::u16string name(c.name);
    FatCore::AliasShortName(name.data(), name.size(), c.tail, shortName);
    EXPECT_EQ(Short(shortName), c.shortName);
  }
}

// The two flags lower the base and the extension separately, and a blank extension gives no dot.
// The literal with 0x05 is split because B and C would otherwise be read as hex digits of the
// escape.
TEST(FatShortName, EntryNamesFollowTheirCaseFlags) {
  struct Case {
    const char *raw;
    UINT8 flags;
    const char16_t *name;
  } cases[] = {
      {"README  TXT", 0, u"README.TXT"},
      {"README  TXT", FatCore::kLowerBase, u"readme.TXT"},
      {"README  TXT", FatCore::kLowerExtension, u"README.txt"},
      {"MAKEFILE   ", FatCore::kLowerBase | FatCore::kLowerExtension, u"makefile"},
      {"\x05"
       "BC     A1 ",
       0, u"\u00e5BC.A1"},  // a leading 0xE5 is stored as 0x05
  };
  for (const Case &c : cases) {
    FatCore::RawEntry entry{};
    memcpy(entry.bytes, c.raw, FatCore::kShortNameSize);
    entry[FatCore::kNtReserved] = c.flags;
    CHAR16 name[FatCore::kShortNameLongest];
    // ShortEntryName fills the buffer and returns the length, and as an argument it runs before
    // the string copies from that buffer.
    EXPECT_EQ(std::u16string(name, FatCore::ShortEntryName(entry, name)), c.name) << c.raw;
  }
}

}  // namespace
