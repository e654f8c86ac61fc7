// The freestanding file protocol the complement's driver installs, on a volume mtools made: what the
// Shell's ls, touch, attrib, mv, rm and vol do through it reads back the same with mtools, and fsck.fat
// finds the volume clean afterwards.
#include <FatFile/FatFileSystem.h>
#include <Guid/FileSystemInfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Devices/Storage/BlockImage.h"

namespace {

VOID *Allocate(UINTN size) {
  return std::malloc(size);
}

// The machine's clock: an hour east of UTC, so a stamp is seen to be kept in UTC.
EFI_TIME Now() {
  return EFI_TIME{2026, 7, 4, 11, 22, 34, 0, 0, -60, 0, 0};
}

// Bumped by whatever writes the volume besides the driver, as the firmware's wrapped services do.
constinit UINT64 gOutsideWrites = 0;

UINT64 OutsideWrites() {
  return gOutsideWrites;
}

constinit const FatCore::FatPlatform kPool{Allocate, std::free, Now, OutsideWrites};

std::string Tool(const std::string &command) {
  std::string output;
  FILE *pipe = popen(("MTOOLS_SKIP_CHECK=1 TZ=UTC " + command + " 2>&1").c_str(), "r");
  char chunk[512];
  while (pipe != nullptr && fgets(chunk, sizeof chunk, pipe) != nullptr) {
    output += chunk;
  }
  if (pipe != nullptr) {
    pclose(pipe);
  }
  return output;
}

class FatFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::filesystem::temp_directory_path() / ("fat-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch_);
    image_ = (scratch_ / "disk.img").string();
    const std::string source = (scratch_ / "Notes.txt").string();
    ASSERT_EQ(std::system(("mkfs.fat -C -F 32 -n SHELLDISK " + image_ + " 65536 >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(
                  ("printf 'seven chars' > " + source + " && TZ=UTC touch -d '2026-06-15 10:20:30' " + source).c_str()),
              0);
    Tool("mmd -i " + image_ + " ::Docs");
    Tool("mcopy -m -i " + image_ + " " + source + " ::Notes.txt");
    std::string error;
    block_ = hostfw::storage::BlockImage::Open(image_, false, error);
    ASSERT_TRUE(block_) << error;
    fileSystem_.emplace(kPool, *block_->protocol(), 0, nullptr);
    ASSERT_EQ(fileSystem_->open(block_->media().LastBlock + 1), nullptr);
    ASSERT_EQ(fileSystem_->protocol()->OpenVolume(fileSystem_->protocol(), &root_), EFI_SUCCESS);
  }

  // The session ends as the driver's would: every file closed, the volume flushed, then mtools reads it.
  int Unmount() {
    EXPECT_EQ(root_->Flush(root_), EFI_SUCCESS);
    EXPECT_EQ(root_->Close(root_), EFI_SUCCESS);
    EXPECT_EQ(fileSystem_->openFiles(), 0u);
    fileSystem_.reset();
    block_.reset();
    return std::system(("fsck.fat -n " + image_ + " >/dev/null").c_str());
  }

  void TearDown() override { std::filesystem::remove_all(scratch_); }

  EFI_FILE_PROTOCOL *Open(const char16_t *name, UINT64 mode, UINT64 attributes = 0) {
    EFI_FILE_PROTOCOL *file = nullptr;
    EXPECT_EQ(root_->Open(root_, &file, const_cast<CHAR16 *>(name), mode, attributes), EFI_SUCCESS) << Text(name);
    return file;
  }

  static std::vector<UINT8> Info(EFI_FILE_PROTOCOL *file, EFI_GUID &type) {
    UINTN size = 0;
    EXPECT_EQ(file->GetInfo(file, &type, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    std::vector<UINT8> record(size);
    EXPECT_EQ(file->GetInfo(file, &type, &size, record.data()), EFI_SUCCESS);
    return record;
  }

  static EFI_FILE_INFO *FileInfo(std::vector<UINT8> &record) {
    return reinterpret_cast<EFI_FILE_INFO *>(record.data());
  }

  static std::string Text(const char16_t *name) {
    std::string text;
    for (; *name != 0; ++name) {
      text += char(*name);
    }
    return text;
  }

  static std::vector<UINT8> Renamed(std::vector<UINT8> record, const char16_t *name) {
    record.resize(SIZE_OF_EFI_FILE_INFO);
    for (; *name != 0; ++name) {
      record.push_back(UINT8(*name));
      record.push_back(UINT8(*name >> 8));
    }
    record.push_back(0);
    record.push_back(0);
    FileInfo(record)->Size = record.size();
    return record;
  }

  std::filesystem::path scratch_;
  std::string image_;
  std::unique_ptr<hostfw::storage::BlockImage> block_;
  std::optional<FatCore::FatFileSystem> fileSystem_;
  EFI_FILE_PROTOCOL *root_ = nullptr;
};

constexpr UINT64 kReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr UINT64 kCreate = kReadWrite | EFI_FILE_MODE_CREATE;

TEST_F(FatFileTest, DatesAttributesRenamesAndRefusalsReadBackWithMtools) {
  // ls: the date mtools wrote, a size, and the archive mark of a copied file.
  EFI_FILE_PROTOCOL *notes = Open(u"NOTES.TXT", kReadWrite);
  std::vector<UINT8> record = Info(notes, gEfiFileInfoGuid);
  EFI_FILE_INFO *info = FileInfo(record);
  EXPECT_EQ(info->FileSize, 11u);
  EXPECT_EQ(info->ModificationTime.Year, 2026);
  EXPECT_EQ(info->ModificationTime.Month, 6);
  EXPECT_EQ(info->ModificationTime.Day, 15);
  EXPECT_EQ(info->ModificationTime.Hour, 10);
  EXPECT_EQ(info->ModificationTime.Minute, 20);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(info->FileName)), u"Notes.txt");

  // touch: a new time, given in a zone, stored in UTC.
  info->ModificationTime = EFI_TIME{2025, 12, 24, 19, 5, 0, 0, 0, 120, 0, 0};
  EXPECT_EQ(notes->SetInfo(notes, &gEfiFileInfoGuid, record.size(), record.data()), EFI_SUCCESS);
  // mv across directories, then a rename in place.
  std::vector<UINT8> moved = Renamed(record, u"\\Docs\\Moved notes.txt");
  EXPECT_EQ(notes->SetInfo(notes, &gEfiFileInfoGuid, moved.size(), moved.data()), EFI_SUCCESS);
  record = Info(notes, gEfiFileInfoGuid);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(FileInfo(record)->FileName)), u"Moved notes.txt");
  // A size change through SetInfo.
  FileInfo(record)->FileSize = 5;
  EXPECT_EQ(notes->SetInfo(notes, &gEfiFileInfoGuid, record.size(), record.data()), EFI_SUCCESS);
  // attrib +r, then rm refused: the file stays.
  FileInfo(record)->Attribute |= EFI_FILE_READ_ONLY;
  EXPECT_EQ(notes->SetInfo(notes, &gEfiFileInfoGuid, record.size(), record.data()), EFI_SUCCESS);
  EXPECT_EQ(notes->Delete(notes), EFI_WARN_DELETE_FAILURE);  // and the handle is closed
  EFI_FILE_PROTOCOL *readOnly = nullptr;
  EXPECT_EQ(root_->Open(root_, &readOnly, const_cast<CHAR16 *>(u"Docs\\moved NOTES.txt"), kReadWrite, 0),
            EFI_ACCESS_DENIED);

  // A file the Shell creates carries the machine's time; a name that FAT refuses is refused.
  EFI_FILE_PROTOCOL *created = Open(u"\\Docs\\..\\Made by the Shell.log", kCreate);
  UINTN size = 6;
  EXPECT_EQ(created->Write(created, &size, const_cast<char *>("hello\n")), EFI_SUCCESS);
  EXPECT_EQ(created->Close(created), EFI_SUCCESS);
  EFI_FILE_PROTOCOL *bad = nullptr;
  EXPECT_EQ(root_->Open(root_, &bad, const_cast<CHAR16 *>(u"a:b"), kCreate, 0), EFI_INVALID_PARAMETER);
  // A directory cannot move into itself.
  EFI_FILE_PROTOCOL *docs = Open(u"Docs", kReadWrite);
  std::vector<UINT8> docsRecord = Renamed(Info(docs, gEfiFileInfoGuid), u"Docs\\Inner");
  EXPECT_EQ(docs->SetInfo(docs, &gEfiFileInfoGuid, docsRecord.size(), docsRecord.data()), EFI_ACCESS_DENIED);
  // Its listing: "." and ".." first, then the moved file.
  std::vector<std::u16string> names;
  for (;;) {
    alignas(8) UINT8 entry[1024];
    UINTN entrySize = sizeof entry;
    ASSERT_EQ(docs->Read(docs, &entrySize, entry), EFI_SUCCESS);
    if (entrySize == 0) {
      break;
    }
    names.push_back(reinterpret_cast<char16_t *>(reinterpret_cast<EFI_FILE_INFO *>(entry)->FileName));
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u".", u"..", u"Moved notes.txt"}));
  EXPECT_EQ(docs->Close(docs), EFI_SUCCESS);

  // vol: the label, a new one, and the free space the table holds.
  std::vector<UINT8> system = Info(root_, gEfiFileSystemInfoGuid);
  auto *systemInfo = reinterpret_cast<EFI_FILE_SYSTEM_INFO *>(system.data());
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(systemInfo->VolumeLabel)), u"SHELLDISK");
  UINT64 freeSpace = systemInfo->FreeSpace;
  EXPECT_LT(freeSpace, systemInfo->VolumeSize);
  const char16_t label[] = u"RENAMED";
  EXPECT_EQ(root_->SetInfo(root_, &gEfiFileSystemVolumeLabelInfoIdGuid, sizeof label, const_cast<char16_t *>(label)),
            EFI_SUCCESS);

  EXPECT_EQ(Unmount(), 0) << "fsck.fat found faults";
  std::string listing = Tool("mdir -i " + image_ + " ::Docs");
  EXPECT_NE(listing.find("5 2025-12-24  21:05  Moved notes.txt"), std::string::npos) << listing;
  std::string top = Tool("mdir -i " + image_ + " ::");
  EXPECT_NE(top.find("6 2026-07-04  10:22  Made by the Shell.log"), std::string::npos) << top;
  EXPECT_NE(Tool("mattrib -i " + image_ + " '::Docs/Moved notes.txt'").find("A    R     ::/Docs/Moved notes.txt"),
            std::string::npos)
      << Tool("mattrib -i " + image_ + " '::Docs/Moved notes.txt'");
  EXPECT_NE(Tool("mlabel -s -i " + image_ + " ::").find("RENAMED"), std::string::npos);
  size_t free = top.find(" bytes free");
  ASSERT_NE(free, std::string::npos) << top;
  std::string digits;
  for (size_t at = top.rfind('\n', free) + 1; at < free; ++at) {
    if (top[at] != ' ') {
      digits += top[at];
    }
  }
  EXPECT_EQ(digits, std::to_string(freeSpace));
}

// Clusters a file gains are not zeroed where its data is written over them at once, but every byte between
// its old end and new data (a write past the end, a larger size through SetInfo) reads as zero, never as what
// a deleted file left there.
TEST_F(FatFileTest, GapsReadAsZerosOverWhatADeletedFileLeft) {
  const std::string stale = (scratch_ / "stale.bin").string();
  ASSERT_EQ(std::system(("head -c 300000 /dev/zero | tr '\\0' G > " + stale).c_str()), 0);
  Tool("mcopy -i " + image_ + " " + stale + " ::stale.bin");
  Tool("mdel -i " + image_ + " ::stale.bin");
  ++gOutsideWrites;
  auto contents = [&](EFI_FILE_PROTOCOL *file) {
    std::string bytes(400000, '?');
    UINTN size = bytes.size();
    EXPECT_EQ(file->SetPosition(file, 0), EFI_SUCCESS);
    EXPECT_EQ(file->Read(file, &size, bytes.data()), EFI_SUCCESS);
    bytes.resize(size);
    return bytes;
  };
  EFI_FILE_PROTOCOL *file = Open(u"gaps.bin", kCreate);
  UINTN size = 4;
  EXPECT_EQ(file->SetPosition(file, 70000), EFI_SUCCESS);
  EXPECT_EQ(file->Write(file, &size, const_cast<char *>("data")), EFI_SUCCESS);
  EXPECT_TRUE(contents(file) == std::string(70000, '\0') + "data");
  std::vector<UINT8> record = Info(file, gEfiFileInfoGuid);
  FileInfo(record)->FileSize = 150000;
  EXPECT_EQ(file->SetInfo(file, &gEfiFileInfoGuid, record.size(), record.data()), EFI_SUCCESS);
  EXPECT_TRUE(contents(file) == std::string(70000, '\0') + "data" + std::string(150000 - 70004, '\0'));
  EXPECT_EQ(file->Close(file), EFI_SUCCESS);
  EXPECT_EQ(Unmount(), 0) << "fsck.fat found faults";
}

// The firmware writes its own files on the volume with its own FAT code between our calls, and says so
// through the platform's count: what we write after that takes none of their clusters, and a file it
// replaced is not taken for ours.
TEST_F(FatFileTest, AnotherWriterBetweenCallsKeepsItsClusters) {
  // Text, so that mtype's output compares as it stands; each seed its own letters.
  auto pattern = [](char seed, size_t size) {
    std::string bytes(size, seed);
    for (size_t i = 0; i < size; ++i) {
      bytes[i] = char('A' + (seed + i) % 26 + (i % 2) * 32);
    }
    return bytes;
  };
  auto write = [](EFI_FILE_PROTOCOL *file, const std::string &bytes) {
    UINTN size = bytes.size();
    EXPECT_EQ(file->Write(file, &size, const_cast<char *>(bytes.data())), EFI_SUCCESS);
  };
  auto put = [&](const std::string &name, const std::string &bytes) {
    const std::string source = (scratch_ / name).string();
    std::FILE *file = std::fopen(source.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    Tool("mcopy -o -i " + image_ + " " + source + " ::" + name);
    ++gOutsideWrites;
  };
  const std::string ours = pattern('a', 20000);
  EFI_FILE_PROTOCOL *growing = Open(u"growing.bin", kCreate);
  write(growing, ours.substr(0, 3000));
  put("vars.bin", pattern('v', 9000));
  write(growing, ours.substr(3000));
  EFI_FILE_PROTOCOL *after = Open(u"after.bin", kCreate);
  write(after, pattern('b', 30000));
  put("vars.bin", pattern('w', 40000));  // replaced by a larger file, on clusters of its choosing
  write(after, pattern('c', 5000));
  EXPECT_EQ(growing->Close(growing), EFI_SUCCESS);
  EXPECT_EQ(after->Close(after), EFI_SUCCESS);

  EXPECT_EQ(Unmount(), 0) << "fsck.fat found faults";
  EXPECT_TRUE(Tool("mtype -i " + image_ + " ::growing.bin") == ours);
  EXPECT_TRUE(Tool("mtype -i " + image_ + " ::after.bin") == pattern('b', 30000) + pattern('c', 5000));
  EXPECT_TRUE(Tool("mtype -i " + image_ + " ::vars.bin") == pattern('w', 40000));
}

// A file read in pieces goes on along its chain as it is now: one handle reads on after another has cut
// the file short, let another file take the freed clusters and grown it again on clusters of its own.
TEST_F(FatFileTest, ReadsFollowAChainChangedThroughAnotherHandle) {
  auto write = [](EFI_FILE_PROTOCOL *file, const std::string &bytes) {
    UINTN size = bytes.size();
    EXPECT_EQ(file->Write(file, &size, const_cast<char *>(bytes.data())), EFI_SUCCESS);
  };
  auto read = [](EFI_FILE_PROTOCOL *file, size_t size) {
    std::string bytes(size, '?');
    UINTN got = size;
    EXPECT_EQ(file->Read(file, &got, bytes.data()), EFI_SUCCESS);
    bytes.resize(got);
    return bytes;
  };
  std::vector<UINT8> volume = Info(root_, gEfiFileSystemInfoGuid);
  const size_t cluster = reinterpret_cast<EFI_FILE_SYSTEM_INFO *>(volume.data())->BlockSize;
  const std::string first(8 * cluster, 'a');
  const std::string again(8 * cluster, 'z');
  EFI_FILE_PROTOCOL *writer = Open(u"changing.bin", kCreate);
  write(writer, first);
  EFI_FILE_PROTOCOL *reader = Open(u"changing.bin", EFI_FILE_MODE_READ);
  // In two reads: the second starts well into the chain.
  EXPECT_EQ(read(reader, 3 * cluster), first.substr(0, 3 * cluster));
  EXPECT_EQ(read(reader, 2 * cluster + 10), first.substr(0, 2 * cluster + 10));
  std::vector<UINT8> record = Info(writer, gEfiFileInfoGuid);
  FileInfo(record)->FileSize = 100;
  EXPECT_EQ(writer->SetInfo(writer, &gEfiFileInfoGuid, record.size(), record.data()), EFI_SUCCESS);
  EFI_FILE_PROTOCOL *other = Open(u"other.bin", kCreate);
  write(other, std::string(7 * cluster, 'o'));
  EXPECT_EQ(writer->SetPosition(writer, 100), EFI_SUCCESS);
  write(writer, again.substr(100));
  EXPECT_EQ(read(reader, first.size()), again.substr(5 * cluster + 10));
  for (EFI_FILE_PROTOCOL *file : {writer, reader, other}) {
    EXPECT_EQ(file->Close(file), EFI_SUCCESS);
  }
  EXPECT_EQ(Unmount(), 0) << "fsck.fat found faults";
  EXPECT_TRUE(Tool("mtype -i " + image_ + " ::changing.bin") == first.substr(0, 100) + again.substr(100));
  EXPECT_TRUE(Tool("mtype -i " + image_ + " ::other.bin") == std::string(7 * cluster, 'o'));
}

// A chain that another writer left damaged is an error to read or to grow through, never a hang or a read
// of clusters the volume does not have; the file keeps its entry.
TEST_F(FatFileTest, DamagedChainsAreErrors) {
  struct Damage {
    const char *what;
    UINT32 secondLinksTo;  // with kFirst: the file's first cluster
  };
  constexpr UINT32 kFirst = 1;
  const Damage damages[] = {
      {"a loop back to the start", kFirst},
      {"a free cluster inside", 0},
      {"a link past the last cluster", 0x0FFFFFF0},
      {"an end before the size", 0x0FFFFFFF},
  };
  // The volume's geometry, from its boot sector.
  std::FILE *disk = std::fopen(image_.c_str(), "r+b");
  ASSERT_NE(disk, nullptr);
  UINT8 boot[64];
  ASSERT_EQ(std::fread(boot, 1, sizeof boot, disk), sizeof boot);
  const long sectorBytes = boot[11] | boot[12] << 8;
  const long tableAt = (boot[14] | boot[15] << 8) * sectorBytes;
  const long tableBytes = long(boot[36] | boot[37] << 8 | boot[38] << 16 | UINT32(boot[39]) << 24) * sectorBytes;
  const UINTN clusterBytes = boot[13] * UINTN(sectorBytes);
  // Sets a cluster's entry in every copy of the table, as another writer would.
  auto setLink = [&](UINT32 cluster, UINT32 value) {
    const UINT8 bytes[4] = {UINT8(value), UINT8(value >> 8), UINT8(value >> 16), UINT8(value >> 24)};
    for (UINT8 copy = 0; copy < boot[16]; ++copy) {
      std::fseek(disk, tableAt + copy * tableBytes + long(cluster) * 4, SEEK_SET);
      std::fwrite(bytes, 1, sizeof bytes, disk);
    }
    std::fflush(disk);
    ++gOutsideWrites;
  };
  const std::string data(4 * clusterBytes, 'd');
  for (const Damage &damage : damages) {
    const char16_t name[] = u"damaged.bin";
    EFI_FILE_PROTOCOL *file = Open(name, kCreate);
    UINTN size = data.size();
    ASSERT_EQ(file->Write(file, &size, const_cast<char *>(data.data())), EFI_SUCCESS);
    EXPECT_EQ(file->Close(file), EFI_SUCCESS);
    // mshowfat lists the file's clusters as <first-last> runs.
    const std::string runs = Tool("mshowfat -i " + image_ + " ::damaged.bin");
    const UINT32 first = UINT32(std::stoul(runs.substr(runs.find('<') + 1)));
    setLink(first + 1, damage.secondLinksTo == kFirst ? first : damage.secondLinksTo);

    file = Open(name, kReadWrite);
    std::string bytes(data.size(), '?');
    size = bytes.size();
    EXPECT_TRUE(EFI_ERROR(file->Read(file, &size, bytes.data()))) << damage.what;
    EXPECT_EQ(file->SetPosition(file, data.size()), EFI_SUCCESS);
    size = 10;
    EXPECT_TRUE(EFI_ERROR(file->Write(file, &size, const_cast<char *>("more bytes")))) << damage.what;
    EXPECT_EQ(file->Close(file), EFI_SUCCESS);
    EXPECT_NE(Tool("mdir -i " + image_ + " ::").find("damaged"), std::string::npos) << damage.what;
    // The next case starts from a sound volume: the chain is put back as it was.
    setLink(first + 1, first + 2);
    file = Open(name, kReadWrite);
    EXPECT_EQ(file->Delete(file), EFI_SUCCESS) << damage.what;
  }
  std::fclose(disk);
  EXPECT_EQ(Unmount(), 0) << "fsck.fat found faults";
}

}  // namespace
