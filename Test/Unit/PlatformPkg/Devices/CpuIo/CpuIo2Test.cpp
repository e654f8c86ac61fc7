// CPU I/O 2 over a memory file and a port space: the widths, FIFO and fill forms, refusals outside the spaces
// or out of alignment, and the memory written back to its file at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Devices/CpuIo/CpuIo2.h"

namespace hostfw::devices {
namespace {

// The memory is a file of 64 bytes, each holding its own offset, placed at 0x1000 to 0x103F. A
// value read therefore tells which address it came from. The process id in the file name keeps
// parallel runs apart.
class CpuIo : public testing::Test {
 protected:
  void SetUp() override {
    file = std::filesystem::temp_directory_path() / ("cpu-memory-" + std::to_string(::getpid()));
    std::ofstream out(file, std::ios::binary);
    for (int index = 0; index < 64; ++index) {
      out.put(char(index));
    }
    // Closing flushes the bytes, which must be in the file before Create opens it.
    out.close();
    std::string error;
    device = CpuIo2::Create(file.string(), 0x1000, error);
    ASSERT_TRUE(device) << error;
    ASSERT_EQ(device->install(machine), EFI_SUCCESS);
    ASSERT_EQ(machine.BootServices()->LocateProtocol(&gEfiCpuIo2ProtocolGuid, nullptr, reinterpret_cast<VOID **>(&io)),
              EFI_SUCCESS);
  }
  void TearDown() override { std::filesystem::remove(file); }

  Machine machine;
  std::filesystem::path file;
  std::unique_ptr<CpuIo2> device;
  EFI_CPU_IO2_PROTOCOL *io = nullptr;
};

TEST_F(CpuIo, MemoryReadsAndWritesInUnitsFifoAndFill) {
  UINT32 words[2] = {};
  ASSERT_EQ(io->Mem.Read(io, EfiCpuIoWidthUint32, 0x1004, 2, words), EFI_SUCCESS);
  // Offsets 4 to 7 hold 04 05 06 07, which is 0x07060504 in little-endian order.
  EXPECT_EQ(words[0], 0x07060504u);
  EXPECT_EQ(words[1], 0x0B0A0908u);
  UINT8 fifo[3] = {};
  // In FIFO form the address stays and only the buffer advances, so all three reads return offset
  // 0x10. Ordinary reads would leave 0x12 in the last element.
  ASSERT_EQ(io->Mem.Read(io, EfiCpuIoWidthFifoUint8, 0x1010, 3, fifo), EFI_SUCCESS);
  EXPECT_EQ(fifo[2], 0x10);
  UINT16 fill = 0xBEEF;
  // The fill form is the reverse: the address advances and the one value is used again, leaving EF
  // BE EF BE.
  ASSERT_EQ(io->Mem.Write(io, EfiCpuIoWidthFillUint16, 0x1020, 2, &fill), EFI_SUCCESS);
  UINT8 bytes[4] = {};
  ASSERT_EQ(io->Mem.Read(io, EfiCpuIoWidthUint8, 0x1020, 4, bytes), EFI_SUCCESS);
  EXPECT_EQ(bytes[0], 0xEF);
  EXPECT_EQ(bytes[3], 0xBE);
}

TEST_F(CpuIo, AccessesOutsideTheSpacesOrOutOfAlignmentAreRefused) {
  UINT8 bytes[2] = {};
  EXPECT_EQ(io->Mem.Read(io, EfiCpuIoWidthUint8, 0xFFF, 1, bytes), EFI_UNSUPPORTED);
  // 0x103F is the last byte, so a count of 2 runs one past the end, while the count of 1 below
  // still fits.
  EXPECT_EQ(io->Mem.Read(io, EfiCpuIoWidthUint8, 0x103F, 2, bytes), EFI_UNSUPPORTED);
  EXPECT_EQ(io->Mem.Read(io, EfiCpuIoWidthUint8, 0x103F, 1, bytes), EFI_SUCCESS);
  // This count times 8 wraps around in 64 bits, so a range check on the plain product could take
  // it for a small access.
  EXPECT_EQ(io->Mem.Read(io, EfiCpuIoWidthUint64, 0x1000, ~UINTN(0), bytes), EFI_UNSUPPORTED);
  EXPECT_EQ(io->Mem.Read(io, EfiCpuIoWidthUint16, 0x1001, 1, bytes), EFI_UNSUPPORTED);
  EXPECT_EQ(io->Mem.Read(io, EfiCpuIoWidthMaximum, 0x1000, 1, bytes), EFI_INVALID_PARAMETER);
  EXPECT_EQ(io->Mem.Read(io, EfiCpuIoWidthUint8, 0x1000, 1, nullptr), EFI_INVALID_PARAMETER);
  // Port numbers have 16 bits, so 0x10000 is the first one outside the space.
  EXPECT_EQ(io->Io.Read(io, EfiCpuIoWidthUint8, 0x10000, 1, bytes), EFI_UNSUPPORTED);
}

TEST_F(CpuIo, PortsAreASpaceOfTheirOwnAndMemoryGoesBackToItsFile) {
  UINT8 value = 0x5A;
  ASSERT_EQ(io->Io.Write(io, EfiCpuIoWidthUint8, 0x80, 1, &value), EFI_SUCCESS);
  // Cleared so that the 0x5A checked below can only come from the port.
  value = 0;
  ASSERT_EQ(io->Io.Read(io, EfiCpuIoWidthUint8, 0x80, 1, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0x5A);
  value = 0xA5;
  ASSERT_EQ(io->Mem.Write(io, EfiCpuIoWidthUint8, 0x1001, 1, &value), EFI_SUCCESS);
  std::string error;
  ASSERT_TRUE(device->finish(error)) << error;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_EQ(UINT8(bytes[0x1]), 0xA5);
  // 0x80 % 64 is 0, the byte that port 0x80 would hit if ports shared the memory. It still holds
  // its own offset, 0.
  EXPECT_EQ(UINT8(bytes[0x80 % 64]), 0x80 % 64);
}

}  // namespace
}  // namespace hostfw::devices
