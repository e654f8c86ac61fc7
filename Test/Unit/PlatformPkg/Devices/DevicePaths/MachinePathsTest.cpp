/*
 * Compares the device paths built for disks, partitions, the console and files with the exact
 * bytes expected. A path is a run of nodes closed by an end node, so the expected values are
 * joined from one byte vector per node. Fields wider than a byte are little-endian.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Devices/DevicePaths/DevicePathBuilder.h"
#include "Devices/DevicePaths/MachinePaths.h"

namespace hostfw::devicepaths {
namespace {

// The bytes written out by hand from the node layouts: type, sub-type, 16-bit length, fields.
const std::vector<uint8_t> kPciRoot = {0x02, 0x01, 12, 0, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0};
// The length of a node counts its own four-byte header, so an end node without fields has length
// 4.
const std::vector<uint8_t> kEnd = {0x7F, 0xFF, 4, 0};

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto &part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

TEST(MachinePaths, DiskIsAPciDeviceBelowTheRoot) {
  // A PCI node holds the function, then the device. Disk 0 is device 4 and disk 2 is device 6, so
  // the index is added to 4.
  EXPECT_EQ(DiskPath(0), Join({kPciRoot, {0x01, 0x01, 6, 0, 0x00, 0x04}, kEnd}));
  EXPECT_EQ(DiskPath(2), Join({kPciRoot, {0x01, 0x01, 6, 0, 0x00, 0x06}, kEnd}));
}

TEST(MachinePaths, PartitionAddsAHardDriveNode) {
  std::vector<uint8_t> node = {0x04, 0x01, 42, 0, 1, 0, 0, 0};
  // The first sector, 0x800, as a 64-bit field; the bytes not listed are zero. The size below is
  // 0x10000 in the same form.
  const uint8_t start[8] = {0x00, 0x08};
  const uint8_t size[8] = {0x00, 0x00, 0x01};
  node.insert(node.end(), start, start + 8);
  node.insert(node.end(), size, size + 8);
  // An MBR signature fills only the first 4 of the field's 16 bytes, and the rest stay zero.
  const uint8_t signature[16] = {0x00, 0x58, 0x59, 0x56};
  node.insert(node.end(), signature, signature + 16);
  node.push_back(0x01);  // MBR
  node.push_back(0x01);  // MBR signature
  EXPECT_EQ(PartitionPath(0, 1, 0x800, 0x10000), Join({kPciRoot, {0x01, 0x01, 6, 0, 0x00, 0x04}, node, kEnd}));
}

TEST(MachinePaths, ConsoleIsATerminalOnASerialPort) {
  // After four reserved bytes comes the 64-bit baud rate, 0x1C200 or 115200, then 8 data bits, no
  // parity and one stop bit.
  std::vector<uint8_t> uart = {0x03, 0x0E, 19, 0, 0, 0, 0, 0, 0x00, 0xC2, 0x01, 0, 0, 0, 0, 0, 8, 1, 1};
  std::vector<uint8_t> vendor = {0x03, 0x0A, 20,   0,    0xD6, 0xA0, 0x15, 0xAD, 0xEC, 0x8B,
                                 0xCF, 0x4A, 0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88};
  EXPECT_EQ(ConsolePath(), Join({kPciRoot,
                                 {0x01, 0x01, 6, 0, 0x00, 0x1F},
                                 {0x02, 0x01, 12, 0, 0xD0, 0x41, 0x01, 0x05, 0, 0, 0, 0},
                                 uart,
                                 vendor,
                                 kEnd}));
}

TEST(DevicePathBuilder, FilePathHoldsTheTerminatedName) {
  // Two characters and the terminator take 6 bytes, and with the 4-byte header the length is 10.
  EXPECT_EQ(DevicePathBuilder().filePath(u"\\a").end(), Join({{0x04, 0x04, 10, 0, '\\', 0, 'a', 0, 0, 0}, kEnd}));
}

}  // namespace
}  // namespace hostfw::devicepaths
