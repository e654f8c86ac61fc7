/*
 * Exercises the file protocol of a folder volume: opening and creating by path, listing
 * directories, deleting, and reading and writing at a position. A table drives the path and mode
 * rules, while the other tests walk one or more handles through a sequence in which each step
 * relies on the position or size left by the step before. Outcomes are checked by status code and,
 * where a name or length matters, against the host folder itself.
 */
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "VolumeFixture.h"

namespace hostfw::storage {
namespace {

struct OpenCase {
  const char *name;
  std::u16string path;
  UINT64 mode;
  UINT64 attributes;
  EFI_STATUS status;
};
// Lets GoogleTest show the case's name in a failure rather than the bytes of the struct.
void PrintTo(const OpenCase &c, std::ostream *os) {
  *os << c.name;
}

class OpenRules : public VolumeFixture, public testing::WithParamInterface<OpenCase> {};

TEST_P(OpenRules, AnswerAsFatDoes) {
  const OpenCase &c = GetParam();
  // Created anew for each case and kept open during it, so the cases on locked.txt meet a
  // read-only file that already has a handle.
  File locked = mustOpen(u"Locked.txt", kCreate, EFI_FILE_READ_ONLY);
  File file;
  EXPECT_EQ(open(c.path, c.mode, file, c.attributes), c.status);
}

// Paths are resolved step by step and may not climb above the root, even if they descend again
// later. A symbolic link is reported as not found when read, but creating over it gives
// EFI_ACCESS_DENIED, since the name is taken on the host. A slash does not separate, so
// "Docs/Guide.md" is looked up as one name. Write needs read, and create needs both.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenRules,
    testing::Values(OpenCase{"NamesIgnoreCase", u"readme.txt", kRead, 0, EFI_SUCCESS},
                    OpenCase{"AbsolutePathIgnoresCase", u"\\DOCS\\guide.MD", kRead, 0, EFI_SUCCESS},
                    OpenCase{"DotAndDotDot", u".\\Docs\\..\\Readme.txt", kRead, 0, EFI_SUCCESS},
                    OpenCase{"DoubleSeparatorsAreOne", u"Docs\\\\Guide.md", kRead, 0, EFI_SUCCESS},
                    OpenCase{"EmptyNameReopens", u"", kRead, 0, EFI_SUCCESS},
                    OpenCase{"ParentOfRootRefused", u"..\\Readme.txt", kRead, 0, EFI_NOT_FOUND},
                    OpenCase{"ParentOfRootAfterDescentRefused", u"\\Docs\\..\\..\\disk\\Readme.txt", kRead, 0,
                             EFI_NOT_FOUND},
                    OpenCase{"SymbolicLinkToFileInvisible", u"link", kRead, 0, EFI_NOT_FOUND},
                    OpenCase{"SymbolicLinkToDirectoryInvisible", u"escape\\secret", kRead, 0, EFI_NOT_FOUND},
                    OpenCase{"CreateOverSymbolicLinkRefused", u"link", kCreate, 0, EFI_ACCESS_DENIED},
                    OpenCase{"HostSeparatorIsNoSeparator", u"Docs/Guide.md", kRead, 0, EFI_NOT_FOUND},
                    OpenCase{"Missing", u"missing.txt", kRead, 0, EFI_NOT_FOUND},
                    OpenCase{"FileIsNoDirectory", u"Readme.txt\\x", kRead, 0, EFI_NOT_FOUND},
                    OpenCase{"CreateNeedsExistingDirectory", u"nodir\\new.txt", kCreate, 0, EFI_NOT_FOUND},
                    OpenCase{"CreateRefusesBadName", u"new:name", kCreate, 0, EFI_INVALID_PARAMETER},
                    OpenCase{"WriteWithoutReadRefused", u"Readme.txt", EFI_FILE_MODE_WRITE, 0, EFI_INVALID_PARAMETER},
                    OpenCase{"CreateWithoutWriteRefused", u"x", EFI_FILE_MODE_READ | EFI_FILE_MODE_CREATE, 0,
                             EFI_INVALID_PARAMETER},
                    OpenCase{"UnknownAttributeRefused", u"x", kCreate, 0x40, EFI_INVALID_PARAMETER},
                    OpenCase{"ReadOnlyFileForWriteRefused", u"locked.txt", kReadWrite, 0, EFI_ACCESS_DENIED},
                    OpenCase{"ReadOnlyFileForRead", u"LOCKED.TXT", kRead, 0, EFI_SUCCESS}),
    [](const testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.name); });

using FileProtocol = VolumeFixture;

TEST_F(FileProtocol, CreatedNamesKeepTheirCase) {
  File file = mustOpen(u"MixedCase.Txt", kCreate);
  File directory = mustOpen(u"Docs\\New Folder", kCreate, EFI_FILE_DIRECTORY);
  EXPECT_TRUE(std::filesystem::is_regular_file(host / "MixedCase.Txt"));
  EXPECT_TRUE(std::filesystem::is_directory(host / "Docs" / "New Folder"));
  File again = mustOpen(u"MIXEDCASE.TXT", kCreate);  // an existing file is opened, not made anew
  // The record shows the first spelling, which proves that the second open found the existing file
  // despite its create mode.
  EXPECT_EQ(recordName(info(again.get())), u"MixedCase.Txt");
}

TEST_F(FileProtocol, DirectoryReadsGiveRecordsThenZero) {
  // The host folder also holds the symbolic links "link" and "escape"; they are left out. The root
  // lists no "." or "..", unlike the subdirectory below.
  EXPECT_EQ(list(root.get()), (std::vector<std::u16string>{u"Docs", u"Empty", u"Readme.TXT"}));
  File docs = mustOpen(u"docs");
  EXPECT_EQ(list(docs.get()), (std::vector<std::u16string>{u".", u"..", u"Guide.md"}));

  // The listing above ran to its end, so the directory must be rewound before it gives entries
  // again.
  EXPECT_EQ(docs->SetPosition(docs.get(), 0), EFI_SUCCESS);
  UINTN size = SIZE_OF_EFI_FILE_INFO;  // room for the header, not for the name
  std::vector<uint8_t> record(512);
  EXPECT_EQ(docs->Read(docs.get(), &size, record.data()), EFI_BUFFER_TOO_SMALL);
  // On a short buffer the needed size is returned: header plus "." and its terminator, 80 + 4 = 84
  // bytes. The next read passes exactly that.
  EXPECT_EQ(size, SIZE_OF_EFI_FILE_INFO + 2 * sizeof(char16_t));
  EXPECT_EQ(docs->Read(docs.get(), &size, record.data()), EFI_SUCCESS);  // the same entry, now it fits
  EXPECT_EQ(recordName(record), u".");
  EXPECT_EQ(header(record).Attribute & EFI_FILE_DIRECTORY, EFI_FILE_DIRECTORY);
  // Zero, meaning rewind, is accepted for a directory; 1 is not, and there is no position to
  // query.
  EXPECT_EQ(docs->SetPosition(docs.get(), 1), EFI_UNSUPPORTED);
  UINT64 position = 0;
  EXPECT_EQ(docs->GetPosition(docs.get(), &position), EFI_UNSUPPORTED);
}

// Delete closes the handle whatever the outcome, and reports a refusal as a warning. The order of
// cases matters: Docs is tried while Guide.md is still in it.
TEST_F(FileProtocol, DeleteRefusalsAreWarningsThatClose) {
  struct DeleteCase {
    std::u16string path;
    UINT64 mode;
    EFI_STATUS status;
    bool remains;
  };
  const DeleteCase cases[] = {
      {u"Docs", kReadWrite, EFI_WARN_DELETE_FAILURE, true},   // not empty
      {u"Readme.txt", kRead, EFI_WARN_DELETE_FAILURE, true},  // opened for reading only
      {u"", kReadWrite, EFI_WARN_DELETE_FAILURE, true},       // the root
      {u"Empty", kReadWrite, EFI_SUCCESS, false},
      {u"docs\\guide.md", kReadWrite, EFI_SUCCESS, false},
  };
  for (const DeleteCase &c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    File file = mustOpen(c.path, c.mode);
    size_t before = fileSystem->openHandles();
    // release() gives up ownership, otherwise the smart pointer would close the handle a second
    // time. The member is looked up before the argument is evaluated, as C++17 guarantees, so file
    // is not yet null.
    EXPECT_EQ(file->Delete(file.release()), c.status);
    EXPECT_EQ(fileSystem->openHandles(), before - 1);
    File again;
    EXPECT_EQ(open(c.path, kRead, again), c.remains ? EFI_SUCCESS : EFI_NOT_FOUND);
  }
}

TEST_F(FileProtocol, ReadWriteAndPositions) {
  File file = mustOpen(u"readme.txt", kReadWrite);
  // The highest 64-bit value is the protocol's request for the end of the file, here 5, not a
  // literal offset.
  EXPECT_EQ(file->SetPosition(file.get(), ~UINT64(0)), EFI_SUCCESS);
  UINT64 position = 0;
  EXPECT_EQ(file->GetPosition(file.get(), &position), EFI_SUCCESS);
  EXPECT_EQ(position, 5u);
  EXPECT_EQ(write(file.get(), " world"), EFI_SUCCESS);
  EXPECT_EQ(file->SetPosition(file.get(), 0), EFI_SUCCESS);
  EXPECT_EQ(readAll(file.get()), "hello world");
  EXPECT_EQ(readAll(file.get()), "");  // at the end: nothing more
  // The file is now 11 bytes long. Seeking to 20 succeeds; reading there fails, and writing one
  // byte there gives 20 + 1 = 21 bytes.
  EXPECT_EQ(file->SetPosition(file.get(), 20), EFI_SUCCESS);
  UINTN size = 4;
  char buffer[4];
  EXPECT_EQ(file->Read(file.get(), &size, buffer), EFI_DEVICE_ERROR);  // past the end
  EXPECT_EQ(write(file.get(), "!"), EFI_SUCCESS);                      // a write there extends with zeros
  EXPECT_EQ(std::filesystem::file_size(host / "Readme.TXT"), 21u);
  EXPECT_EQ(file->Flush(file.get()), EFI_SUCCESS);
}

// Three different refusals for a write: the handle was opened for reading, the file itself is
// read-only, or the handle is a directory.
TEST_F(FileProtocol, WriteRefusals) {
  File reader = mustOpen(u"Readme.txt", kRead);
  EXPECT_EQ(write(reader.get(), "x"), EFI_ACCESS_DENIED);
  EXPECT_EQ(reader->Flush(reader.get()), EFI_ACCESS_DENIED);
  File locked = mustOpen(u"locked.txt", kCreate, EFI_FILE_READ_ONLY);
  // The handle was created with write mode, so the file's attribute is what stops this write.
  EXPECT_EQ(write(locked.get(), "x"), EFI_WRITE_PROTECTED);
  EXPECT_EQ(write(root.get(), "x"), EFI_UNSUPPORTED);
  EFI_FILE_IO_TOKEN token{};
  EXPECT_EQ(root->Revision, EFI_FILE_PROTOCOL_REVISION);  // no boot services here: no token calls
  EXPECT_EQ(root->ReadEx(root.get(), &token), EFI_UNSUPPORTED);
  File docs = mustOpen(u"Docs");
  File guide;
  EXPECT_EQ(open(u"Guide.md", kRead, guide, 0, docs.get()), EFI_SUCCESS);  // relative to a directory
  File nested;
  EXPECT_EQ(open(u"x", kRead, nested, 0, guide.get()), EFI_NOT_FOUND);  // a file has nothing below it
  // A leading backslash starts from the root, so the file handle serves merely as a way into the
  // volume.
  EXPECT_EQ(open(u"\\Readme.txt", kRead, nested, 0, guide.get()), EFI_SUCCESS);
}

}  // namespace
}  // namespace hostfw::storage
