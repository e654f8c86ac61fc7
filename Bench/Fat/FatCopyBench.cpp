// cp of 16 MiB in the Shell's 1 MiB writes through FatFile on a FAT32 image of 512-byte and of 4 KiB
// clusters, counting the block I/O calls the copy takes against a goal of 32 per MiB.
#include <FatFile/FatFileSystem.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Devices/Storage/BlockImage.h"

namespace {

// Must stay a multiple of kChunk: the copy loop treats a read shorter than a chunk as a failure.
// 16 MiB in 1 MiB chunks is 16 rounds.
constexpr UINTN kCopyBytes = 16u << 20;
constexpr UINTN kChunk = 1u << 20;
constexpr double kCallsPerMebibyteGoal = 32;

VOID *Allocate(UINTN size) {
  return std::malloc(size);
}

EFI_TIME Now() {
  return EFI_TIME{2026, 7, 4, 11, 22, 34, 0, 0, 0, 0, 0};
}

constinit const FatCore::FatPlatform kPool{Allocate, std::free, Now, nullptr};

// Block I/O that counts its reads and writes on the way to the image.
struct CountingBlockIo {
  // Must stay the first member, because From casts the protocol pointer the file system passes
  // back straight to the enclosing object.
  EFI_BLOCK_IO_PROTOCOL protocol;
  EFI_BLOCK_IO_PROTOCOL *inner;
  UINT64 calls = 0;

  static CountingBlockIo &From(EFI_BLOCK_IO_PROTOCOL *This) { return *reinterpret_cast<CountingBlockIo *>(This); }
  static EFI_STATUS EFIAPI Reset(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN Extended) {
    return From(This).inner->Reset(From(This).inner, Extended);
  }
  static EFI_STATUS EFIAPI Read(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN Size, VOID *Buffer) {
    ++From(This).calls;
    return From(This).inner->ReadBlocks(From(This).inner, MediaId, Lba, Size, Buffer);
  }
  static EFI_STATUS EFIAPI Write(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN Size, VOID *Buffer) {
    ++From(This).calls;
    return From(This).inner->WriteBlocks(From(This).inner, MediaId, Lba, Size, Buffer);
  }
  // Flushes and resets are forwarded without being counted, so the figure holds transfers alone.
  static EFI_STATUS EFIAPI Flush(EFI_BLOCK_IO_PROTOCOL *This) {
    return From(This).inner->FlushBlocks(From(This).inner);
  }

  // Media is the device's own pointer, not a copy, so both protocols describe the same medium. The
  // device is not owned and must outlive this object.
  explicit CountingBlockIo(EFI_BLOCK_IO_PROTOCOL *device)
      : protocol{device->Revision, device->Media, Reset, Read, Write, Flush}, inner(device) {}
};

EFI_FILE_PROTOCOL *Open(EFI_FILE_PROTOCOL *root, const char16_t *name, UINT64 mode) {
  EFI_FILE_PROTOCOL *file = nullptr;
  return root->Open(root, &file, const_cast<CHAR16 *>(name), mode, 0) == EFI_SUCCESS ? file : nullptr;
}

void BM_CopyBlockCalls(benchmark::State &state) {
  // With mkfs.fat's 512-byte sectors, 1 gives 512-byte clusters and 8 gives 4 KiB ones. The image
  // size passed below is in 1 KiB blocks: 524288 of them are 512 MiB.
  const auto sectorsPerCluster = std::to_string(state.range(0));
  const std::filesystem::path image =
      std::filesystem::temp_directory_path() / ("fat-copy-bench-" + std::to_string(::getpid()) + ".img");
  const std::string source = image.string() + ".src";
  // 512 MiB (sparse): FAT32 at either cluster size.
  if (std::system(("mkfs.fat -C -F 32 -s " + sectorsPerCluster + " " + image.string() + " 524288 >/dev/null && " +
                   "head -c " + std::to_string(kCopyBytes) + " /dev/urandom > " + source + " && MTOOLS_SKIP_CHECK=1 " +
                   "mcopy -i " + image.string() + " " + source + " ::big.bin")
                      .c_str()) != 0) {
    state.SkipWithError("cannot make the image");
    return;
  }
  std::string error;
  std::unique_ptr<hostfw::storage::BlockImage> device = hostfw::storage::BlockImage::Open(image.string(), false, error);
  // The file system sees the wrapper instead of the device. Declared in this order, the file
  // system is destroyed first, then the wrapper, then the device beneath them.
  CountingBlockIo counting(device->protocol());
  FatCore::FatFileSystem fileSystem(kPool, counting.protocol, 0, nullptr);
  EFI_FILE_PROTOCOL *root = nullptr;
  // LastBlock is an index counted from zero, so the number of blocks is one more. A null result
  // from open means success.
  if (fileSystem.open(device->media().LastBlock + 1) != nullptr ||
      fileSystem.protocol()->OpenVolume(fileSystem.protocol(), &root) != EFI_SUCCESS) {
    state.SkipWithError("cannot open the volume");
    return;
  }
  std::vector<UINT8> chunk(kChunk);
  UINT64 calls = 0;
  for (auto _ : state) {
    // Opening both files and creating the copy fall inside the counted window, as does closing the
    // source; deleting the copy does not.
    UINT64 before = counting.calls;
    EFI_FILE_PROTOCOL *from = Open(root, u"big.bin", EFI_FILE_MODE_READ);
    EFI_FILE_PROTOCOL *to = Open(root, u"copy.bin", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE);
    // If either open failed the loop is skipped, and a missing copy is reported further down.
    for (UINTN done = 0; from != nullptr && to != nullptr && done < kCopyBytes; done += kChunk) {
      UINTN size = kChunk;
      if (from->Read(from, &size, chunk.data()) != EFI_SUCCESS || size != kChunk ||
          to->Write(to, &size, chunk.data()) != EFI_SUCCESS) {
        state.SkipWithError("the copy failed");
        // Leaves only the chunk loop, so the source is still closed and the copy deleted.
        break;
      }
    }
    if (from != nullptr) {
      from->Close(from);
    }
    calls += counting.calls - before;
    // Delete also closes the handle, so the copy needs no Close of its own. Removing it makes the
    // next iteration create the file and allocate its clusters again.
    if (to == nullptr || to->Delete(to) != EFI_SUCCESS) {
      state.SkipWithError("cannot make or remove the copy");
      break;
    }
  }
  root->Close(root);
  // The total over all iterations is divided by their number, giving calls per copy. The goal
  // beside it is 32 * 16 = 512.
  state.counters["blockCalls"] = benchmark::Counter(double(calls), benchmark::Counter::kAvgIterations);
  state.counters["goal"] = kCallsPerMebibyteGoal * double(kCopyBytes >> 20);
  std::filesystem::remove(image);
  std::filesystem::remove(source);
}
BENCHMARK(BM_CopyBlockCalls)->Arg(1)->Arg(8)->Iterations(3);

}  // namespace
