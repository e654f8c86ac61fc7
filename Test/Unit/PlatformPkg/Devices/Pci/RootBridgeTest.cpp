// The default machine's PCI devices as images reach them: root bridge and PCI I/O handles, configuration
// accesses, the windows and resource descriptors.
#include <gtest/gtest.h>

#include <IndustryStandard/Acpi.h>
#include <Protocol/DevicePath.h>

#include <cstring>

#include "Core/Machine.h"
#include "Devices/DevicePaths/DevicePathBuilder.h"
#include "Devices/Fixtures/PciFixtures.h"
#include "Devices/Pci/PciDevices.h"

namespace hostfw::pci {
namespace {

// Each test starts with a fresh machine that has the default functions installed and one root
// bridge, found through the protocol database as an image would find it. The tests then work only
// through that interface or through the handles from functions().
class RootBridge : public testing::Test {
 protected:
  void SetUp() override {
    devices = std::make_unique<PciDevices>(machine, fixtures::DefaultPciFunctions());
    ASSERT_EQ(devices->Install(machine), EFI_SUCCESS);
    UINTN count = 0;
    EFI_HANDLE *handles = nullptr;
    ASSERT_EQ(bs->LocateHandleBuffer(ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, nullptr, &count, &handles),
              EFI_SUCCESS);
    // With exactly one bridge on the machine, handles[0] below can only be the one under test.
    ASSERT_EQ(count, 1u);
    ASSERT_EQ(bs->HandleProtocol(handles[0], &gEfiPciRootBridgeIoProtocolGuid, reinterpret_cast<VOID **>(&bridge)),
              EFI_SUCCESS);
    // LocateHandleBuffer allocates the array from pool and leaves it to the caller to free. The
    // bridge pointer does not point into that array, so it stays usable.
    bs->FreePool(handles);
  }
  // Copies the handles out so that the pool buffer can be freed before returning.
  std::vector<EFI_HANDLE> functions() {
    UINTN count = 0;
    EFI_HANDLE *handles = nullptr;
    EXPECT_EQ(bs->LocateHandleBuffer(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &count, &handles), EFI_SUCCESS);
    std::vector<EFI_HANDLE> all(handles, handles + count);
    bs->FreePool(handles);
    return all;
  }

  // The order of the members matters: bs is initialised from machine, and devices, declared later,
  // is destroyed while the machine still exists.
  Machine machine;
  EFI_BOOT_SERVICES *bs = machine.BootServices();
  std::unique_ptr<PciDevices> devices;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *bridge = nullptr;
};

TEST_F(RootBridge, DescriptorsNameTheBusRangeAndWindowsAndEndWithTheTag) {
  VOID *resources = nullptr;
  ASSERT_EQ(bridge->Configuration(bridge, &resources), EFI_SUCCESS);
  auto *descriptor = static_cast<EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *>(resources);
  ASSERT_EQ(descriptor->Desc, ACPI_ADDRESS_SPACE_DESCRIPTOR);
  EXPECT_EQ(UINT16(descriptor->Len), 0x2B);  // packed fields are read by value
  EXPECT_EQ(descriptor->ResType, ACPI_ADDRESS_SPACE_TYPE_BUS);
  EXPECT_EQ(UINT64(descriptor->AddrRangeMin), 0u);
  EXPECT_EQ(UINT64(descriptor->AddrRangeMax), 1u);  // the bus behind the root port
  unsigned count = 1;
  // Stepping by the struct size lands on the next descriptor because each one is 0x2B bytes after
  // its 3-byte header, 46 in all. The walk stops at the first tag that is not an address space
  // descriptor.
  for (++descriptor; descriptor->Desc == ACPI_ADDRESS_SPACE_DESCRIPTOR; ++descriptor) {
    ++count;
  }
  // The bus range, counted before the loop, and three more descriptors for the windows.
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(reinterpret_cast<UINT8 *>(descriptor)[0], ACPI_END_TAG_DESCRIPTOR);
  EXPECT_EQ(bridge->SegmentNumber, 0u);
}

TEST_F(RootBridge, ConfigurationReadsOfPresentAbsentAndExtendedRegisters) {
  UINT16 vendor = 0;
  ASSERT_EQ(bridge->Pci.Read(bridge, EfiPciWidthUint16, EFI_PCI_ADDRESS(1, 0, 0, 0), 1, &vendor), EFI_SUCCESS);
  EXPECT_EQ(vendor, 0x1B36);
  // Reading a device that is not there succeeds and gives all ones, so callers must tell absence
  // from the value and not from the status.
  ASSERT_EQ(bridge->Pci.Read(bridge, EfiPciWidthUint16, EFI_PCI_ADDRESS(0, 9, 0, 0), 1, &vendor), EFI_SUCCESS);
  EXPECT_EQ(vendor, 0xFFFF);
  UINT32 header[4] = {};
  // Four dwords from register 0 cover offsets 0x00 to 0x0F, so header[2] is the dword at 0x08.
  ASSERT_EQ(bridge->Pci.Read(bridge, EfiPciWidthUint32, EFI_PCI_ADDRESS(0, 3, 0, 0), 4, header), EFI_SUCCESS);
  EXPECT_EQ(header[2] >> 8, 0x0C0330u);  // class code above the revision
  // The extended register goes in the upper half: the first extended capability of the NVMe function (AER).
  UINT32 extended = 0;
  // The constant must be 64 bits wide before the shift, because shifting a 32-bit value by 32 is
  // undefined.
  ASSERT_EQ(bridge->Pci.Read(bridge, EfiPciWidthUint32, EFI_PCI_ADDRESS(1, 0, 0, 0) | (0x100ull << 32), 1, &extended),
            EFI_SUCCESS);
  // An extended capability header holds its ID in the low 16 bits and the offset of the next
  // capability in the top 12, here 0x148.
  EXPECT_EQ(extended & 0xFFFF, 0x0001u);
  EXPECT_EQ(extended >> 20, 0x148u);
  // Past 4 KiB, a device above 0x1F or an unknown width is refused; a conventional function's extended
  // space reads as zeros.
  UINT8 bytes[0x3C0 * 4];
  // 0x3C0 dwords are 0xF00 bytes, so a read from 0x100 ends exactly at 0x1000, the last end
  // allowed. The same count from 0x104 below would end at 0x1004.
  EXPECT_EQ(bridge->Pci.Read(bridge, EfiPciWidthUint32, EFI_PCI_ADDRESS(0, 2, 0, 0) | (0x100ull << 32), 0x3C0, bytes),
            EFI_SUCCESS);
  EXPECT_EQ(bytes[0] | bytes[0xEFF], 0);
  EXPECT_EQ(bridge->Pci.Read(bridge, EfiPciWidthUint32, EFI_PCI_ADDRESS(0, 2, 0, 0) | (0x104ull << 32), 0x3C0, bytes),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(bridge->Pci.Read(bridge, EfiPciWidthUint8, EFI_PCI_ADDRESS(0, 0x20, 0, 0), 1, bytes),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(bridge->Pci.Read(bridge, EfiPciWidthMaximum, 0, 1, bytes), EFI_INVALID_PARAMETER);
}

// A FIFO width repeats the same register while the buffer advances. A fill width does the
// opposite: the register advances and the buffer position stays.
TEST_F(RootBridge, WritesStayAndFifoAndFillWidthsKeepTheirSide) {
  UINT8 line = 0x2A;
  ASSERT_EQ(bridge->Pci.Write(bridge, EfiPciWidthUint8, EFI_PCI_ADDRESS(0, 2, 0, 0x3C), 1, &line), EFI_SUCCESS);
  UINT8 read[3] = {};
  // All three bytes must come from 0x3C. If the register advanced, read[2] would hold the byte at
  // 0x3E.
  ASSERT_EQ(bridge->Pci.Read(bridge, EfiPciWidthFifoUint8, EFI_PCI_ADDRESS(0, 2, 0, 0x3C), 3, read), EFI_SUCCESS);
  EXPECT_EQ(read[0], 0x2A);
  EXPECT_EQ(read[2], 0x2A);
  UINT8 fill = 0;
  // Two reads, of 0x3C and then 0x3D, land in the same byte, so the 0x2A written before is
  // overwritten.
  ASSERT_EQ(bridge->Pci.Read(bridge, EfiPciWidthFillUint8, EFI_PCI_ADDRESS(0, 2, 0, 0x3C), 2, &fill), EFI_SUCCESS);
  EXPECT_EQ(fill, 0x01);  // the last one read: the interrupt pin
}

// A device with one 32-bit register at offset 0. Reads at another offset or width give 0, so a
// test that sees the value knows that both reached the device unchanged.
class Register : public MmioDevice {
 public:
  UINT64 Read(UINT64 offset, unsigned width) override { return offset == 0 && width == 4 ? value : 0; }
  void Write(UINT64 offset, unsigned, UINT64 data) override {
    if (offset == 0) {
      value = data;
    }
  }
  UINT64 value = 0x12345678;
};

TEST_F(RootBridge, MemoryInsideTheWindowsReachesTheBusAndIoFloatsHigh) {
  Register device;
  ASSERT_TRUE(machine.Bus().Add(0x10000000, 0x1000, device));
  UINT32 value = 0;
  ASSERT_EQ(bridge->Mem.Read(bridge, EfiPciWidthUint32, 0x10000000, 1, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0x12345678u);
  value = 7;
  ASSERT_EQ(bridge->Mem.Write(bridge, EfiPciWidthUint32, 0x10000000, 1, &value), EFI_SUCCESS);
  EXPECT_EQ(device.value, 7u);
  UINT64 result = 0;
  // The poll ends once the value read, masked with 0xFF, equals the wanted one. The register holds
  // 7 from the write above, so 7 matches and 8 can only run out the delay, which counts in units
  // of 100 ns.
  EXPECT_EQ(bridge->PollMem(bridge, EfiPciWidthUint32, 0x10000000, 0xFF, 7, 1000, &result), EFI_SUCCESS);
  EXPECT_EQ(bridge->PollMem(bridge, EfiPciWidthUint32, 0x10000000, 0xFF, 8, 1000, &result), EFI_TIMEOUT);
  EXPECT_EQ(bridge->Mem.Read(bridge, EfiPciWidthUint32, 0x10000002, 1, &value), EFI_UNSUPPORTED);   // unaligned
  // The first dword ends exactly at 0x3EFF0000 and the second would end at 0x3EFF0004, so the
  // whole transfer is judged and not just its start. The 64-bit result has room for both dwords.
  EXPECT_EQ(bridge->Mem.Read(bridge, EfiPciWidthUint32, 0x3EFEFFFC, 2, &result), EFI_UNSUPPORTED);  // crosses the end
  EXPECT_EQ(bridge->Mem.Read(bridge, EfiPciWidthUint32, 0x40000000, 1, &value), EFI_UNSUPPORTED);
  UINT16 port = 0;
  // No device was added for this port, so the read succeeds with all bits set.
  ASSERT_EQ(bridge->Io.Read(bridge, EfiPciWidthUint16, 0x3F8, 1, &port), EFI_SUCCESS);
  EXPECT_EQ(port, 0xFFFF);
  // 0x10000 is the first address past the 64 KiB of I/O space.
  EXPECT_EQ(bridge->Io.Read(bridge, EfiPciWidthUint16, 0x10000, 1, &port), EFI_UNSUPPORTED);
}

TEST_F(RootBridge, EachFunctionHasPciIoWithItsLocationAndPathThroughItsBridge) {
  const std::vector<EFI_HANDLE> handles = functions();
  ASSERT_EQ(handles.size(), 5u);
  EFI_PCI_IO_PROTOCOL *nvme = nullptr;
  for (EFI_HANDLE handle : handles) {
    EFI_PCI_IO_PROTOCOL *pciIo = nullptr;
    ASSERT_EQ(bs->HandleProtocol(handle, &gEfiPciIoProtocolGuid, reinterpret_cast<VOID **>(&pciIo)), EFI_SUCCESS);
    // 9 is no expected location, so a bus number left unwritten cannot pass for bus 1 below.
    UINTN segment = 9, bus = 9, device = 9, function = 9;
    ASSERT_EQ(pciIo->GetLocation(pciIo, &segment, &bus, &device, &function), EFI_SUCCESS);
    if (bus == 1) {
      nvme = pciIo;
      VOID *path = nullptr;
      ASSERT_EQ(bs->HandleProtocol(handle, &gEfiDevicePathProtocolGuid, &path), EFI_SUCCESS);
      // The path names the root, then the port on bus 0, then the function behind it. Comparing
      // expected.size() bytes includes the end node, so a path with further nodes would not match.
      const std::vector<uint8_t> expected = devicepaths::DevicePathBuilder().pciRoot(0).pci(1, 0).pci(0, 0).end();
      EXPECT_EQ(std::memcmp(path, expected.data(), expected.size()), 0);
    }
  }
  // The loop passes even if no function sits on bus 1, so this check makes sure that the path was
  // compared at all.
  ASSERT_NE(nvme, nullptr);
  UINT32 header = 0;
  ASSERT_EQ(nvme->Pci.Read(nvme, EfiPciIoWidthUint32, 0xFFC, 1, &header), EFI_SUCCESS);
  // A dword at 0xFFE would run to 0x1002. PCI I/O answers EFI_UNSUPPORTED here, where the root
  // bridge gives EFI_INVALID_PARAMETER for a range past 4 KiB.
  EXPECT_EQ(nvme->Pci.Read(nvme, EfiPciIoWidthUint32, 0xFFE, 1, &header), EFI_UNSUPPORTED);
  EXPECT_EQ(nvme->Mem.Read(nvme, EfiPciIoWidthUint32, 0, 0, 1, &header), EFI_UNSUPPORTED);
}

}  // namespace
}  // namespace hostfw::pci
