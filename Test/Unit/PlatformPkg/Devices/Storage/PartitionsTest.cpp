// A partitioned image made by sfdisk, mkfs.fat and mtools: the table is read and the FAT
// partition is served through block I/O limited to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Devices/Storage/BlockImage.h"
#include "Devices/Storage/Fat/FatImageFileSystem.h"
#include "Devices/Storage/Partitions.h"

namespace hostfw::storage {
namespace {

class PartitionedImage : public testing::Test {
 protected:
  // The 8 MiB image has 16384 sectors of 512 bytes. The partition starts at 2048, which is the
  // @@1M given to mcopy, and takes the remaining 14336, which is 7168 blocks of 1 KiB for
  // mkfs.fat. One sector per cluster gives enough clusters for FAT16. The commands are joined with
  // &&, so a failing step makes the whole result nonzero.
  void SetUp() override {
    path = std::filesystem::temp_directory_path() / ("parts-" + std::to_string(::getpid()) + ".img");
    // The temporary stream closes at the end of the statement, so the text is on disk before mcopy
    // reads it.
    std::ofstream(path.string() + ".txt") << "partitioned";
    std::string image = path.string();
    std::string commands = "truncate -s 8M " + image + " && echo 'start=2048, type=06' | sfdisk -q " + image +
                           " && mkfs.fat --offset 2048 -F 16 -s 1 " + image + " 7168 >/dev/null" +
                           " && MTOOLS_SKIP_CHECK=1 mcopy -i " + image + "@@1M " + image + ".txt ::hello.txt";
    ASSERT_EQ(std::system(commands.c_str()), 0);
    std::string error;
    disk = BlockImage::Open(image, false, error);
    ASSERT_TRUE(disk) << error;
  }
  void TearDown() override {
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + ".txt");
  }

  std::filesystem::path path;
  std::unique_ptr<BlockImage> disk;
};

TEST_F(PartitionedImage, TableGivesTheFatPartition) {
  std::vector<Partition> partitions = ReadMbrPartitions(*disk->protocol());
  ASSERT_EQ(partitions.size(), 1u);
  EXPECT_EQ(partitions[0].number, 1u);
  EXPECT_EQ(partitions[0].type, 0x06);
  EXPECT_EQ(partitions[0].start, 2048u);
  EXPECT_EQ(partitions[0].size, 14336u);

  // Blocks are numbered from the partition's start: its block 0 is disk block 2048 and its last is
  // 14336 - 1 = 14335.
  PartitionBlockIo partition(*disk->protocol(), partitions[0]);
  EFI_BLOCK_IO_PROTOCOL *io = partition.protocol();
  EXPECT_TRUE(io->Media->LogicalPartition);
  EXPECT_EQ(io->Media->LastBlock, 14335u);
  std::vector<uint8_t> block(1024);
  // 1024 bytes are two blocks, so the read would need block 14336, one more than there is.
  EXPECT_EQ(io->ReadBlocks(io, 1, 14335, 1024, block.data()), EFI_INVALID_PARAMETER);  // past the partition
  // An empty read succeeds without a buffer.
  EXPECT_EQ(io->ReadBlocks(io, 1, 0, 0, nullptr), EFI_SUCCESS);

  std::string error;
  // Opened on the partition's block I/O, so the FAT boot sector is found at block 0 without
  // knowing the offset.
  auto fileSystem = fat::FatImageFileSystem::Open(*io, nullptr, error);
  ASSERT_TRUE(fileSystem) << error;
  EFI_FILE_PROTOCOL *root = nullptr;
  ASSERT_EQ(fileSystem->protocol()->OpenVolume(fileSystem->protocol(), &root), EFI_SUCCESS);
  EFI_FILE_PROTOCOL *file = nullptr;
  ASSERT_EQ(root->Open(root, &file, const_cast<CHAR16 *>(u"hello.txt"), EFI_FILE_MODE_READ, 0), EFI_SUCCESS);
  char text[16] = {};
  // Holds the buffer's capacity going in and the bytes read coming out, 11 here.
  UINTN size = sizeof text;
  ASSERT_EQ(file->Read(file, &size, text), EFI_SUCCESS);
  EXPECT_EQ(std::string(text, size), "partitioned");
}

// A file system that begins at block 0 has a boot sector there, which ends in the same 0x55 0xAA
// signature as a partition table. The signature alone must therefore not yield partitions.
TEST(Partitions, SuperfloppyHasNoTable) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("floppy-" + std::to_string(::getpid()));
  ASSERT_EQ(std::system(("mkfs.fat -C " + path.string() + " 1440 >/dev/null").c_str()), 0);
  std::string error;
  auto disk = BlockImage::Open(path.string(), true, error);
  ASSERT_TRUE(disk) << error;
  EXPECT_TRUE(ReadMbrPartitions(*disk->protocol()).empty());
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace hostfw::storage
