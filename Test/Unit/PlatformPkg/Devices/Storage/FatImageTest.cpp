// FAT images made by mkfs.fat and mtools are read through our file protocol, and what we write is
// read back by mtools and passes fsck.fat.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Devices/Storage/BlockImage.h"
#include "Devices/Storage/Fat/FatImageFileSystem.h"
#include "Guid/FileInfo.h"
#include "Guid/FileSystemInfo.h"

namespace hostfw::storage {
namespace {

// The parameters of one mkfs.fat run: fatBits is the text for -F, and kilobytes is the size in
// blocks of 1 KiB. The name also goes into the scratch directory, which keeps the kinds apart.
struct FatKind {
  const char *name;
  const char *fatBits;
  unsigned kilobytes;
};
void PrintTo(const FatKind &kind, std::ostream *os) {
  *os << kind.name;
}

// The status is what pclose returned and is not decoded: 0 means that the shell ended with exit
// code 0, and -1 that it could not be started.
struct Command {
  int status;
  std::string output;
};

// Runs a command line and collects its output, errors included. The variable in front makes mtools
// skip its own checks of the image. In a pipeline it reaches only the first command, while the
// redirection of errors applies to the last.
Command Shell(const std::string &command) {
  Command result{-1, ""};
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(("MTOOLS_SKIP_CHECK=1 " + command + " 2>&1").c_str(), "r"), pclose);
  if (!pipe) {
    return result;
  }
  std::array<char, 512> chunk;
  while (size_t got = fread(chunk.data(), 1, chunk.size(), pipe.get())) {
    result.output.append(chunk.data(), got);
  }
  // Releasing the pointer first makes this the only pclose. The deleter is there for an exit
  // before this point and would discard the status.
  result.status = pclose(pipe.release());
  return result;
}

// Closes a file handle when its owner goes out of scope. Delete closes the handle as well, so
// callers must pass it release() and not get().
struct Closer {
  void operator()(EFI_FILE_PROTOCOL *file) const { file->Close(file); }
};
using File = std::unique_ptr<EFI_FILE_PROTOCOL, Closer>;

// Each test gets a new image of its FAT kind, filled by the host tools and then mounted through
// our code. Host tools and our file system take turns on the image: a test unmounts before it lets
// them look at it.
class FatImage : public testing::TestWithParam<FatKind> {
 protected:
  void SetUp() override {
    scratch = std::filesystem::temp_directory_path() / ("fat-" + std::to_string(::getpid()) + "-" + GetParam().name);
    std::filesystem::create_directories(scratch);
    image = (scratch / "disk.img").string();
    std::ofstream(scratch / "long.txt") << "long";
    std::ofstream(scratch / "readme.txt") << "hello";
    must("mkfs.fat -C -F " + std::string(GetParam().fatBits) + " -n MTOOLSVOL " + image + " " +
         std::to_string(GetParam().kilobytes));
    must("mmd -i " + image + " ::Docs");
    must("mcopy -i " + image + " " + (scratch / "long.txt").string() + " '::Long File Name.txt'");
    must("mcopy -i " + image + " " + (scratch / "readme.txt").string() + " ::readme.txt");
    // The attributes come last, because the file has to be copied in before it can be marked.
    must("mattrib -i " + image + " +h +r ::readme.txt");
    mount();
  }
  void TearDown() override {
    unmount();
    std::filesystem::remove_all(scratch);
  }

  // Records a failed command together with its output. The assertion leaves only this helper, not
  // its caller.
  void must(const std::string &command) {
    Command result = Shell(command);
    ASSERT_EQ(result.status, 0) << command << "\n" << result.output;
  }
  // Builds up from the block device to the file system and then the root handle, each resting on
  // the one before.
  void mount() {
    std::string error;
    block = BlockImage::Open(image, false, error);
    ASSERT_TRUE(block) << error;
    fileSystem = fat::FatImageFileSystem::Open(*block->protocol(), nullptr, error);
    ASSERT_TRUE(fileSystem) << error;
    EFI_FILE_PROTOCOL *handle = nullptr;
    ASSERT_EQ(fileSystem->protocol()->OpenVolume(fileSystem->protocol(), &handle), EFI_SUCCESS);
    root.reset(handle);
  }
  // Takes down in the reverse order of mount, so that nothing outlives what it uses. Handles held
  // by a test must be closed before it. TearDown calls it again after a test has done so, which is
  // harmless on empty pointers.
  void unmount() {
    root.reset();
    fileSystem.reset();
    block.reset();
  }
  // Opens a path relative to the root and expects success. The handle closes itself, so a call
  // whose result is ignored just creates the file.
  File open(const std::u16string &name, UINT64 mode, UINT64 attributes = 0) {
    EFI_FILE_PROTOCOL *handle = nullptr;
    EXPECT_EQ(root->Open(root.get(), &handle, const_cast<CHAR16 *>(name.c_str()), mode, attributes), EFI_SUCCESS)
        << std::string(name.begin(), name.end());
    return File(handle);
  }
  // One call is enough for files up to 64 KiB; size comes back as the number of bytes read.
  std::string read(EFI_FILE_PROTOCOL *file) {
    std::string data(1 << 16, '\0');
    UINTN size = data.size();
    EXPECT_EQ(file->Read(file, &size, data.data()), EFI_SUCCESS);
    data.resize(size);
    return data;
  }
  // Reading a directory gives one record per call and a size of 0 at the end. The listing starts
  // at the handle's current position, so it needs a freshly opened directory to be complete.
  std::vector<std::u16string> names(EFI_FILE_PROTOCOL *directory) {
    std::vector<std::u16string> found;
    for (;;) {
      std::vector<uint8_t> record(1024);
      UINTN size = record.size();
      EXPECT_EQ(directory->Read(directory, &size, record.data()), EFI_SUCCESS);
      if (size == 0) {
        return found;
      }
      // The name follows the fixed part of the record and ends with a null, so it needs no length.
      found.emplace_back(reinterpret_cast<const char16_t *>(record.data() + SIZE_OF_EFI_FILE_INFO));
    }
  }
  UINT64 freeSpace() {
    std::vector<uint8_t> system(512);
    UINTN size = system.size();
    EXPECT_EQ(root->GetInfo(root.get(), &gEfiFileSystemInfoGuid, &size, system.data()), EFI_SUCCESS);
    EFI_FILE_SYSTEM_INFO header;
    // Only the fixed part is copied, as the volume label of variable length comes after it.
    std::memcpy(&header, system.data(), SIZE_OF_EFI_FILE_SYSTEM_INFO);
    return header.FreeSpace;
  }
  // Returns the fixed fields and leaves the whole record, cut to its real size, in the caller's
  // vector. The name is found only there, not in the returned header.
  EFI_FILE_INFO info(EFI_FILE_PROTOCOL *file, std::vector<uint8_t> &record) {
    record.resize(1024);
    UINTN size = record.size();
    EXPECT_EQ(file->GetInfo(file, &gEfiFileInfoGuid, &size, record.data()), EFI_SUCCESS);
    record.resize(size);
    EFI_FILE_INFO header;
    std::memcpy(&header, record.data(), SIZE_OF_EFI_FILE_INFO);
    return header;
  }

  std::filesystem::path scratch;
  std::string image;
  std::unique_ptr<BlockImage> block;
  std::unique_ptr<fat::FatImageFileSystem> fileSystem;
  File root;
};

constexpr UINT64 kRead = EFI_FILE_MODE_READ;
constexpr UINT64 kReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
// Creating is valid only together with reading and writing.
constexpr UINT64 kCreate = kReadWrite | EFI_FILE_MODE_CREATE;

TEST_P(FatImage, WhatMtoolsWroteIsRead) {
  EXPECT_EQ(names(root.get()), (std::vector<std::u16string>{u"Docs", u"Long File Name.txt", u"readme.txt"}));
  // The names are asked for in another case than the directory shows, both for this short name and
  // for the long one below.
  File readme = open(u"README.TXT", kRead);
  EXPECT_EQ(read(readme.get()), "hello");
  std::vector<uint8_t> record;
  // mattrib added hidden and read-only; the archive bit was set when the file was copied in.
  EXPECT_EQ(info(readme.get(), record).Attribute, EFI_FILE_ARCHIVE | EFI_FILE_HIDDEN | EFI_FILE_READ_ONLY);
  File longName = open(u"long file name.TXT", kRead);
  EXPECT_EQ(read(longName.get()), "long");
  std::ifstream boot(image, std::ios::binary);
  uint8_t bpb[14];
  boot.read(reinterpret_cast<char *>(bpb), sizeof bpb);
  // The boot sector holds the bytes per sector at offset 11, low byte first, and the sectors per
  // cluster at 13. For example 00 02 04 gives 512 * 4 = 2048. The 4 bytes of "long" take up one
  // such cluster.
  uint32_t cluster = uint32_t(bpb[11] | (bpb[12] << 8)) * bpb[13];
  EXPECT_EQ(info(longName.get(), record).PhysicalSize, cluster);  // one cluster, as mkfs.fat chose it
  File docs = open(u"docs", kRead);
  // A subdirectory lists its dot entries even when it is empty; the root listing above has none.
  EXPECT_EQ(names(docs.get()), (std::vector<std::u16string>{u".", u".."}));

  std::vector<uint8_t> system(512);
  UINTN size = system.size();
  ASSERT_EQ(root->GetInfo(root.get(), &gEfiFileSystemInfoGuid, &size, system.data()), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(system.data() + SIZE_OF_EFI_FILE_SYSTEM_INFO)),
            u"MTOOLSVOL");
}

TEST_P(FatImage, WhatWeWriteMtoolsReads) {
  std::string pattern;
  // The letters repeat every 26 bytes, which does not divide a cluster size, so clusters in the
  // wrong order would break the sequence.
  for (int i = 0; i < 9000; ++i) {
    pattern += char('a' + i % 26);
  }
  {
    // The block around these steps closes all handles before the unmount below.
    File created = open(u"Docs\\A much longer name.dat", kCreate);
    UINTN size = pattern.size();
    ASSERT_EQ(created->Write(created.get(), &size, pattern.data()), EFI_SUCCESS);
    File directory = open(u"New Dir", kCreate, EFI_FILE_DIRECTORY);
    for (int i = 0; i < 40; ++i) {  // more entries than one cluster of the directory holds
      // Two letters keep the 40 names distinct: 0 gives "Aa", 25 gives "Za" and 26 starts again
      // with "Ab".
      std::u16string name = u"New Dir\\entry number " + std::u16string(1, char16_t(u'A' + i % 26)) +
                            std::u16string(1, char16_t(u'a' + i / 26));
      open(name, kCreate);
    }
    File moved = open(u"Long File Name.txt", kReadWrite);
    std::vector<uint8_t> record;
    EFI_FILE_INFO header = info(moved.get(), record);
    std::u16string target = u"\\Docs\\Moved.txt";
    // A rename is a SetInfo with another name in the record. The path has 15 characters, so 16
    // with the null take 32 bytes after the 80 of the fixed part. The zero fill supplies the null,
    // and the leading backslash makes the path start at the root, which moves the file to another
    // directory.
    std::vector<uint8_t> change(SIZE_OF_EFI_FILE_INFO + (target.size() + 1) * 2, 0);
    header.Size = change.size();
    // The other fields go back as they were read, so only the name and this attribute change.
    header.Attribute |= EFI_FILE_SYSTEM;
    std::memcpy(change.data(), &header, SIZE_OF_EFI_FILE_INFO);
    std::memcpy(change.data() + SIZE_OF_EFI_FILE_INFO, target.data(), target.size() * 2);
    ASSERT_EQ(moved->SetInfo(moved.get(), &gEfiFileInfoGuid, change.size(), change.data()), EFI_SUCCESS);
    File readme = open(u"readme.txt", kRead);
    // Delete closes the handle even when it fails, hence release(). The result is a warning and
    // the file stays, as the open below needs.
    ASSERT_EQ(readme->Delete(readme.release()), EFI_WARN_DELETE_FAILURE);  // opened for reading
    std::u16string label = u"OURVOL";
    std::vector<uint8_t> labelRecord((label.size() + 1) * 2, 0);
    std::memcpy(labelRecord.data(), label.data(), label.size() * 2);
    ASSERT_EQ(root->SetInfo(root.get(), &gEfiFileSystemVolumeLabelInfoIdGuid, labelRecord.size(), labelRecord.data()),
              EFI_SUCCESS);
    EFI_FILE_PROTOCOL *refused = nullptr;
    EXPECT_EQ(root->Open(root.get(), &refused, const_cast<CHAR16 *>(u"readme.txt"), kReadWrite, 0),
              EFI_ACCESS_DENIED);  // a read-only file is not opened for writing
  }
  // The host tools must see the finished image, so everything is closed first.
  unmount();

  // With -n the tool only checks and changes nothing; exit code 0 means that it found no
  // inconsistency.
  Command check = Shell("fsck.fat -n " + image);
  EXPECT_EQ(check.status, 0) << check.output;
  Command typed = Shell("mtype -i " + image + " '::Docs/A much longer name.dat'");
  EXPECT_EQ(typed.output, pattern);
  Command listed = Shell("mdir -i " + image + " -a -b ::Docs");
  EXPECT_EQ(listed.output, "::/Docs/A much longer name.dat\n::/Docs/Moved.txt\n");
  Command many = Shell("mdir -i " + image + " -b '::New Dir' | wc -l");
  // One line for each file, so the directory kept all its entries as it grew.
  EXPECT_EQ(many.output, "40\n");
  Command attributes = Shell("mattrib -i " + image + " ::Docs/Moved.txt");
  // The archive bit from mcopy survived the move, next to the system bit added with it.
  EXPECT_EQ(attributes.output, "  A  S       ::/Docs/Moved.txt\n");
  Command label = Shell("mlabel -s -i " + image + " ::");
  EXPECT_EQ(label.output, " Volume label is OURVOL     \n");
}

TEST_P(FatImage, DeleteAndTruncateFreeClusters) {
  UINT64 before = freeSpace();
  File file = open(u"big.bin", kCreate);
  std::string data(100000, 'x');
  UINTN size = data.size();
  ASSERT_EQ(file->Write(file.get(), &size, data.data()), EFI_SUCCESS);
  // The free space falls while the file is still open, so the count does not wait for a close.
  EXPECT_LT(freeSpace(), before);
  ASSERT_EQ(file->Delete(file.release()), EFI_SUCCESS);
  // All clusters of the 100000 bytes must come back, so the count is compared for equality.
  EXPECT_EQ(freeSpace(), before);
  unmount();
  Command check = Shell("fsck.fat -n " + image);
  EXPECT_EQ(check.status, 0) << check.output;
}

// On FAT12 and FAT16 the root directory has a fixed number of entries, so it can fill up while
// clusters are still free.
TEST_P(FatImage, FullRootDirectoryRefusesAndLosesNoCluster) {
  if (std::string(GetParam().fatBits) == "32") {
    GTEST_SKIP() << "a FAT32 root directory grows like any other";
  }
  // The temporary owner closes the handle at once. After a failed open it is null, and unique_ptr
  // does not call the closer for null.
  auto create = [&](const std::u16string &name, UINT64 attributes) {
    EFI_FILE_PROTOCOL *handle = nullptr;
    EFI_STATUS status = root->Open(root.get(), &handle, const_cast<CHAR16 *>(name.c_str()), kCreate, attributes);
    File closed(handle);
    return status;
  };
  EFI_STATUS status = EFI_SUCCESS;
  // Names run from F000 upwards, so 123 gives F123. The loop ends at the first error; 1000 is only
  // a limit, and reaching it leaves the status at success and fails the check below.
  for (int i = 0; i < 1000 && !EFI_ERROR(status); ++i) {
    status = create(u"F" + std::u16string(1, char16_t(u'0' + i / 100)) +
                        std::u16string(1, char16_t(u'0' + i / 10 % 10)) + std::u16string(1, char16_t(u'0' + i % 10)),
                    0);
  }
  EXPECT_EQ(status, EFI_VOLUME_FULL);
  UINT64 before = freeSpace();
  // A new directory needs a cluster of its own as well as an entry in the root. When the entry
  // cannot be made, the free space must be the same as before, or the cluster would be lost.
  EXPECT_EQ(create(u"DIR", EFI_FILE_DIRECTORY), EFI_VOLUME_FULL);
  EXPECT_EQ(freeSpace(), before);
  unmount();
  Command check = Shell("fsck.fat -n " + image);
  EXPECT_EQ(check.status, 0) << check.output;
}

// The sizes grow with the FAT width because the number of clusters must suit the FAT type.
INSTANTIATE_TEST_SUITE_P(Kinds, FatImage,
                         testing::Values(FatKind{"Fat12", "12", 2048}, FatKind{"Fat16", "16", 20480},
                                         FatKind{"Fat32", "32", 40960}),
                         [](const testing::TestParamInfo<FatKind> &info) { return std::string(info.param.name); });

// 64 blocks of zeros are acceptable as a block device, so the image opens and the refusal comes
// from the FAT layer, with its own message.
TEST(FatVolume, NonFatImageIsAClearError) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("zero-" + std::to_string(::getpid()));
  std::ofstream(path, std::ios::binary) << std::string(64 * 512, '\0');
  std::string error;
  auto block = BlockImage::Open(path.string(), true, error);
  ASSERT_TRUE(block) << error;
  EXPECT_FALSE(fat::FatImageFileSystem::Open(*block->protocol(), nullptr, error));
  EXPECT_EQ(error, "no FAT boot sector");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace hostfw::storage
