// Descriptions from USB string descriptors and ATA identify data, and short-form USB paths expanded to the
// devices that match them.
#include <Library/BaseLib.h>
#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootManagerLib.h>
#include <Protocol/DiskInfo.h>
#include <Protocol/NvmExpressPassThru.h>
#include <Protocol/SimpleFileSystem.h>
#include <Protocol/UsbIo.h>

#include "BootManagerMachine.h"
#include "PoolString.h"

namespace {

// Puts fake USB, disk and NVMe protocols on handles of the host's boot services and checks the
// descriptions and expanded paths the library derives from them. The USB callbacks answer from the
// object gUsb points to, so the fixture must set that pointer before the library calls them, and a
// test can change a string between two calls without installing anything again. The disk and NVMe
// fakes are lambdas without captures, so the data they use is static. Device paths are given as
// raw bytes, and strings handed back by the library are pool memory that the tests take over.
struct FakeUsb {
  EFI_USB_IO_PROTOCOL Protocol{};
  EFI_USB_DEVICE_DESCRIPTOR Device{};
  EFI_USB_INTERFACE_DESCRIPTOR Interface{};
  std::u16string Strings[4];  // by string index; index 0 unused
};
// Points to the Usb member of the running test, and is null between tests.
FakeUsb *gUsb = nullptr;

EFI_STATUS EFIAPI DeviceDescriptor(EFI_USB_IO_PROTOCOL *, EFI_USB_DEVICE_DESCRIPTOR *Device) {
  *Device = gUsb->Device;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI InterfaceDescriptor(EFI_USB_IO_PROTOCOL *, EFI_USB_INTERFACE_DESCRIPTOR *Interface) {
  *Interface = gUsb->Interface;
  return EFI_SUCCESS;
}
// An empty entry acts as a string the device does not have, which lets a test choose which of the
// three are present.
EFI_STATUS EFIAPI StringDescriptor(EFI_USB_IO_PROTOCOL *, UINT16, UINT8 Index, CHAR16 **String) {
  if (Index == 0 || Index > 3 || gUsb->Strings[Index].empty()) {
    return EFI_NOT_FOUND;
  }
  const std::u16string &Text = gUsb->Strings[Index];
  *String = static_cast<CHAR16 *>(PoolAllocCopy((Text.size() + 1) * sizeof(CHAR16), Text.c_str()));
  return EFI_SUCCESS;
}
UINT16 gLanguages[] = {0x0409};
// Hands out the static table itself, not a copy. The size is in bytes, so one language gives 2.
EFI_STATUS EFIAPI SupportedLanguages(EFI_USB_IO_PROTOCOL *, UINT16 **Table, UINT16 *Size) {
  *Table = gLanguages;
  *Size = sizeof(gLanguages);
  return EFI_SUCCESS;
}

class UsbAndDisksTest : public BootManagerTest {
 protected:
  void SetUp() override {
    BootManagerTest::SetUp();
    gUsb = &Usb;
    Usb.Protocol.UsbGetDeviceDescriptor = DeviceDescriptor;
    Usb.Protocol.UsbGetInterfaceDescriptor = InterfaceDescriptor;
    Usb.Protocol.UsbGetStringDescriptor = StringDescriptor;
    Usb.Protocol.UsbGetSupportedLanguages = SupportedLanguages;
    // Vendor 0x1234, product 0x5678, and string indexes 1, 2 and 3 for manufacturer, product and
    // serial number, matching the slots of Strings. The device class is 0, which leaves the class
    // to the interface.
    Usb.Device = {18, 1, 0x200, 0, 0, 0, 64, 0x1234, 0x5678, 0x100, 1, 2, 3, 1};
    // Class 0x08 is mass storage; the path nodes in the expansion test are matched against it.
    Usb.Interface = {9, 4, 0, 0, 2, 0x08, 0x06, 0x50, 0};
  }
  // Usb dies with the fixture, so the pointer to it must not outlive the test.
  void TearDown() override { gUsb = nullptr; }

  FakeUsb Usb;
  // PCI, USB port 1 interface 0, end.
  Bytes UsbPath = {0x01, 0x01, 0x06, 0x00, 0x00, 0x14, 0x03, 0x05, 0x06, 0x00, 0x01, 0x00, 0x7F, 0xFF, 0x04, 0x00};
};

TEST_F(UsbAndDisksTest, UsbDevicesAreDescribedByTheirStrings) {
  Usb.Strings[1] = u"  Acme";
  Usb.Strings[2] = u"Flash  Disk";
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&Handle, &gEfiDevicePathProtocolGuid, UsbPath.data(),
                                                   &gEfiUsbIoProtocolGuid, &Usb.Protocol, nullptr),
            EFI_SUCCESS);
  // Leading blanks go and runs of blanks shrink to one, while a single blank stays after the last
  // part. The serial number is missing here because Strings[3] is empty.
  EXPECT_EQ(TakePoolString(GetBootDescription(Handle)), u"UEFI Acme Flash Disk ");
  // Without any string the path describes it.
  Usb.Strings[1] = Usb.Strings[2] = u"";
  EXPECT_EQ(TakePoolString(GetBootDescription(Handle)), u"UEFI USB Device");
}

TEST_F(UsbAndDisksTest, SataDisksAreDescribedByModelAndSerial) {
  // The lambda below cannot capture, so the buffer has to be static.
  static UINT8 Identify[512];
  std::memset(Identify, ' ', sizeof(Identify));
  // ATA strings keep the two characters of each pair swapped, and are padded with blanks.
  const auto PutAta = [](UINTN At, const std::string &Text) {
    for (UINTN Index = 0; Index < Text.size(); ++Index) {
      // Flipping the lowest bit of the index swaps each pair: the 'S' of "Sample" goes to byte 55
      // and the 'a' to byte 54.
      Identify[At + (Index ^ 1)] = UINT8(Text[Index]);
    }
  };
  // The model starts at byte 54 of the identify data and the serial number at byte 20; the
  // description puts the model first.
  PutAta(54, "Sample  SSD");
  PutAta(20, "  S123");
  struct FakeDiskInfo {
    EFI_DISK_INFO_PROTOCOL Protocol;
  };
  static FakeDiskInfo Disk{};
  // The interface GUID tells the library how to read the identify data, here as that of an AHCI
  // disk.
  Disk.Protocol.Interface = gEfiDiskInfoAhciInterfaceGuid;
  Disk.Protocol.Identify = [](EFI_DISK_INFO_PROTOCOL *, VOID *Data, UINT32 *Size) -> EFI_STATUS {
    // Copies no more than the caller's buffer holds.
    std::memcpy(Data, Identify, *Size < sizeof(Identify) ? *Size : sizeof(Identify));
    return EFI_SUCCESS;
  };
  // PCI, a SATA node of 10 bytes, end.
  Bytes Sata = {0x01, 0x01, 0x06, 0x00, 0x00, 0x1F, 0x03, 0x12, 0x0A, 0x00,
                0,    0,    0xFF, 0xFF, 0,    0,    0x7F, 0xFF, 0x04, 0x00};
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&Handle, &gEfiDevicePathProtocolGuid, Sata.data(),
                                                   &gEfiDiskInfoProtocolGuid, &Disk.Protocol, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(TakePoolString(GetBootDescription(Handle)), u"UEFI Sample SSD S123 ");
}

// The pass-through protocol sits on the controller's handle only, so the library has to get from
// the path of the namespace to the controller above it.
TEST_F(UsbAndDisksTest, NvmeNamespacesAreDescribedByTheControllersIdentifyData) {
  static EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL PassThru{};
  PassThru.PassThru = [](EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL *, UINT32 Namespace,
                         EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET *Packet, EFI_EVENT) -> EFI_STATUS {
    // Accepts just one command: Identify (opcode 6) for the controller (Cdw10 of 1), on namespace
    // 0, with room for the 4096 bytes of the answer. The timeout counts units of 100 ns, so
    // 50000000 is five seconds.
    if (Namespace != 0 || Packet->NvmeCmd->Cdw0 != 6 || Packet->NvmeCmd->Cdw10 != 1 || Packet->TransferLength < 4096 ||
        Packet->CommandTimeout != 50000000) {
      return EFI_INVALID_PARAMETER;
    }
    auto *Data = static_cast<UINT8 *>(Packet->TransferBuffer);
    // Bytes 4 to 63 are the serial number (20 bytes) and the model (40 bytes), both padded with
    // blanks.
    std::memset(Data + 4, ' ', 60);
    std::memcpy(Data + 4, "NV-77", 5);
    std::memcpy(Data + 24, "Fast  NVMe Disk", 15);
    return EFI_SUCCESS;
  };
  Bytes Controller = {0x01, 0x01, 0x06, 0x00, 0x00, 0x05, 0x7F, 0xFF, 0x04, 0x00};
  // The controller's path with an NVMe namespace node put in before the end; its first field is
  // namespace 3.
  Bytes Namespace = {0x01, 0x01, 0x06, 0x00, 0x00, 0x05, 0x03, 0x17, 0x10, 0x00, 3,    0,    0,
                     0,    0,    0,    0,    0,    0,    0,    0,    0,    0x7F, 0xFF, 0x04, 0x00};
  EFI_HANDLE ControllerHandle = nullptr;
  EFI_HANDLE NamespaceHandle = nullptr;
  ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&ControllerHandle, &gEfiDevicePathProtocolGuid, Controller.data(),
                                                   &gEfiNvmExpressPassThruProtocolGuid, &PassThru, nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(
      gBS->InstallMultipleProtocolInterfaces(&NamespaceHandle, &gEfiDevicePathProtocolGuid, Namespace.data(), nullptr),
      EFI_SUCCESS);
  // Model, serial number and then the namespace number, which comes from the path node and not
  // from the identify data.
  EXPECT_EQ(TakePoolString(GetBootDescription(NamespaceHandle)), u"UEFI Fast NVMe Disk NV-77 3");
}

TEST_F(UsbAndDisksTest, ShortUsbPathsExpandToTheMatchingDevices) {
  static UINT64 FileSystem = 0;  // never opened: the expansion only names the default file on it
  Usb.Strings[3] = u"SERIAL-0042";
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&Handle, &gEfiDevicePathProtocolGuid, UsbPath.data(),
                                                   &gEfiUsbIoProtocolGuid, &Usb.Protocol,
                                                   &gEfiSimpleFileSystemProtocolGuid, &FileSystem, nullptr),
            EFI_SUCCESS);
  // Nodes of subtype 0x0F match by vendor, product and class, with all bits set meaning any value.
  // Those of subtype 0x10 match by interface, vendor, product and the end of the serial number:
  // "0042" fits "SERIAL-0042". Numbers are low byte first, so 0x34, 0x12 is vendor 0x1234.
  struct Case {
    const char *Name;
    Bytes Node;
    bool Matches;
  } const Cases[] = {
      {"any mass storage", {0x03, 0x0F, 0x0B, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0xFF, 0xFF}, true},
      {"this vendor's", {0x03, 0x0F, 0x0B, 0x00, 0x34, 0x12, 0x78, 0x56, 0xFF, 0xFF, 0xFF}, true},
      {"another vendor's", {0x03, 0x0F, 0x0B, 0x00, 0x35, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"printers", {0x03, 0x0F, 0x0B, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0xFF, 0xFF}, false},
      {"the serial's tail",
       {0x03, 0x10, 0x12, 0x00, 0x00, 0x00, 0x34, 0x12, 0x78, 0x56, '0', 0, '0', 0, '4', 0, '2', 0},
       true},
      {"another serial",
       {0x03, 0x10, 0x12, 0x00, 0x00, 0x00, 0x34, 0x12, 0x78, 0x56, '0', 0, '0', 0, '4', 0, '3', 0},
       false},
  };
  for (const Case &C : Cases) {
    Bytes Path = C.Node;
    Path.insert(Path.end(), {0x7F, 0xFF, 0x04, 0x00});
    // A null previous path asks for the first expansion; without a matching device there is none.
    EFI_DEVICE_PATH_PROTOCOL *Full =
        NextFullLoadOptionPath(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path.data()), nullptr);
    // The text and the path are separate pool allocations, and each is freed on its own.
    std::u16string Text = Full != nullptr ? TakePoolString(FormatDevicePathText(Full, FALSE, TRUE)) : u"(none)";
    if (Full != nullptr) {
      PoolFree(Full);
    }
    EXPECT_EQ(Text != u"(none)", C.Matches) << C.Name;
    if (C.Matches) {
      // The rest of the file name depends on the processor type, so only its common beginning is
      // checked.
      EXPECT_NE(Text.find(u"\\EFI\\BOOT\\BOOT"), std::u16string::npos) << C.Name;
    }
  }
}

}  // namespace
