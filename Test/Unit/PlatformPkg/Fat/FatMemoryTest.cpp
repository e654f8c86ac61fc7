// The FAT code on a firmware pool that runs dry: every change either happens or is refused, and the volume
// stays one that fsck.fat finds clean whichever allocation failed.
#include <Fat/FatVolume.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Devices/Storage/BlockImage.h"

namespace {

// Every grant and every refusal draws on this one counter. The test sets it anew before mounting
// and again before the changes, so each phase has an allowance of its own.
int gAllocationsLeft = 0;

VOID *Allocate(UINTN size) {
  // The count drops on refused calls too, so once the pool is dry it stays dry: with 2 left, two
  // calls succeed and the third and later ones get null.
  return gAllocationsLeft-- > 0 ? std::malloc(size) : nullptr;
}

EFI_TIME Now() {
  return EFI_TIME{2026, 6, 15, 12, 0, 0, 0, 0, 0, 0, 0};
}

// Freeing gives nothing back to the counter, so a budget limits the allocations made in total, not
// those held at once.
constinit const FatCore::FatPlatform kDryingPool{Allocate, std::free, Now, nullptr};

FatCore::FatName Name(const char16_t *text) {
  return {text, std::char_traits<char16_t>::length(text)};
}

int Shell(const std::string &command) {
  return std::system(("MTOOLS_SKIP_CHECK=1 " + command + " >/dev/null 2>&1").c_str());
}

TEST(FatMemory, EveryFailedAllocationLeavesACleanVolume) {
  auto scratch = std::filesystem::temp_directory_path() / ("fat-memory-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  const std::string pristine = (scratch / "pristine.img").string();
  const std::string image = (scratch / "disk.img").string();
  ASSERT_EQ(Shell("mkfs.fat -C -F 16 -n DRYPOOL " + pristine + " 16384"), 0);
  ASSERT_EQ(Shell("mmd -i " + pristine + " ::Docs"), 0);
  static char payload[20000];
  bool completed = false;
  // The budget grows by one until the whole chain succeeds, so the failure moves through each
  // allocation in turn. The bound of 400 ends the loop if the chain never completes.
  for (int budget = 0; budget < 400 && !completed; ++budget) {
    // The run before may have left the image half changed, so each budget starts from a fresh
    // copy.
    std::filesystem::copy_file(pristine, image, std::filesystem::copy_options::overwrite_existing);
    {
      std::string error;
      auto block = hostfw::storage::BlockImage::Open(image, false, error);
      ASSERT_TRUE(block) << error;
      FatCore::FatVolume volume(kDryingPool, *block->protocol(), 0);
      // Mounting gets ample allocations, so only the changes below can run dry.
      gAllocationsLeft = 1 << 20;
      ASSERT_EQ(volume.open(block->media().LastBlock + 1), nullptr);
      gAllocationsLeft = budget;
      const FatCore::FatName docs[] = {Name(u"Docs")};
      const FatCore::FatName sub[] = {Name(u"Docs"), Name(u"Sub dir")};
      const FatCore::FatName file[] = {Name(u"Docs"), Name(u"A long file name.txt")};
      const FatCore::FatName moved[] = {Name(u"Moved.txt")};
      // Each step goes on only when the one before it was done.
      completed = !EFI_ERROR(volume.create({docs, 1}, Name(u"Sub dir"), true, 0)) &&
                  !EFI_ERROR(volume.create({docs, 1}, Name(u"A long file name.txt"), false, 0)) &&
                  !EFI_ERROR(volume.write({file, 2}, 0, payload, sizeof payload)) &&
                  !EFI_ERROR(volume.resize({file, 2}, 5000)) &&
                  !EFI_ERROR(volume.rename({file, 2}, {nullptr, 0}, Name(u"Moved.txt"))) &&
                  !EFI_ERROR(volume.remove({sub, 2})) && !EFI_ERROR(volume.setLabel(Name(u"Renamed"))) &&
                  !EFI_ERROR(volume.remove({moved, 1}));
    }
    // The check waits until the block above has closed, when the volume and the image are
    // destroyed. With -n, fsck.fat only reports and repairs nothing.
    EXPECT_EQ(Shell("fsck.fat -n " + image), 0) << "with " << budget << " allocations";
  }
  EXPECT_TRUE(completed);
  std::filesystem::remove_all(scratch);
}

}  // namespace
