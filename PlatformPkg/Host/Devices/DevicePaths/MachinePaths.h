// The device paths of hostfw's devices: stable for a given option order, and shaped like those of a
// real machine so that mapping names and `map` output look as they would there.
#pragma once

#include <cstdint>
#include <vector>

namespace hostfw::devicepaths {

// PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0501,0x0)/Uart(115200,8,N,1)/VenUtf8(): a terminal on a serial port.
std::vector<uint8_t> ConsolePath();
// PciRoot(0x0)/Pci(0x4+index,0x0): the controller of the index-th disk option.
std::vector<uint8_t> DiskPath(uint32_t index);
// The disk's path followed by HD(partition,MBR,signature,start,size), sizes in 512-byte blocks.
std::vector<uint8_t> PartitionPath(uint32_t index, uint32_t partition, uint64_t start, uint64_t size);
// PciRoot(0x0)/Pci(0x10+index,0x0)/MAC(mac,0x1): the index-th network card, an Ethernet one.
std::vector<uint8_t> NetworkCardPath(uint32_t index, const uint8_t (&mac)[6]);
// The MBR signature a disk without a partition table is given in its partition node.
uint32_t DiskSignature(uint32_t index);

}  // namespace hostfw::devicepaths
