// The image chain of a ROM: every header and data structure is checked to lie inside the file before it is
// read, and an image of length 0 ends the chain (it would never reach the next one).
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Decompress.h>

#include "LoadPciRom.h"

namespace {

constexpr UINT16 kRomSignature = 0xAA55;
constexpr UINT32 kEfiSignature = 0x0EF1;
constexpr UINT32 kPcirSignature = 0x52494350;  // "PCIR"
constexpr UINT8 kCodeTypeEfi = 3;
constexpr UINT16 kSubsystemBootDriver = 11;
constexpr UINT16 kSubsystemRuntimeDriver = 12;
// Reaches through the 16-bit pointer at offset 24, the last header field read here.
constexpr UINTN kRomHeaderSize = 26;
constexpr UINTN kPcirSize = 24;
constexpr UINTN kBlock = 512;

// Joins single bytes, low byte first, so the address need not be aligned: the bytes 55 AA give
// 0xAA55.
UINT16 Read16(CONST UINT8 *At) {
  return static_cast<UINT16>(At[0] | (At[1] << 8));
}
UINT32 Read32(CONST UINT8 *At) {
  return Read16(At) | (static_cast<UINT32>(Read16(At + 2)) << 16);
}

// The expanded driver in a pool buffer, or NULL when it cannot be expanded.
UINT8 *Expand(CONST UINT8 *Image, UINTN Length, UINT32 *Size) {
  EFI_DECOMPRESS_PROTOCOL *Decompress = nullptr;
  UINT32 ScratchSize = 0;
  // GetInfo reads the sizes from the compressed data's own header, so both buffers can be
  // allocated before expanding. Length fits in 32 bits, as it comes from a 16-bit count of
  // 512-byte blocks, at most 33553920.
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiDecompressProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Decompress))) ||
      EFI_ERROR(Decompress->GetInfo(Decompress, const_cast<UINT8 *>(Image), static_cast<UINT32>(Length), Size,
                                    &ScratchSize))) {
    return nullptr;
  }
  auto *Expanded = static_cast<UINT8 *>(PoolAllocZero(*Size != 0 ? *Size : 1));
  VOID *Scratch = PoolAllocZero(ScratchSize);
  // The scratch buffer is released on every return, while the expanded one passes to the caller on
  // success.
  ShellPoolGuard Guard{Scratch};
  if (Expanded == nullptr || Scratch == nullptr ||
      EFI_ERROR(Decompress->Decompress(Decompress, const_cast<UINT8 *>(Image), static_cast<UINT32>(Length), Expanded,
                                       *Size, Scratch, ScratchSize))) {
    ShellFreeIfSet(Expanded);
    return nullptr;
  }
  return Expanded;
}

// Loads and starts one driver image; its start status, or an error (reported) when it did not load or start.
EFI_STATUS StartDriver(CONST UINT8 *Image, UINTN Length, CONST CHAR16 *FileName, UINTN Index) {
  CHAR16 Name[280];
  // The index gives each image of a file its own path, for example card.rom[1].
  UnicodeFormat(Name, sizeof(Name), u"%s[%d]", FileName, Index);
  EFI_DEVICE_PATH_PROTOCOL *Path = BuildFileDevicePath(nullptr, Name);
  ShellPoolGuard Guard{Path};
  EFI_HANDLE Handle = nullptr;
  if (Path == nullptr ||
      EFI_ERROR(gBS->LoadImage(TRUE, gImageHandle, Path, const_cast<UINT8 *>(Image), Length, &Handle))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_LOADPCIROM_LOAD_FAIL, gDebug1PackageHandle, u"loadpcirom", FileName, Index);
    return EFI_LOAD_ERROR;
  }
  const EFI_STATUS Status = gBS->StartImage(Handle, nullptr, nullptr);
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_LOADPCIROM_START_FAIL, gDebug1PackageHandle, u"loadpcirom", FileName, Index);
  }
  return Status;
}

}  // namespace

EFI_STATUS LoadPciRomDrivers(IN CONST UINT8 *RomBar, IN UINTN RomSize, IN CONST CHAR16 *FileName) {
  EFI_STATUS Result = EFI_NOT_FOUND;
  UINTN Offset = 0;
  // Offset stays below RomSize inside the loop, so RomSize - Offset cannot wrap. An empty file
  // skips the loop and gives EFI_NOT_FOUND.
  for (UINTN Index = 0; Offset < RomSize; Index++) {
    CONST UINT8 *Header = RomBar + Offset;
    if (RomSize - Offset < kRomHeaderSize || Read16(Header) != kRomSignature) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_LOADPCIROM_CORRUPT, gDebug1PackageHandle, u"loadpcirom", FileName, Index);
      return Result;
    }
    const UINTN PcirOffset = Read16(Header + 24);
    // This must come before any read through Pcir. The offset has at most 16 bits, so the sum
    // cannot overflow.
    if (PcirOffset == 0 || PcirOffset % 4 != 0 || PcirOffset + kPcirSize > RomSize - Offset) {
      return Result;
    }
    CONST UINT8 *Pcir = Header + PcirOffset;
    // Lengths are stored in blocks: 0x40 means 64 * 512 = 32768 bytes.
    const UINTN ImageLength = Read16(Pcir + 16) * kBlock;
    if (Read32(Pcir) != kPcirSignature || ImageLength == 0 || ImageLength > RomSize - Offset) {
      return Result;
    }
    const UINTN InitializationSize = Read16(Header + 2) * kBlock;
    const UINTN ImageOffset = Read16(Header + 22);
    const UINT16 Subsystem = Read16(Header + 8);
    const UINT16 Compression = Read16(Header + 12);
    // An image that fails one of these tests is passed over, not treated as an error. The two size
    // tests keep the driver inside its image and Length at 1 or more: 40 blocks with the driver at
    // offset 56 leave 20480 - 56 = 20424 bytes.
    if (Pcir[20] == kCodeTypeEfi && Read32(Header + 4) == kEfiSignature &&
        (Subsystem == kSubsystemBootDriver || Subsystem == kSubsystemRuntimeDriver) &&
        InitializationSize <= ImageLength && ImageOffset < InitializationSize && Compression <= 1) {
      CONST UINT8 *Image = Header + ImageOffset;
      UINTN Length = InitializationSize - ImageOffset;
      UINT8 *Expanded = nullptr;
      if (Compression == 1) {
        UINT32 Size = 0;
        Expanded = Expand(Image, Length, &Size);
        // A failed expansion leaves Image null, so the driver is skipped without a message and the
        // walk goes on.
        Image = Expanded;
        Length = Size;
      }
      if (Image != nullptr) {
        // A failed driver does not overwrite the success of an earlier one.
        if (const EFI_STATUS Started = StartDriver(Image, Length, FileName, Index); !EFI_ERROR(Started)) {
          Result = Started;
        }
      }
      ShellFreeIfSet(Expanded);
    }
    Offset += ImageLength;
    // Pcir still points into the image just handled, although Offset has moved on. Bit 7 marks the
    // last image, so data behind it is not examined.
    if ((Pcir[21] & 0x80) != 0) {
      break;
    }
  }
  return Result;
}
