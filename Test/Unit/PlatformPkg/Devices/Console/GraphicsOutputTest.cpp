// The display's block transfers: each operation on its rectangle, an overlapping copy on the screen, and the
// rectangles and arguments it refuses without touching a pixel.
#include <gtest/gtest.h>

#include "Core/Machine.h"
#include "Devices/Console/GraphicsOutput.h"

namespace hostfw::console {
namespace {

// The pixel's fields run Blue, Green, Red, Reserved, so red has its 0xFF third and blue has it
// first.
constexpr EFI_GRAPHICS_OUTPUT_BLT_PIXEL kRed{0, 0, 0xFF, 0}, kBlue{0xFF, 0, 0, 0}, kBlack{};

// The pixel is a plain C struct without a comparison of its own. Its type is global, so EXPECT_EQ,
// which compares inside GoogleTest's namespace, would not find this operator; the tests therefore
// write == inside EXPECT_TRUE.
bool operator==(EFI_GRAPHICS_OUTPUT_BLT_PIXEL a, EFI_GRAPHICS_OUTPUT_BLT_PIXEL b) {
  return a.Blue == b.Blue && a.Green == b.Green && a.Red == b.Red && a.Reserved == b.Reserved;
}

class GraphicsOutputTest : public testing::Test {
 protected:
  EFI_STATUS blt(EFI_GRAPHICS_OUTPUT_BLT_PIXEL *buffer, EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation, UINTN sx, UINTN sy,
                 UINTN dx, UINTN dy, UINTN width, UINTN height, UINTN delta = 0) {
    return gop->Blt(gop, buffer, operation, sx, sy, dx, dy, width, height, delta);
  }

  // The display is built from the machine's boot services, so the machine must be declared first;
  // it is then also destroyed last.
  Machine machine;
  GraphicsOutput display{*machine.BootServices()};
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = display.protocol();
};

TEST_F(GraphicsOutputTest, ModesAreDescribedInPoolTheCallerFrees) {
  // Modes are numbered 0 to 3, which makes 4 the first number QueryMode must refuse below.
  EXPECT_EQ(gop->Mode->MaxMode, 4u);
  EXPECT_EQ(gop->Mode->Mode, GraphicsOutput::kBootMode);
  EXPECT_EQ(gop->Mode->FrameBufferSize, 1024u * 768 * 4);
  UINTN size = 0;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info = nullptr;
  ASSERT_EQ(gop->QueryMode(gop, 1, &size, &info), EFI_SUCCESS);
  EXPECT_EQ(size, sizeof(*info));
  EXPECT_EQ(info->HorizontalResolution, 800u);
  EXPECT_EQ(info->VerticalResolution, 600u);
  EXPECT_EQ(info->PixelsPerScanLine, 800u);
  EXPECT_EQ(info->PixelFormat, PixelBlueGreenRedReserved8BitPerColor);
  // FreePool accepting the pointer shows that the description came from this machine's pool and
  // that the caller owns it.
  EXPECT_EQ(machine.BootServices()->FreePool(info), EFI_SUCCESS);
  EXPECT_EQ(gop->QueryMode(gop, 4, &size, &info), EFI_INVALID_PARAMETER);
  ASSERT_EQ(gop->SetMode(gop, 0), EFI_SUCCESS);
  EXPECT_EQ(gop->Mode->Info->HorizontalResolution, 640u);
  EXPECT_EQ(gop->Mode->FrameBufferSize, 640u * 480 * 4);
}

TEST_F(GraphicsOutputTest, TransfersMoveTheirRectangles) {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL fill = kRed;
  // A fill takes its colour from the first pixel of the buffer. Three by two at (10, 20) covers
  // columns 10 to 12 and rows 20 to 21, so (13, 21) and (10, 22) lie just outside.
  ASSERT_EQ(blt(&fill, EfiBltVideoFill, 0, 0, 10, 20, 3, 2), EFI_SUCCESS);
  EXPECT_TRUE(display.pixel(10, 20) == kRed && display.pixel(12, 21) == kRed);
  EXPECT_TRUE(display.pixel(13, 21) == kBlack && display.pixel(10, 22) == kBlack);

  // Out to a buffer of rows 5 pixels long (Delta in bytes), at (1, 1) in it.
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL buffer[5 * 3] = {};
  // Column 9 is black and column 10 red. With rows of 5 pixels, (1, 1) is element 1 * 5 + 1 = 6,
  // so 6 gets black, 7 red and, a row later, 12 red.
  ASSERT_EQ(blt(buffer, EfiBltVideoToBltBuffer, 9, 20, 1, 1, 2, 2, 5 * sizeof(buffer[0])), EFI_SUCCESS);
  EXPECT_TRUE(buffer[6] == kBlack && buffer[7] == kRed && buffer[12] == kRed && buffer[5] == kBlack);

  buffer[0] = kBlue;
  ASSERT_EQ(blt(buffer, EfiBltBufferToVideo, 0, 0, 1023, 767, 1, 1, 5 * sizeof(buffer[0])), EFI_SUCCESS);
  EXPECT_TRUE(display.pixel(1023, 767) == kBlue);

  // An overlapping copy one row down reads every row before it is overwritten.
  ASSERT_EQ(blt(nullptr, EfiBltVideoToVideo, 10, 20, 10, 21, 3, 2), EFI_SUCCESS);
  // Rows 20 and 21 land on 21 and 22, so row 22 turns red while the source row 20 keeps its
  // colour.
  EXPECT_TRUE(display.pixel(10, 20) == kRed && display.pixel(10, 22) == kRed);
}

TEST_F(GraphicsOutputTest, RefusedTransfersTouchNothing) {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL fill = kRed;
  // Here x and y are the destination on a 1024 by 768 screen: 1020 + 5 and 767 + 2 run over by
  // one. UINTN(-1) + 2 wraps to 1, so a bounds check on the plain sum would let it through.
  const struct {
    const char *name;
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL *buffer;
    EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation;
    UINTN x, y, width, height;
  } cases[] = {
      {"past the right edge", &fill, EfiBltVideoFill, 1020, 0, 5, 1},
      {"past the bottom", &fill, EfiBltBufferToVideo, 0, 767, 1, 2},
      {"wrapping around", &fill, EfiBltVideoFill, UINTN(-1), 0, 2, 1},
      {"nothing to move", &fill, EfiBltVideoFill, 0, 0, 0, 1},
      {"no buffer", nullptr, EfiBltVideoFill, 0, 0, 1, 1},
      {"no such operation", &fill, EfiGraphicsOutputBltOperationMax, 0, 0, 1, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(blt(c.buffer, c.operation, 0, 0, c.x, c.y, c.width, c.height), EFI_INVALID_PARAMETER);
  }
  // The table varies only the destination; this one breaks the source side, as 1000 + 30 exceeds
  // 1024. fill is a single pixel, so the refusal must come before anything is written to it.
  EXPECT_EQ(blt(&fill, EfiBltVideoToBltBuffer, 1000, 760, 0, 0, 30, 1), EFI_INVALID_PARAMETER);
  // These corners would be red had the first two cases been clipped to the screen instead of
  // refused.
  EXPECT_TRUE(display.pixel(1023, 0) == kBlack && display.pixel(0, 767) == kBlack);
}

}  // namespace
}  // namespace hostfw::console
