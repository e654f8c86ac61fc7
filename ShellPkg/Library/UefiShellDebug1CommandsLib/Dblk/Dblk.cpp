/*
 * Reads a few blocks from a block device and prints them as a hex dump. DblkMain passes RunDblk to
 * the library's argument handling; RunDblk checks the numbers, turns the mapping name into a
 * device path and that into a handle with block I/O, and DumpBlocks does the read and the output.
 * The arguments are checked before the device is looked up, and the protocol stays open just for
 * the dump.
 */
#include "Dblk.h"

#include <Internal/ShellPool.h>
#include <Library/DevicePathLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/BlockIo.h>

namespace {

constexpr SHELL_FLAG_ITEM kNoFlags[] = {{nullptr, ShellFlagPlain}};
// Larger requests are cut to this without a message.
constexpr UINT64 kMostBlocks = 0x10;

// A hexadecimal argument; Default when absent. An invalid text is reported and still converted.
UINT64 ReadHex(SHELL_ARG_PACKAGE *Package, UINTN Position, UINT64 Default, BOOLEAN *Valid) {
  CONST CHAR16 *Text = ShellArgsGetPositional(Package, Position);
  if (Text == nullptr) {
    return Default;
  }
  if (!ShellIsValidNumber(Text, TRUE)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INVALID, gDebug1PackageHandle, u"dblk", Text);
    *Valid = FALSE;
  }
  UINT64 Value = 0;
  ShellTextToUint64(Text, &Value, TRUE, FALSE);
  return Value;
}

// Blocks comes in as 1 to 0x10 from RunDblk; 0x10 blocks of 512 bytes make a Size of 0x2000.
SHELL_STATUS DumpBlocks(EFI_BLOCK_IO_PROTOCOL *BlockIo, UINT64 Lba, UINT64 Blocks) {
  EFI_BLOCK_IO_MEDIA *Media = BlockIo->Media;
  const UINT32 Size = static_cast<UINT32>(Blocks * Media->BlockSize);
  // An IoAlign of 0 means no demand on the buffer, and as 1 it can also serve as the divisor
  // below.
  const UINTN Align = Media->IoAlign != 0 ? Media->IoAlign : 1;
  VOID *Buffer = nullptr;
  UINT8 *Aligned = nullptr;
  // A medium without a block size allocates nothing, so Aligned stays null and the command ends
  // with the read error.
  if (Media->BlockSize == 0) {
    ShellPrintAt(-1, -1, u"  BlockSize: 0x%08x, BlockCount: 0x%08x\r\n", Media->BlockSize, static_cast<UINT32>(Blocks));
  } else {
    // The extra Align bytes leave room to round the start up.
    Buffer = PoolAllocZero(Size + Align);
    if (Buffer != nullptr) {
      // A buffer at 0x1008 with Align 0x200 gives 0x1207 / 0x200 * 0x200 = 0x1200.
      Aligned = reinterpret_cast<UINT8 *>((reinterpret_cast<UINTN>(Buffer) + Align - 1) / Align * Align);
    }
  }
  // The guard gets Buffer and not Aligned, because pool memory can only be freed by the address it
  // was allocated at.
  ShellPoolGuard Guard{Buffer};
  if (Aligned == nullptr || EFI_ERROR(BlockIo->ReadBlocks(BlockIo, Media->MediaId, Lba, Size, Aligned))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_READ_FAIL, gDebug1PackageHandle, u"dblk", u"BlockIo");
    return SHELL_DEVICE_ERROR;
  }
  ShellPrintAt(-1, -1, u"LBA %016LX Size %08x bytes BlkIo %0p\r\n", Lba, Size, BlockIo);
  ShellPrintHexDump(2, 0, Size, Aligned);
  return SHELL_SUCCESS;
}

SHELL_STATUS RunDblk(SHELL_ARG_PACKAGE *Package) {
  const UINTN Count = ShellArgsCountPositional(Package);
  // Position 0 is the command name, so 2 to 4 positional arguments mean a device and up to two
  // numbers.
  if (Count > 4 || Count < 2) {
    ShellPrintHiiAt(-1, -1, nullptr, Count > 4 ? STR_GEN_TOO_MANY : STR_GEN_TOO_FEW, gDebug1PackageHandle, u"dblk");
    return SHELL_INVALID_PARAMETER;
  }
  BOOLEAN Valid = TRUE;
  const UINT64 Lba = ReadHex(Package, 2, 0, &Valid);
  UINT64 Blocks = ReadHex(Package, 3, 1, &Valid);
  // An absent count defaults to 1, so a zero here comes from an argument that was given.
  if (Blocks == 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INVALID, gDebug1PackageHandle, u"dblk",
                    ShellArgsGetPositional(Package, 3));
    Valid = FALSE;
  }
  // Tested only after both numbers are read, so that one run reports each bad one.
  if (!Valid) {
    return SHELL_INVALID_PARAMETER;
  }
  Blocks = Blocks > kMostBlocks ? kMostBlocks : Blocks;
  CONST CHAR16 *Mapping = ShellArgsGetPositional(Package, 1);
  CONST EFI_DEVICE_PATH_PROTOCOL *Path = gShellProtocolInstance->GetDevicePathFromMap(Mapping);
  if (Path == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INVALID, gDebug1PackageHandle, u"dblk", Mapping);
    return SHELL_INVALID_PARAMETER;
  }
  EFI_DEVICE_PATH_PROTOCOL *Copy = DuplicateDevicePath(Path);
  // LocateDevicePath moves Cursor along the path, so Copy keeps the start for the free below.
  EFI_DEVICE_PATH_PROTOCOL *Cursor = Copy;
  EFI_HANDLE Handle = nullptr;
  const EFI_STATUS Located =
      Copy == nullptr ? EFI_OUT_OF_RESOURCES : gBS->LocateDevicePath(&gEfiBlockIoProtocolGuid, &Cursor, &Handle);
  // The path is not needed after the lookup, and freeing it before the result is tested covers
  // every return below.
  ShellFreeIfSet(Copy);
  if (Located == EFI_NOT_FOUND) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DBLK_NO_BLOCK_IO, gDebug1PackageHandle, u"dblk", Mapping, u"BlockIo");
    return SHELL_INVALID_PARAMETER;
  }
  EFI_BLOCK_IO_PROTOCOL *BlockIo = nullptr;
  // Failures other than EFI_NOT_FOUND, a failed path copy among them, end here without a message.
  if (EFI_ERROR(Located) ||
      EFI_ERROR(gBS->OpenProtocol(Handle, &gEfiBlockIoProtocolGuid, reinterpret_cast<VOID **>(&BlockIo), gImageHandle,
                                  nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return SHELL_NOT_FOUND;
  }
  const SHELL_STATUS Status = DumpBlocks(BlockIo, Lba, Blocks);
  gBS->CloseProtocol(Handle, &gEfiBlockIoProtocolGuid, gImageHandle, nullptr);
  return Status;
}

}  // namespace

SHELL_STATUS EFIAPI DblkMain(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1WithArguments(u"dblk", kNoFlags, FALSE, RunDblk);
}
