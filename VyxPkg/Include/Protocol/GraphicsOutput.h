// EFI_GRAPHICS_OUTPUT_PROTOCOL: a display's modes, its frame buffer and the block transfers that draw on it.
#pragma once

#include <Uefi.h>

// Describes a display's modes to a caller, switches between them and draws. The protocol's Mode
// member points at the current state, and its Info describes the mode now in force; QueryMode
// describes a mode by number without switching to it. SetMode can change the resolution, the pixel
// layout and the frame buffer, so values read through Mode earlier must be read again after it.
// Blt draws whatever the pixel format is, while direct writes to FrameBufferBase need a format
// other than PixelBltOnly.
enum EFI_GRAPHICS_PIXEL_FORMAT : UINT32 {
  PixelRedGreenBlueReserved8BitPerColor,
  PixelBlueGreenRedReserved8BitPerColor,
  PixelBitMask,
  // The masks in PixelInformation give the pixel layout for this format; the two formats above fix
  // it themselves.
  PixelBltOnly,
  PixelFormatMax
};

struct EFI_PIXEL_BITMASK {
  UINT32 RedMask;
  UINT32 GreenMask;
  UINT32 BlueMask;
  UINT32 ReservedMask;
};

struct EFI_GRAPHICS_OUTPUT_MODE_INFORMATION {
  UINT32 Version;
  UINT32 HorizontalResolution;
  UINT32 VerticalResolution;
  EFI_GRAPHICS_PIXEL_FORMAT PixelFormat;
  EFI_PIXEL_BITMASK PixelInformation;
  // Can exceed HorizontalResolution when rows are padded, so step rows by this: with 1366 visible
  // pixels and 1376 per line, pixel (0, 1) has index 1376, not 1366.
  UINT32 PixelsPerScanLine;
};
// Nine 4-byte fields: three, the format, four masks and the line length.
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION) == 36);

struct EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE {
  // A count, so valid mode numbers run from 0 to MaxMode - 1.
  UINT32 MaxMode;
  UINT32 Mode;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info;
  UINTN SizeOfInfo;
  EFI_PHYSICAL_ADDRESS FrameBufferBase;
  UINTN FrameBufferSize;
};

struct EFI_GRAPHICS_OUTPUT_PROTOCOL;

// Info receives a pool copy of the mode's description that the caller frees.
using EFI_GRAPHICS_OUTPUT_PROTOCOL_QUERY_MODE = EFI_STATUS(EFIAPI *)(IN EFI_GRAPHICS_OUTPUT_PROTOCOL *This,
                                                                     IN UINT32 ModeNumber, OUT UINTN *SizeOfInfo,
                                                                     OUT EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info);

using EFI_GRAPHICS_OUTPUT_PROTOCOL_SET_MODE = EFI_STATUS(EFIAPI *)(IN EFI_GRAPHICS_OUTPUT_PROTOCOL *This,
                                                                   IN UINT32 ModeNumber);

// Blt buffers keep this byte order even when the frame buffer's format differs; Blt converts.
struct EFI_GRAPHICS_OUTPUT_BLT_PIXEL {
  UINT8 Blue;
  UINT8 Green;
  UINT8 Red;
  UINT8 Reserved;
};

enum EFI_GRAPHICS_OUTPUT_BLT_OPERATION : UINT32 {
  // Reads a single pixel, the first of BltBuffer, and repeats it over the rectangle.
  EfiBltVideoFill,
  EfiBltVideoToBltBuffer,
  EfiBltBufferToVideo,
  EfiBltVideoToVideo,
  EfiGraphicsOutputBltOperationMax
};

// Delta is the byte length of one row of BltBuffer; 0 means Width pixels.
using EFI_GRAPHICS_OUTPUT_PROTOCOL_BLT = EFI_STATUS(EFIAPI *)(IN EFI_GRAPHICS_OUTPUT_PROTOCOL *This,
                                                              IN OUT EFI_GRAPHICS_OUTPUT_BLT_PIXEL *BltBuffer OPTIONAL,
                                                              IN EFI_GRAPHICS_OUTPUT_BLT_OPERATION BltOperation,
                                                              IN UINTN SourceX, IN UINTN SourceY, IN UINTN DestinationX,
                                                              IN UINTN DestinationY, IN UINTN Width, IN UINTN Height,
                                                              IN UINTN Delta OPTIONAL);

struct EFI_GRAPHICS_OUTPUT_PROTOCOL {
  EFI_GRAPHICS_OUTPUT_PROTOCOL_QUERY_MODE QueryMode;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_SET_MODE SetMode;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_BLT Blt;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *Mode;
};
static_assert(OFFSET_OF(EFI_GRAPHICS_OUTPUT_PROTOCOL, Mode) == 3 * sizeof(VOID *));

inline constinit EFI_GUID gEfiGraphicsOutputProtocolGuid = {
    0x9042a9de, 0x23dc, 0x4a38, {0x96, 0xfb, 0x7a, 0xde, 0xd0, 0x80, 0x51, 0x6a}};
