/*
 * Checks the info record of a file handle: what it reports, and which edits are taken when it is
 * handed back. The usual path is to open a handle, read its record, copy out the header, change
 * some fields and set it again together with a name. Since the name travels with every such call,
 * an edit that is not a rename must repeat the stored name. Results are looked for in a newly read
 * record, in the host folder behind the volume, or in both.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <tuple>

#include "VolumeFixture.h"

namespace hostfw::storage {
namespace {

using FileInfo = VolumeFixture;

// Fields not passed, such as Minute and Second, stay zero. The zone is in minutes with UTC = local
// + zone, so -60 means one hour ahead of UTC.
EFI_TIME Stamp(UINT16 year, UINT8 month, UINT8 day, UINT8 hour, INT16 zone) {
  EFI_TIME time{};
  time.Year = year;
  time.Month = month;
  time.Day = day;
  time.Hour = hour;
  time.TimeZone = zone;
  return time;
}

TEST_F(FileInfo, RootHasAnEmptyNameAndIsADirectory) {
  std::vector<uint8_t> record = info(root.get());
  EXPECT_EQ(recordName(record), u"");
  EXPECT_EQ(header(record).Attribute & EFI_FILE_DIRECTORY, EFI_FILE_DIRECTORY);
  // Size covers the header and the name with its terminator; for the empty name that is 80 + 2 =
  // 82 bytes.
  EXPECT_EQ(header(record).Size, record.size());
}

TEST_F(FileInfo, FileRecordHoldsSizesAndArchiveBit) {
  File file = mustOpen(u"README.txt");
  std::vector<uint8_t> record = info(file.get());
  // Lookup ignores case, but the record gives the spelling stored on the host, not the one used to
  // open.
  EXPECT_EQ(recordName(record), u"Readme.TXT");
  EXPECT_EQ(header(record).FileSize, 5u);
  // Space taken, not length: the 5 bytes of content occupy one unit of 4096.
  EXPECT_EQ(header(record).PhysicalSize, 4096u);
  EXPECT_EQ(header(record).Attribute, EFI_FILE_ARCHIVE);
  EXPECT_EQ(header(record).ModificationTime.TimeZone, 0);
}

TEST_F(FileInfo, AttributesAreKeptAcrossHandles) {
  File file = mustOpen(u"Readme.txt", kReadWrite);
  EFI_FILE_INFO fields = header(info(file.get()));
  fields.Attribute = EFI_FILE_HIDDEN | EFI_FILE_SYSTEM;
  // The stored spelling is passed on purpose, as a name differing only in case would count as a
  // rename. The attributes are replaced as a whole, so the archive bit goes.
  EXPECT_EQ(setInfo(file.get(), fields, u"Readme.TXT"), EFI_SUCCESS);
  file.reset();
  File again = mustOpen(u"readme.txt");
  EXPECT_EQ(header(info(again.get())).Attribute, EFI_FILE_HIDDEN | EFI_FILE_SYSTEM);
}

TEST_F(FileInfo, TimesTakeTheirZone) {
  File file = mustOpen(u"Readme.txt", kReadWrite);
  EFI_FILE_INFO fields = header(info(file.get()));
  fields.ModificationTime = Stamp(2024, 2, 29, 12, -60);  // local = UTC - zone: 11:00 UTC
  fields.CreateTime = Stamp(2001, 1, 2, 3, EFI_UNSPECIFIED_TIMEZONE);
  fields.LastAccessTime = EFI_TIME{};  // zero: unchanged
  EXPECT_EQ(setInfo(file.get(), fields, u"Readme.TXT"), EFI_SUCCESS);
  EFI_FILE_INFO now = header(info(file.get()));
  EXPECT_EQ(now.ModificationTime.Hour, 11);
  EXPECT_EQ(now.ModificationTime.Day, 29);
  EXPECT_EQ(now.CreateTime.Year, 2001);
  EXPECT_EQ(now.CreateTime.Hour, 3);
  struct stat host_stat {};
  ASSERT_EQ(stat((host / "Readme.TXT").c_str(), &host_stat), 0);
  // Read straight from the host, so a conversion error that cancels out between setting and
  // reporting would still show here.
  EXPECT_EQ(host_stat.st_mtim.tv_sec, 1709204400);  // 2024-02-29T11:00:00Z
}

// The host's zone for one test: what a folder volume shows is the host's local time.
class HostZone {
 public:
  // The old value is copied before setenv, which may invalidate the pointer getenv returned. tzset
  // makes the C library take up the new zone. Both act on the whole process, hence the restoring
  // destructor.
  explicit HostZone(const char *zone) {
    const char *old = std::getenv("TZ");
    saved_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~HostZone() {
    saved_ ? setenv("TZ", saved_->c_str(), 1) : unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set at all, which differs from TZ set to an empty string: the first is
  // restored by unsetenv.
  std::optional<std::string> saved_;
};

struct ZoneCase {
  const char *zone;
  EFI_TIME given;
  time_t instant;  // what the host file holds
  EFI_TIME shown;  // what the volume reports back: the host's local time and its zone
};

class LocalTimes : public VolumeFixture, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(LocalTimes, StampsAreShownInTheHostsZone) {
  const ZoneCase &c = GetParam();
  // Declared before the file, so the zone is still in force when the handle closes and is restored
  // last.
  HostZone zone(c.zone);
  File file = mustOpen(u"Readme.txt", kReadWrite);
  EFI_FILE_INFO fields = header(info(file.get()));
  fields.ModificationTime = c.given;
  // Zero times mean "leave as is", so the modification time is the one stamp this call changes.
  fields.CreateTime = EFI_TIME{};
  fields.LastAccessTime = EFI_TIME{};
  ASSERT_EQ(setInfo(file.get(), fields, u"Readme.TXT"), EFI_SUCCESS);
  struct stat host_stat {};
  ASSERT_EQ(stat((host / "Readme.TXT").c_str(), &host_stat), 0);
  EXPECT_EQ(host_stat.st_mtim.tv_sec, c.instant);
  const EFI_TIME shown = header(info(file.get())).ModificationTime;
  // Compares down to the minute, plus the zone; seconds, nanoseconds and the daylight field are
  // left out.
  EXPECT_EQ(std::tie(shown.Year, shown.Month, shown.Day, shown.Hour, shown.Minute, shown.TimeZone),
            std::tie(c.shown.Year, c.shown.Month, c.shown.Day, c.shown.Hour, c.shown.Minute, c.shown.TimeZone));
}

EFI_TIME At(UINT16 year, UINT8 month, UINT8 day, UINT8 hour, UINT8 minute, INT16 zone) {
  EFI_TIME time = Stamp(year, month, day, hour, zone);
  time.Minute = minute;
  return time;
}

// Each row converts twice: given to instant by UTC = local + zone, then instant to the host's
// local time. Kathmandu is 5:45 ahead of UTC, so midnight UTC is shown as 05:45 with zone -345.
// St. John's is 3:30 behind, so the same instant falls on the evening before, 20:30 on 29
// February, with zone +210.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTimes,
    ::testing::Values(
        // A stamp in the host's own zone comes back unchanged, not moved to UTC.
        ZoneCase{"Europe/Berlin", At(2024, 1, 1, 0, 10, -60), 1704064200, At(2024, 1, 1, 0, 10, -60)},
        // Summer time is part of the offset.
        ZoneCase{"Europe/Berlin", At(2024, 7, 1, 12, 0, 0), 1719835200, At(2024, 7, 1, 14, 0, -120)},
        // No zone: the host's local time.
        ZoneCase{"Europe/Berlin", At(2024, 7, 1, 12, 0, EFI_UNSPECIFIED_TIMEZONE), 1719828000,
                 At(2024, 7, 1, 12, 0, -120)},
        ZoneCase{"Asia/Kathmandu", At(2024, 3, 1, 0, 0, 0), 1709251200, At(2024, 3, 1, 5, 45, -345)},
        ZoneCase{"America/St_Johns", At(2024, 3, 1, 0, 0, 0), 1709251200, At(2024, 2, 29, 20, 30, 210)},
        ZoneCase{"UTC", At(2024, 3, 1, 0, 0, EFI_UNSPECIFIED_TIMEZONE), 1709251200, At(2024, 3, 1, 0, 0, 0)}));

struct SetInfoCase {
  const char *name;
  std::u16string path;  // opened for read and write unless readOnly
  bool readOnly;
  std::u16string newName;  // empty: keep the name
  UINT64 attribute;        // added to the file's attributes
  EFI_STATUS status;
  std::filesystem::path hostResult;  // what the host directory then holds
};
// GoogleTest finds this by argument lookup and prints the case's name in failures instead of its
// raw bytes.
void PrintTo(const SetInfoCase &c, std::ostream *os) {
  *os << c.name;
}

class SetInfoRules : public VolumeFixture, public testing::WithParamInterface<SetInfoCase> {};

// One SetInfo call carries both the attribute bits and the name. For a refused case hostResult is
// a name that was there before, which shows that the refusal left it in place.
TEST_P(SetInfoRules, RenameMoveAndRefusals) {
  const SetInfoCase &c = GetParam();
  File file = mustOpen(c.path, c.readOnly ? kRead : kReadWrite);
  std::vector<uint8_t> record = info(file.get());
  EFI_FILE_INFO fields = header(record);
  fields.Attribute |= c.attribute;
  EXPECT_EQ(setInfo(file.get(), fields, c.newName.empty() ? recordName(record) : c.newName), c.status);
  EXPECT_TRUE(std::filesystem::exists(host / c.hostResult)) << c.hostResult;
}

// A new name is a path relative to the directory holding the file, so "..\Guide.md" on
// Docs\Guide.md lands in the root. Names are compared without case: "docs" collides with the
// directory Docs, while README.TXT for Readme.TXT is the same file and may be respelled. A handle
// opened for reading may change attributes but not the name.
INSTANTIATE_TEST_SUITE_P(
    Table, SetInfoRules,
    testing::Values(
        SetInfoCase{"ReadOnlyHandleRefused", u"Readme.txt", true, u"Other.txt", 0, EFI_ACCESS_DENIED, "Readme.TXT"},
        SetInfoCase{"ReadOnlyHandleChangesAttributes", u"Readme.txt", true, u"", EFI_FILE_HIDDEN, EFI_SUCCESS,
                    "Readme.TXT"},
        SetInfoCase{"Rename", u"Readme.txt", false, u"Notes.txt", 0, EFI_SUCCESS, "Notes.txt"},
        SetInfoCase{"ChangeOfCase", u"Readme.txt", false, u"README.TXT", 0, EFI_SUCCESS, "README.TXT"},
        SetInfoCase{"MoveByRelativePath", u"Readme.txt", false, u"Docs\\Moved.txt", 0, EFI_SUCCESS, "Docs/Moved.txt"},
        SetInfoCase{"MoveByAbsolutePath", u"Docs\\Guide.md", false, u"\\Empty\\g.md", 0, EFI_SUCCESS, "Empty/g.md"},
        SetInfoCase{"MoveUpByDotDot", u"Docs\\Guide.md", false, u"..\\Guide.md", 0, EFI_SUCCESS, "Guide.md"},
        SetInfoCase{"OntoAnotherNameRefused", u"Readme.txt", false, u"docs", 0, EFI_ACCESS_DENIED, "Readme.TXT"},
        SetInfoCase{"DirectoryIntoItselfRefused", u"Docs", false, u"Docs\\Inner", 0, EFI_ACCESS_DENIED, "Docs"},
        SetInfoCase{"AboveTheRootRefused", u"Readme.txt", false, u"..\\..\\Out.txt", 0, EFI_NOT_FOUND, "Readme.TXT"},
        SetInfoCase{"BadNameRefused", u"Readme.txt", false, u"a*b", 0, EFI_INVALID_PARAMETER, "Readme.TXT"},
        SetInfoCase{"FileCannotBecomeDirectory", u"Readme.txt", false, u"", EFI_FILE_DIRECTORY, EFI_ACCESS_DENIED,
                    "Readme.TXT"},
        SetInfoCase{"UnknownAttributeRefused", u"Readme.txt", false, u"", 0x40, EFI_INVALID_PARAMETER, "Readme.TXT"},
        SetInfoCase{"RootCannotBeRenamed", u"", false, u"Root", 0, EFI_ACCESS_DENIED, "Docs"}),
    [](const testing::TestParamInfo<SetInfoCase> &info) { return std::string(info.param.name); });

// The creating handle is writable, so the refusals come from the file's read-only attribute. Size
// and name are tried separately, because either alone must be refused.
TEST_F(FileInfo, ReadOnlyFileTakesOnlyAnAttributeChange) {
  File file = mustOpen(u"locked.txt", kCreate, EFI_FILE_READ_ONLY);
  EFI_FILE_INFO fields = header(info(file.get()));
  EFI_FILE_INFO grown = fields;
  grown.FileSize = 10;
  EXPECT_EQ(setInfo(file.get(), grown, u"locked.txt"), EFI_ACCESS_DENIED);
  EXPECT_EQ(setInfo(file.get(), fields, u"unlocked.txt"), EFI_ACCESS_DENIED);
  // Clearing the bit is a call of its own, with size and name unchanged; only after it succeeds
  // does the same handle accept the new size.
  fields.Attribute &= ~EFI_FILE_READ_ONLY;
  EXPECT_EQ(setInfo(file.get(), fields, u"locked.txt"), EFI_SUCCESS);
  fields.FileSize = 10;
  EXPECT_EQ(setInfo(file.get(), fields, u"locked.txt"), EFI_SUCCESS);
  EXPECT_EQ(std::filesystem::file_size(host / "locked.txt"), 10u);
}

TEST_F(FileInfo, MalformedRecordsAreRefused) {
  File file = mustOpen(u"Readme.txt", kReadWrite);
  std::vector<uint8_t> record = info(file.get());
  std::vector<uint8_t> unterminated = record;
  // The last two bytes are the UTF-16 terminator; a nonzero byte there leaves the name without an
  // end inside the buffer.
  unterminated[unterminated.size() - 2] = 'x';  // the name's terminator overwritten
  EXPECT_EQ(file->SetInfo(file.get(), &gEfiFileInfoGuid, unterminated.size(), unterminated.data()),
            EFI_BAD_BUFFER_SIZE);
  // The given length stops where the name begins, so not even an empty name's terminator is
  // included.
  EXPECT_EQ(file->SetInfo(file.get(), &gEfiFileInfoGuid, SIZE_OF_EFI_FILE_INFO, record.data()), EFI_BAD_BUFFER_SIZE);
  EFI_FILE_INFO fields = header(record);
  fields.Size = record.size() + 100;  // claims more than was given
  std::memcpy(record.data(), &fields, SIZE_OF_EFI_FILE_INFO);
  EXPECT_EQ(file->SetInfo(file.get(), &gEfiFileInfoGuid, record.size(), record.data()), EFI_BAD_BUFFER_SIZE);
  // Taken afresh because the header in record now has a wrong Size; the refusal must come from the
  // date alone.
  fields = header(info(file.get()));
  fields.ModificationTime = Stamp(2023, 2, 29, 0, 0);  // no such day
  EXPECT_EQ(setInfo(file.get(), fields, u"Readme.TXT"), EFI_INVALID_PARAMETER);
  EFI_GUID unknown{};
  // The record still carries its oversized Size, yet the answer is EFI_UNSUPPORTED: the
  // information type is judged before the contents.
  EXPECT_EQ(file->SetInfo(file.get(), &unknown, record.size(), record.data()), EFI_UNSUPPORTED);
}

}  // namespace
}  // namespace hostfw::storage
