// EFI_GRAPHICS_OUTPUT_PROTOCOL of the machine's display: a few standard modes, a frame buffer of 32-bit
// blue-green-red pixels in the current mode, and the block transfers on it. Nothing shows the pixels; the
// console's text (which follows the mode, see TextModes.h) is what a person sees.
#pragma once

#include <cstdint>
#include <vector>

#include "Devices/Common/BoundProtocol.h"
#include "Devices/Console/TextModes.h"
#include "Protocol/GraphicsOutput.h"

namespace hostfw::console {

class GraphicsOutput {
 public:
  static constexpr Resolution kModes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
  // The mode the machine boots in: its native one, larger than the boot menu's setup mode.
  static constexpr uint32_t kBootMode = 2;

  // Mode descriptions handed out by QueryMode come from the boot services' pool.
  explicit GraphicsOutput(EFI_BOOT_SERVICES &bootServices);
  GraphicsOutput(const GraphicsOutput &) = delete;
  GraphicsOutput &operator=(const GraphicsOutput &) = delete;

  EFI_GRAPHICS_OUTPUT_PROTOCOL *protocol() { return &bound_.protocol; }
  Resolution resolution() const { return kModes[mode_.Mode]; }
  // The pixel at (x, y) of the current mode.
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL pixel(uint32_t x, uint32_t y) const {
    return frame_[size_t(y) * info_.PixelsPerScanLine + x];
  }

 private:
  static GraphicsOutput &From(EFI_GRAPHICS_OUTPUT_PROTOCOL *This) { return Bound::From(This); }
  static EFI_STATUS EFIAPI QueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber, UINTN *SizeOfInfo,
                                     EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info);
  static EFI_STATUS EFIAPI SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber);
  static EFI_STATUS EFIAPI Blt(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *BltBuffer,
                               EFI_GRAPHICS_OUTPUT_BLT_OPERATION BltOperation, UINTN SourceX, UINTN SourceY,
                               UINTN DestinationX, UINTN DestinationY, UINTN Width, UINTN Height, UINTN Delta);

  // Switches to a mode and clears its frame buffer to black.
  void enter(uint32_t mode);
  bool inside(UINTN x, UINTN y, UINTN width, UINTN height) const;

  using Bound = BoundProtocol<EFI_GRAPHICS_OUTPUT_PROTOCOL, GraphicsOutput>;
  Bound bound_;
  EFI_BOOT_SERVICES *bootServices_;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode_{};
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info_{};
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> frame_;
};

}  // namespace hostfw::console
