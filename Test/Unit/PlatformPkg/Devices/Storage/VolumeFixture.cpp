/*
 * Builds a small directory tree on the host, serves it as a volume through EFI_FILE_PROTOCOL, and
 * wraps the protocol's calls so that tests can pass strings and get vectors back. SetUp has to
 * succeed first, since opening goes through the root handle it leaves in place. Handles a test
 * opens must be closed again before TearDown, which counts them. Records travel as raw bytes,
 * which header and recordName take apart.
 */
#include "VolumeFixture.h"

#include <cstring>
#include <fstream>

namespace hostfw::storage {

void VolumeFixture::SetUp() {
  // mkdtemp replaces the X's in place, so the path must be a writable string, and pattern holds
  // the real name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "volume-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  std::filesystem::path base(pattern);
  // The served directory lies one level down, which leaves room beside it for a file outside the
  // volume that the two links can lead to.
  host = base / "disk";
  std::filesystem::create_directories(host / "Docs");
  std::filesystem::create_directories(host / "Empty");
  std::ofstream(host / "Readme.TXT") << "hello";
  std::ofstream(host / "Docs" / "Guide.md") << "guide";
  std::ofstream(base / "secret") << "outside";
  std::filesystem::create_symlink(base / "secret", host / "link");
  std::filesystem::create_directory_symlink(base, host / "escape");
  std::string error;
  volume = DirectoryVolume::Open(host.string(), error);
  ASSERT_TRUE(volume) << error;
  fileSystem = std::make_unique<FileSystem>(*volume);
  EFI_FILE_PROTOCOL *rootHandle = nullptr;
  ASSERT_EQ(fileSystem->protocol()->OpenVolume(fileSystem->protocol(), &rootHandle), EFI_SUCCESS);
  root.reset(rootHandle);
}

void VolumeFixture::TearDown() {
  // The root handle is closed first, so that it is not counted among those a test left open.
  // fileSystem is still null if SetUp stopped early.
  root.reset();
  if (fileSystem) {
    EXPECT_EQ(fileSystem->openHandles(), 0u) << "a handle was left open";
  }
  // The file system was built on *volume and goes before it.
  fileSystem.reset();
  volume.reset();
  std::filesystem::remove_all(host.parent_path());
}

EFI_STATUS VolumeFixture::open(const std::u16string &name, UINT64 mode, File &file, UINT64 attributes,
                               EFI_FILE_PROTOCOL *from) {
  EFI_FILE_PROTOCOL *start = from != nullptr ? from : root.get();
  EFI_FILE_PROTOCOL *opened = nullptr;
  EFI_STATUS status = start->Open(start, &opened, const_cast<CHAR16 *>(name.c_str()), mode, attributes);
  // What file held before is closed here, after the new open.
  file.reset(EFI_ERROR(status) ? nullptr : opened);
  return status;
}

File VolumeFixture::mustOpen(const std::u16string &name, UINT64 mode, UINT64 attributes) {
  File file;
  EXPECT_EQ(open(name, mode, file, attributes), EFI_SUCCESS);
  return file;
}

std::vector<uint8_t> VolumeFixture::info(EFI_FILE_PROTOCOL *file) {
  UINTN size = 0;
  // A size of zero with no buffer makes the call report the size it needs.
  EXPECT_EQ(file->GetInfo(file, &gEfiFileInfoGuid, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  std::vector<uint8_t> record(size);
  EXPECT_EQ(file->GetInfo(file, &gEfiFileInfoGuid, &size, record.data()), EFI_SUCCESS);
  return record;
}

EFI_FILE_INFO VolumeFixture::header(const std::vector<uint8_t> &record) {
  EFI_FILE_INFO header{};
  std::memcpy(&header, record.data(), SIZE_OF_EFI_FILE_INFO);
  return header;
}

std::u16string VolumeFixture::recordName(const std::vector<uint8_t> &record) {
  // The characters behind the fixed part include the terminator: "Readme.TXT" leaves 22 bytes, 11
  // characters, cut back to ten.
  std::u16string name((record.size() - SIZE_OF_EFI_FILE_INFO) / 2, u'\0');
  std::memcpy(name.data(), record.data() + SIZE_OF_EFI_FILE_INFO, name.size() * 2);
  return name.substr(0, name.find(u'\0'));
}

EFI_STATUS VolumeFixture::setInfo(EFI_FILE_PROTOCOL *file, const EFI_FILE_INFO &fields, const std::u16string &name) {
  // The zero fill supplies the name's terminator.
  std::vector<uint8_t> record(SIZE_OF_EFI_FILE_INFO + (name.size() + 1) * 2, 0);
  EFI_FILE_INFO copy = fields;
  copy.Size = record.size();
  std::memcpy(record.data(), &copy, SIZE_OF_EFI_FILE_INFO);
  std::memcpy(record.data() + SIZE_OF_EFI_FILE_INFO, name.data(), name.size() * 2);
  return file->SetInfo(file, &gEfiFileInfoGuid, record.size(), record.data());
}

std::vector<std::u16string> VolumeFixture::list(EFI_FILE_PROTOCOL *directory) {
  std::vector<std::u16string> names;
  // Rewinds, so that a second listing starts at the first entry again.
  EXPECT_EQ(directory->SetPosition(directory, 0), EFI_SUCCESS);
  for (;;) {
    std::vector<uint8_t> record(512);
    UINTN size = record.size();
    EXPECT_EQ(directory->Read(directory, &size, record.data()), EFI_SUCCESS);
    if (size == 0) {
      return names;
    }
    record.resize(size);
    names.push_back(recordName(record));
  }
}

std::string VolumeFixture::readAll(EFI_FILE_PROTOCOL *file) {
  // One read from the current position, so longer files come back cut at 4096 bytes.
  std::string data(4096, '\0');
  UINTN size = data.size();
  EXPECT_EQ(file->Read(file, &size, data.data()), EFI_SUCCESS);
  data.resize(size);
  return data;
}

EFI_STATUS VolumeFixture::write(EFI_FILE_PROTOCOL *file, const std::string &data) {
  UINTN size = data.size();
  return file->Write(file, &size, const_cast<char *>(data.data()));
}

}  // namespace hostfw::storage
