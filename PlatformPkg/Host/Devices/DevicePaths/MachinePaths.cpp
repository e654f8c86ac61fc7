/*
 * Composes the fixed device paths of the console, disks, partitions and network cards with
 * DevicePathBuilder. Partition paths start from the same Disk prefix as their disk's path, so the
 * two always agree.
 */
#include "Devices/DevicePaths/MachinePaths.h"

#include "Devices/DevicePaths/DevicePathBuilder.h"

namespace hostfw::devicepaths {

namespace {

// Disks count up from 0x04 and cards from 0x10, so twelve disks and fifteen cards fit before
// either range meets the next device.
constexpr uint8_t kFirstDiskDevice = 0x04;
constexpr uint8_t kFirstNetworkDevice = 0x10;
constexpr uint8_t kSerialDevice = 0x1F;

DevicePathBuilder Disk(uint32_t index) {
  DevicePathBuilder path;
  path.pciRoot(0).pci(uint8_t(kFirstDiskDevice + index), 0);
  return path;
}

}  // namespace

std::vector<uint8_t> ConsolePath() {
  // In both UART fields 0 means the default, so these values are explicit settings.
  constexpr UINT8 kNoParity = 1;
  constexpr UINT8 kOneStopBit = 1;
  return DevicePathBuilder()
      .pciRoot(0)
      .pci(kSerialDevice, 0)
      .acpi(EISA_PNP_ID(0x0501), 0)
      .uart(115200, 8, kNoParity, kOneStopBit)
      .vendor(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, gEfiVTUTF8Guid)
      .end();
}

std::vector<uint8_t> DiskPath(uint32_t index) {
  return Disk(index).end();
}

std::vector<uint8_t> PartitionPath(uint32_t index, uint32_t partition, uint64_t start, uint64_t size) {
  return Disk(index).hardDrive(partition, start, size, DiskSignature(index)).end();
}

std::vector<uint8_t> NetworkCardPath(uint32_t index, const uint8_t (&mac)[6]) {
  return DevicePathBuilder().pciRoot(0).pci(uint8_t(kFirstNetworkDevice + index), 0).mac(mac, 0x01).end();
}

uint32_t DiskSignature(uint32_t index) {
  // Each index gets its own signature: disk 2 has 0x56595802.
  return 0x56595800u + index;
}

}  // namespace hostfw::devicepaths
