/*
 * Implements a display in memory: the pixels live in frame_, while mode_ and info_ describe them
 * to callers, who reach mode_ straight through the protocol. The constructor and SetMode both
 * switch modes through enter, which keeps the description, the buffer and its published address in
 * step. Blt checks the screen rectangles against info_ and then fills or copies row by row.
 * QueryMode describes a mode without entering it.
 */
#include "Devices/Console/GraphicsOutput.h"

#include <algorithm>
#include <cstring>

namespace hostfw::console {

static_assert(kBoundProtocolLayout<EFI_GRAPHICS_OUTPUT_PROTOCOL, GraphicsOutput>);

namespace {

constexpr uint32_t kModeCount = sizeof(GraphicsOutput::kModes) / sizeof(GraphicsOutput::kModes[0]);

EFI_GRAPHICS_OUTPUT_MODE_INFORMATION InformationOf(Resolution screen) {
  // The last field, PixelsPerScanLine, equals the width: rows follow each other without padding,
  // which is why enter can size the buffer as width times height.
  return {0, screen.horizontal, screen.vertical, PixelBlueGreenRedReserved8BitPerColor, {}, screen.horizontal};
}

// Whether [start, start + length) lies in [0, limit), without overflow.
bool Within(UINTN start, UINTN length, UINTN limit) {
  // The first test keeps limit - start from wrapping below zero. With limit 1024 and start 1000, a
  // length of 24 fits and 25 does not; a plain start + length could wrap to a small number and
  // pass.
  return start <= limit && length <= limit - start;
}

}  // namespace

GraphicsOutput::GraphicsOutput(EFI_BOOT_SERVICES &bootServices)
    : bound_{{QueryMode, SetMode, Blt, &mode_}, this}, bootServices_(&bootServices) {
  mode_.MaxMode = kModeCount;
  mode_.Info = &info_;
  mode_.SizeOfInfo = sizeof(info_);
  enter(kBootMode);
}

// The mode must be below kModeCount, since kModes is indexed unchecked; SetMode tests it
// beforehand.
void GraphicsOutput::enter(uint32_t mode) {
  mode_.Mode = mode;
  info_ = InformationOf(kModes[mode]);
  frame_.assign(size_t(info_.HorizontalResolution) * info_.VerticalResolution, EFI_GRAPHICS_OUTPUT_BLT_PIXEL{});
  // Taken after assign, which may move the pixels to a new allocation, so an address read before a
  // mode change may no longer hold. Mode 2 has 1024 * 768 = 786432 pixels, which makes 3145728
  // bytes.
  mode_.FrameBufferBase = EFI_PHYSICAL_ADDRESS(reinterpret_cast<uintptr_t>(frame_.data()));
  mode_.FrameBufferSize = frame_.size() * sizeof(frame_[0]);
}

bool GraphicsOutput::inside(UINTN x, UINTN y, UINTN width, UINTN height) const {
  return Within(x, width, info_.HorizontalResolution) && Within(y, height, info_.VerticalResolution);
}

EFI_STATUS EFIAPI GraphicsOutput::QueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber, UINTN *SizeOfInfo,
                                            EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info) {
  if (This == nullptr || SizeOfInfo == nullptr || Info == nullptr || ModeNumber >= kModeCount) {
    return EFI_INVALID_PARAMETER;
  }
  GraphicsOutput &self = From(This);
  void *copy = nullptr;
  // The caller gets a pool copy of its own to free, and the out parameters are written only once
  // the allocation has succeeded.
  if (EFI_ERROR(self.bootServices_->AllocatePool(EfiBootServicesData, sizeof(**Info), &copy))) {
    return EFI_OUT_OF_RESOURCES;
  }
  *Info = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *>(copy);
  **Info = InformationOf(kModes[ModeNumber]);
  *SizeOfInfo = sizeof(**Info);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsOutput::SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (ModeNumber >= kModeCount) {
    return EFI_UNSUPPORTED;
  }
  From(This).enter(ModeNumber);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsOutput::Blt(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *BltBuffer,
                                      EFI_GRAPHICS_OUTPUT_BLT_OPERATION BltOperation, UINTN SourceX, UINTN SourceY,
                                      UINTN DestinationX, UINTN DestinationY, UINTN Width, UINTN Height, UINTN Delta) {
  // A copy on the screen is the one transfer without a buffer.
  const bool needsBuffer = BltOperation != EfiBltVideoToVideo;
  // The limit on Width keeps Width * sizeof(*BltBuffer) from overflowing in the row length and the
  // copies below. An empty rectangle is an error here, not a transfer of nothing.
  if (This == nullptr || (needsBuffer && BltBuffer == nullptr) || BltOperation >= EfiGraphicsOutputBltOperationMax ||
      Width == 0 || Height == 0 || Width > UINTN(-1) / sizeof(*BltBuffer)) {
    return EFI_INVALID_PARAMETER;
  }
  GraphicsOutput &self = From(This);
  // Delta counts bytes, not pixels: a buffer 100 pixels wide has a Delta of 400. Zero stands for
  // rows of exactly Width pixels.
  const UINTN rowBytes = Delta != 0 ? Delta : Width * sizeof(*BltBuffer);
  const UINTN stride = self.info_.PixelsPerScanLine;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL *frame = self.frame_.data();
  // The caller's buffer is as large as its rectangles say; only the screen's side can be checked.
  auto bufferRow = [&](UINTN x, UINTN y) {
    return reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL *>(reinterpret_cast<UINT8 *>(BltBuffer) + y * rowBytes) + x;
  };
  switch (BltOperation) {
    case EfiBltVideoFill:
      if (!self.inside(DestinationX, DestinationY, Width, Height)) {
        return EFI_INVALID_PARAMETER;
      }
      for (UINTN row = 0; row < Height; ++row) {
        // A fill reads just the first pixel of the buffer; the source coordinates and Delta play
        // no part.
        std::fill_n(frame + (DestinationY + row) * stride + DestinationX, Width, *BltBuffer);
      }
      return EFI_SUCCESS;
    case EfiBltVideoToBltBuffer:
      if (!self.inside(SourceX, SourceY, Width, Height)) {
        return EFI_INVALID_PARAMETER;
      }
      for (UINTN row = 0; row < Height; ++row) {
        std::memcpy(bufferRow(DestinationX, DestinationY + row), frame + (SourceY + row) * stride + SourceX,
                    Width * sizeof(*BltBuffer));
      }
      return EFI_SUCCESS;
    case EfiBltBufferToVideo:
      if (!self.inside(DestinationX, DestinationY, Width, Height)) {
        return EFI_INVALID_PARAMETER;
      }
      for (UINTN row = 0; row < Height; ++row) {
        std::memcpy(frame + (DestinationY + row) * stride + DestinationX, bufferRow(SourceX, SourceY + row),
                    Width * sizeof(*BltBuffer));
      }
      return EFI_SUCCESS;
    case EfiBltVideoToVideo:
      if (!self.inside(SourceX, SourceY, Width, Height) || !self.inside(DestinationX, DestinationY, Width, Height)) {
        return EFI_INVALID_PARAMETER;
      }
      // Rows move in the order that reads each before it is overwritten.
      for (UINTN step = 0; step < Height; ++step) {
        // Moving three rows down by one copies rows 2, 1, 0, so row 1 is read before row 0 lands
        // on it; moving up copies 0, 1, 2. When source and destination share a row, memmove
        // handles the overlap.
        const UINTN row = DestinationY > SourceY ? Height - 1 - step : step;
        std::memmove(frame + (DestinationY + row) * stride + DestinationX, frame + (SourceY + row) * stride + SourceX,
                     Width * sizeof(*BltBuffer));
      }
      return EFI_SUCCESS;
    case EfiGraphicsOutputBltOperationMax:
      break;
  }
  return EFI_INVALID_PARAMETER;
}

}  // namespace hostfw::console
