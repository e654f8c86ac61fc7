// The floors under a copy on real firmware, each with a mark on the console after it for the host to time:
// 16 MiB read and written back unchanged through the block I/O of the first file system's partition in 1 MiB
// calls, then \big.bin read and written to \floor.bin through that file system in 1 MiB calls.
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/SimpleFileSystem.h>
#include <Guid/FileInfo.h>

EFI_STATUS EFIAPI BlockIoTimingEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

constexpr UINTN kBytes = 16u << 20;
constexpr UINTN kChunk = 1u << 20;

EFI_HANDLE FirstVolume() {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimpleFileSystemProtocolGuid, nullptr, &Count, &Handles))) {
    return nullptr;
  }
  EFI_HANDLE Volume = Count == 0 ? nullptr : Handles[0];
  gBS->FreePool(Handles);
  return Volume;
}

// Reads the file, or writes it from the buffer, in 1 MiB calls.
EFI_STATUS FilePass(EFI_HANDLE Volume, const CHAR16 *Name, UINT8 *Buffer, bool Write) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem = nullptr;
  EFI_FILE_PROTOCOL *Root = nullptr;
  EFI_STATUS Status =
      gBS->HandleProtocol(Volume, &gEfiSimpleFileSystemProtocolGuid, reinterpret_cast<VOID **>(&FileSystem));
  if (!EFI_ERROR(Status)) {
    Status = FileSystem->OpenVolume(FileSystem, &Root);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_FILE_PROTOCOL *File = nullptr;
  const UINT64 Mode = Write ? EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE : EFI_FILE_MODE_READ;
  Status = Root->Open(Root, &File, const_cast<CHAR16 *>(Name), Mode, 0);
  Root->Close(Root);
  for (UINTN Offset = 0; !EFI_ERROR(Status) && Offset < kBytes; Offset += kChunk) {
    UINTN Size = kChunk;
    Status = Write ? File->Write(File, &Size, Buffer + Offset) : File->Read(File, &Size, Buffer + Offset);
    if (!EFI_ERROR(Status) && Size != kChunk) {
      Status = EFI_END_OF_FILE;
    }
  }
  if (File != nullptr) {
    File->Close(File);
  }
  return Status;
}

// Reads, or writes back what was read, kBytes from the partition's start.
EFI_STATUS Pass(EFI_BLOCK_IO_PROTOCOL *BlockIo, UINT8 *Buffer, bool Write) {
  const UINT32 Media = BlockIo->Media->MediaId;
  for (UINTN Offset = 0; Offset < kBytes; Offset += kChunk) {
    const EFI_LBA Lba = Offset / BlockIo->Media->BlockSize;
    const EFI_STATUS Status = Write ? BlockIo->WriteBlocks(BlockIo, Media, Lba, kChunk, Buffer + Offset)
                                    : BlockIo->ReadBlocks(BlockIo, Media, Lba, kChunk, Buffer + Offset);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return BlockIo->FlushBlocks(BlockIo);
}

}  // namespace

EFI_STATUS EFIAPI BlockIoTimingEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  EFI_HANDLE Volume = FirstVolume();
  EFI_BLOCK_IO_PROTOCOL *BlockIo = nullptr;
  if (Volume != nullptr) {
    gBS->HandleProtocol(Volume, &gEfiBlockIoProtocolGuid, reinterpret_cast<VOID **>(&BlockIo));
  }
  // Pages meet any media's alignment.
  EFI_PHYSICAL_ADDRESS Pages = 0;
  if (BlockIo == nullptr || BlockIo->Media->LastBlock * BlockIo->Media->BlockSize < kBytes ||
      EFI_ERROR(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, EFI_SIZE_TO_PAGES(kBytes), &Pages))) {
    PrintToConOut(u"BlockIoTiming: no volume of 16 MiB\r\n");
    return EFI_NOT_FOUND;
  }
  auto *Buffer = reinterpret_cast<UINT8 *>(UINTN(Pages));
  PrintToConOut(u"blockio-before\r\n");
  EFI_STATUS Status = Pass(BlockIo, Buffer, false);
  PrintToConOut(u"blockio-read %r\r\n", Status);
  if (!EFI_ERROR(Status)) {
    Status = Pass(BlockIo, Buffer, true);
  }
  PrintToConOut(u"blockio-written %r\r\n", Status);
  if (!EFI_ERROR(Status)) {
    Status = FilePass(Volume, u"\\big.bin", Buffer, false);
  }
  PrintToConOut(u"file-read %r\r\n", Status);
  if (!EFI_ERROR(Status)) {
    Status = FilePass(Volume, u"\\floor.bin", Buffer, true);
  }
  PrintToConOut(u"file-written %r\r\nBlockIoTiming: %r\r\n", Status, Status);
  gBS->FreePages(Pages, EFI_SIZE_TO_PAGES(kBytes));
  return Status;
}
