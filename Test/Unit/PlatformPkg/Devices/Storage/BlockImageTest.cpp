/*
 * Checks that a plain file serves as a disk of 512-byte blocks through the Block I/O protocol. The
 * fixture writes a file whose bytes tell which block they belong to, and each test opens it
 * through BlockImage and works on the protocol it returns. A table runs the same bad and good
 * requests as reads and as writes. The rest covers the media data, writes reaching the file, write
 * protection and files that cannot be opened.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "Devices/Storage/BlockImage.h"

namespace hostfw::storage {
namespace {

class BlockImageTest : public testing::Test {
 protected:
  void SetUp() override {
    path = std::filesystem::temp_directory_path() / ("block-" + std::to_string(::getpid()) + ".img");
    // 4196 bytes in all. Each byte holds its block number, 0 to 7, and the 100 bytes left over
    // hold 8.
    std::string bytes(8 * 512 + 100, '\0');  // eight blocks and a partial one
    for (size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = char(i / 512);
    }
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void TearDown() override { std::filesystem::remove(path); }

  std::unique_ptr<BlockImage> open(bool readOnly) {
    std::string error;
    auto image = BlockImage::Open(path.string(), readOnly, error);
    EXPECT_TRUE(image) << error;
    return image;
  }

  std::filesystem::path path;
};

TEST_F(BlockImageTest, MediaDescribesTheWholeBlocks) {
  auto image = open(false);
  const EFI_BLOCK_IO_MEDIA &media = *image->protocol()->Media;
  EXPECT_EQ(media.BlockSize, 512u);
  // 4196 / 512 is 8 whole blocks, numbered 0 to 7. The partial block cannot be reached.
  EXPECT_EQ(media.LastBlock, 7u);
  EXPECT_TRUE(media.MediaPresent);
  EXPECT_FALSE(media.RemovableMedia);
  EXPECT_FALSE(media.ReadOnly);
}

// One request and the status that both directions must return for it.
struct TransferCase {
  const char *name;
  UINT32 mediaId;
  EFI_LBA lba;
  UINTN size;
  bool nullBuffer;
  EFI_STATUS status;
};
void PrintTo(const TransferCase &c, std::ostream *os) {
  *os << c.name;
}

// Combines the image file of the fixture with the parameters of the table.
class Transfers : public BlockImageTest, public testing::WithParamInterface<TransferCase> {};

TEST_P(Transfers, AreCheckedLikeMedia) {
  const TransferCase &c = GetParam();
  auto image = open(false);
  EFI_BLOCK_IO_PROTOCOL *io = image->protocol();
  // The spare 512 bytes keep data() from being null even for a size of 0, so only nullBuffer
  // decides whether a null pointer is passed.
  std::vector<uint8_t> buffer(c.size + 512);
  void *data = c.nullBuffer ? nullptr : buffer.data();
  EXPECT_EQ(io->ReadBlocks(io, c.mediaId, c.lba, c.size, data), c.status);
  // The write puts back what was just read, and both directions must apply the same checks.
  EXPECT_EQ(io->WriteBlocks(io, c.mediaId, c.lba, c.size, data), c.status);
}

// The image's media ID is 1. Two blocks from 6 end with the last block, 7, but two from 7 do not
// fit. For the highest LBA, adding 2 blocks would wrap round to 1 and seem in range, so the check
// must not rely on that sum.
INSTANTIATE_TEST_SUITE_P(Table, Transfers,
                         testing::Values(TransferCase{"OneBlock", 1, 0, 512, false, EFI_SUCCESS},
                                         TransferCase{"UpToTheLastBlock", 1, 6, 1024, false, EFI_SUCCESS},
                                         TransferCase{"ZeroLengthProbe", 1, 0, 0, true, EFI_SUCCESS},
                                         TransferCase{"OtherMedia", 2, 0, 512, false, EFI_MEDIA_CHANGED},
                                         TransferCase{"PartialBlock", 1, 0, 100, false, EFI_BAD_BUFFER_SIZE},
                                         TransferCase{"PastTheEnd", 1, 7, 1024, false, EFI_INVALID_PARAMETER},
                                         TransferCase{"StartPastTheEnd", 1, 8, 512, false, EFI_INVALID_PARAMETER},
                                         TransferCase{"HugeLbaDoesNotWrap", 1, ~EFI_LBA(0), 1024, false,
                                                      EFI_INVALID_PARAMETER},
                                         TransferCase{"NoBuffer", 1, 0, 512, true, EFI_INVALID_PARAMETER}),
                         [](const testing::TestParamInfo<TransferCase> &info) { return std::string(info.param.name); });

TEST_F(BlockImageTest, WritesReachTheFileAndReadsSeeThem) {
  auto image = open(false);
  EFI_BLOCK_IO_PROTOCOL *io = image->protocol();
  std::vector<uint8_t> blocks(1024, 0xA5);
  // Blocks 3 and 4 are written and blocks 2 to 4 read back, so the first 512 bytes show the old
  // content and the other 1024 the new.
  ASSERT_EQ(io->WriteBlocks(io, 1, 3, blocks.size(), blocks.data()), EFI_SUCCESS);
  ASSERT_EQ(io->FlushBlocks(io), EFI_SUCCESS);
  std::vector<uint8_t> back(1536);
  ASSERT_EQ(io->ReadBlocks(io, 1, 2, back.size(), back.data()), EFI_SUCCESS);
  EXPECT_EQ(back[0], 2);  // block 2 untouched
  EXPECT_EQ(back[512], 0xA5);
  EXPECT_EQ(back[1535], 0xA5);
  // Writing inside the image neither grows the file nor cuts off its partial block.
  EXPECT_EQ(std::filesystem::file_size(path), 8u * 512 + 100);
}

TEST_F(BlockImageTest, ReadOnlyImageRefusesWrites) {
  auto image = open(true);
  EFI_BLOCK_IO_PROTOCOL *io = image->protocol();
  std::vector<uint8_t> block(512);
  EXPECT_TRUE(io->Media->ReadOnly);
  EXPECT_EQ(io->WriteBlocks(io, 1, 0, block.size(), block.data()), EFI_WRITE_PROTECTED);
  // Only writing is refused; the same range can still be read.
  EXPECT_EQ(io->ReadBlocks(io, 1, 0, block.size(), block.data()), EFI_SUCCESS);
}

TEST(BlockImage, TooSmallOrMissingFileIsAClearError) {
  std::string error;
  EXPECT_FALSE(BlockImage::Open("/nonexistent.img", false, error));
  EXPECT_EQ(error, "/nonexistent.img: No such file or directory");
  // This path exists and opens, but holds no block, so it gets its own message and not one from
  // the system.
  EXPECT_FALSE(BlockImage::Open("/dev/null", true, error));
  EXPECT_EQ(error, "/dev/null: not an image file of at least one 512-byte block");
}

}  // namespace
}  // namespace hostfw::storage
