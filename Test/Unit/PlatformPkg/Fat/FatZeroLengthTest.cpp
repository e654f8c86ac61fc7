// The FAT code never hands the device a transfer of no blocks: some firmware's disks pass it on to their
// hardware queue, and QEMU's virtio disk stops the machine on a buffer of zero bytes.
#include <Fat/FatVolume.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Devices/Storage/BlockImage.h"

namespace {

VOID *Allocate(UINTN size) {
  return std::malloc(size);
}

EFI_TIME Now() {
  return EFI_TIME{2026, 6, 15, 12, 0, 0, 0, 0, 0, 0, 0};
}

constinit const FatCore::FatPlatform kPool{Allocate, std::free, Now, nullptr};

// The image's block I/O with every transfer of no bytes counted on its way through.
struct CountingDevice {
  // The volume gets this copy of the image's protocol, with its two transfer functions replaced by
  // the counting ones.
  EFI_BLOCK_IO_PROTOCOL protocol;
  // Transfers are passed on with this pointer as their protocol, so the image's functions see
  // their own object and not the copy.
  EFI_BLOCK_IO_PROTOCOL *image;
  int empty = 0;
};
// Read and Write ignore their protocol argument and find the counter here, so it must be set
// before the volume opens.
CountingDevice *gDevice = nullptr;

EFI_STATUS EFIAPI Read(EFI_BLOCK_IO_PROTOCOL *, UINT32 mediaId, EFI_LBA lba, UINTN size, VOID *buffer) {
  // The comparison adds 1 for an empty transfer and 0 for any other. The call is forwarded either
  // way, so counting does not change what the volume gets back.
  gDevice->empty += size == 0;
  return gDevice->image->ReadBlocks(gDevice->image, mediaId, lba, size, buffer);
}

EFI_STATUS EFIAPI Write(EFI_BLOCK_IO_PROTOCOL *, UINT32 mediaId, EFI_LBA lba, UINTN size, VOID *buffer) {
  gDevice->empty += size == 0;
  return gDevice->image->WriteBlocks(gDevice->image, mediaId, lba, size, buffer);
}

FatCore::FatName Name(const char16_t *text) {
  return {text, std::char_traits<char16_t>::length(text)};
}

TEST(FatZeroLength, EmptyReadsWritesAndSizesReachNoDevice) {
  auto scratch = std::filesystem::temp_directory_path() / ("fat-zero-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  const std::string image = (scratch / "disk.img").string();
  ASSERT_EQ(std::system(("mkfs.fat -C -F 12 -n ZERO " + image + " 2048 >/dev/null").c_str()), 0);
  std::string error;
  auto block = hostfw::storage::BlockImage::Open(image, false, error);
  ASSERT_TRUE(block) << error;
  // The aggregate copies the whole protocol, so its media pointer still describes the image; the
  // counter takes its default of 0.
  CountingDevice device{*block->protocol(), block->protocol()};
  device.protocol.ReadBlocks = Read;
  device.protocol.WriteBlocks = Write;
  gDevice = &device;
  {
    FatCore::FatVolume volume(kPool, device.protocol, 0);
    ASSERT_EQ(volume.open(block->media().LastBlock + 1), nullptr);
    const FatCore::FatName file[] = {Name(u"Empty.txt")};
    const FatCore::FatPath path{file, 1};
    char byte = 'x';
    UINTN size = 0;
    // A braced list is evaluated from left to right, so filling this array runs the steps in
    // order. The file has to be created first, and the read at 3000 needs the growth to 3000
    // before it.
    struct Step {
      const char *what;
      EFI_STATUS status;
    } steps[] = {
        {"create", volume.create({nullptr, 0}, file[0], false, 0)},
        {"write nothing", volume.write(path, 0, &byte, 0)},
        {"write nothing past the end", volume.write(path, 5000, &byte, 0)},
        {"read nothing", volume.read(path, 0, &byte, size)},
        {"grow", volume.resize(path, 3000)},
        {"read nothing within", (size = 0, volume.read(path, 100, &byte, size))},
        {"read at the end", (size = 1, volume.read(path, 3000, &byte, size))},
        {"shrink to nothing", volume.resize(path, 0)},
        {"flush", volume.flush()},
    };
    // The calls have all run by now; the loop only names the ones that failed.
    for (const Step &step : steps) {
      EXPECT_EQ(step.status, EFI_SUCCESS) << step.what;
    }
    // The last read asked for 1 byte at offset 3000 of a file of 3000 bytes, so the size must come
    // back as 0.
    EXPECT_EQ(size, 0u) << "a read at the end gave bytes";
  }
  // Counted after the volume's scope has ended, so transfers made by its destructor are included.
  EXPECT_EQ(device.empty, 0) << "transfers of no bytes reached the device";
  gDevice = nullptr;
  std::filesystem::remove_all(scratch);
}

}  // namespace
