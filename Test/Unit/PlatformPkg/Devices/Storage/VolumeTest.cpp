/*
 * Checks the volume as a whole: its label, capacity, free space and read-only switch, and the
 * error for a directory that does not exist. The class adds helpers to the fixture that fetch the
 * file system's information record through the root handle and split it into fixed fields and
 * label. Tests change the limits on the volume object directly and look for the effect in the next
 * record or file call. Space is counted in blocks of 4096 bytes.
 */
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Guid/FileSystemInfo.h"
#include "VolumeFixture.h"

namespace hostfw::storage {
namespace {

class Volume : public VolumeFixture {
 protected:
  // Asks for the size first, then for the record. Nothing is kept between calls, so each record
  // shows the limits as they are now.
  std::vector<uint8_t> systemInfo() {
    UINTN size = 0;
    EXPECT_EQ(root->GetInfo(root.get(), &gEfiFileSystemInfoGuid, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    std::vector<uint8_t> record(size);
    EXPECT_EQ(root->GetInfo(root.get(), &gEfiFileSystemInfoGuid, &size, record.data()), EFI_SUCCESS);
    return record;
  }
  static EFI_FILE_SYSTEM_INFO fields(const std::vector<uint8_t> &record) {
    EFI_FILE_SYSTEM_INFO info{};
    std::memcpy(&info, record.data(), SIZE_OF_EFI_FILE_SYSTEM_INFO);
    return info;
  }
  // The text starts behind the fixed fields in a full record, and at offset 0 in a record that is
  // the label alone.
  static std::u16string label(const std::vector<uint8_t> &record, size_t offset) {
    std::u16string text((record.size() - offset) / 2, u'\0');
    std::memcpy(text.data(), record.data() + offset, text.size() * 2);
    return text.substr(0, text.find(u'\0'));
  }
  EFI_STATUS setLabel(const std::u16string &text) {
    std::vector<uint8_t> record((text.size() + 1) * 2, 0);
    std::memcpy(record.data(), text.data(), text.size() * 2);
    return root->SetInfo(root.get(), &gEfiFileSystemVolumeLabelInfoIdGuid, record.size(), record.data());
  }
};

TEST_F(Volume, LabelIsSetReadAndCleared) {
  EXPECT_EQ(setLabel(u"FIRMWARE"), EFI_SUCCESS);
  EXPECT_EQ(label(systemInfo(), SIZE_OF_EFI_FILE_SYSTEM_INFO), u"FIRMWARE");
  UINTN size = 64;
  std::vector<uint8_t> record(size);
  EXPECT_EQ(root->GetInfo(root.get(), &gEfiFileSystemVolumeLabelInfoIdGuid, &size, record.data()), EFI_SUCCESS);
  record.resize(size);
  EXPECT_EQ(label(record, 0), u"FIRMWARE");
  // One character more than the eleven a FAT label holds.
  EXPECT_EQ(setLabel(u"TWELVE CHARS"), EFI_INVALID_PARAMETER);
  EXPECT_EQ(setLabel(u""), EFI_SUCCESS);
  EXPECT_EQ(label(systemInfo(), SIZE_OF_EFI_FILE_SYSTEM_INFO), u"");
}

TEST_F(Volume, FullVolumeRefusesGrowthAndKeepsTheFile) {
  volume->setCapacity(4 * 4096);  // Docs, Empty, Readme.TXT and Guide.md take four blocks already
  EXPECT_EQ(fields(systemInfo()).FreeSpace, 0u);
  EXPECT_EQ(fields(systemInfo()).VolumeSize, 4u * 4096);
  File file = mustOpen(u"Readme.txt", kReadWrite);
  EXPECT_EQ(write(file.get(), "short"), EFI_SUCCESS);  // within its block
  // The position is 5 after "short", so this would end at byte 5005 and need a second block while
  // none is free. The size check below shows that no part of it was written.
  EXPECT_EQ(write(file.get(), std::string(5000, 'x')), EFI_VOLUME_FULL);
  EXPECT_EQ(std::filesystem::file_size(host / "Readme.TXT"), 5u);
  volume->setCapacity(6 * 4096);
  EXPECT_EQ(fields(systemInfo()).FreeSpace, 2u * 4096);
  EXPECT_EQ(write(file.get(), std::string(5000, 'x')), EFI_SUCCESS);
}

TEST_F(Volume, FreeSpaceIsWhatFitsInWholeBlocks) {
  volume->setCapacity(6 * 4096 + 1000);  // a part block at the end holds nothing
  const UINT64 free = fields(systemInfo()).FreeSpace;
  // 25576 bytes hold six whole blocks, and the fixture's tree takes four of them.
  EXPECT_EQ(free, 2u * 4096);
  File file = mustOpen(u"new.bin", kCreate);
  EXPECT_EQ(write(file.get(), std::string(free, 'x')), EFI_SUCCESS);
  EXPECT_EQ(write(file.get(), "x"), EFI_VOLUME_FULL);
}

TEST_F(Volume, ReadOnlyVolumeRefusesEveryChange) {
  volume->setReadOnly(true);
  EXPECT_TRUE(fields(systemInfo()).ReadOnly);
  File file;
  EXPECT_EQ(open(u"Readme.txt", kReadWrite, file), EFI_WRITE_PROTECTED);
  EXPECT_EQ(open(u"new.txt", kCreate, file), EFI_WRITE_PROTECTED);
  EXPECT_EQ(setLabel(u"X"), EFI_WRITE_PROTECTED);
  File reader = mustOpen(u"Readme.txt");
  EXPECT_EQ(readAll(reader.get()), "hello");
  // Delete closes the handle even when it fails, so reader gives up ownership here; otherwise
  // FileCloser would close it a second time. The member is looked up before release empties
  // reader.
  EXPECT_EQ(reader->Delete(reader.release()), EFI_WARN_DELETE_FAILURE);
  EXPECT_TRUE(std::filesystem::exists(host / "Readme.TXT"));
}

TEST(DirectoryVolume, MissingDirectoryIsAClearError) {
  std::string error;
  EXPECT_FALSE(DirectoryVolume::Open("/nonexistent/disk", error));
  EXPECT_EQ(error, "/nonexistent/disk: No such file or directory");
}

}  // namespace
}  // namespace hostfw::storage
