// Consistent mapping names of storage devices on a host machine: the hardware table, the node rules, the
// number and hex-text rules, and the USB interface that tells a USB device's media.
#include <cstring>
#include <string>
#include <vector>

#include <Library/DevicePathLib.h>
#include <Library/ShellCommandLib.h>
#include <Protocol/UsbIo.h>

#include "ConsistMapping.h"
#include "DeviceHandles.h"
#include "ShellFixture.h"

namespace {

// A USB interface that reports a mass-storage sub-class, or refuses to report.
struct FakeUsbInterface {
  EFI_USB_IO_PROTOCOL Protocol = {};
  UINT8 SubClass = 0;
  EFI_STATUS Answer = EFI_SUCCESS;
};

EFI_STATUS EFIAPI GetInterfaceDescriptor(EFI_USB_IO_PROTOCOL *This, EFI_USB_INTERFACE_DESCRIPTOR *Descriptor) {
  const auto *Usb = reinterpret_cast<FakeUsbInterface *>(This);
  *Descriptor = {};
  Descriptor->InterfaceClass = USB_MASS_STORE_CLASS;
  Descriptor->InterfaceSubClass = Usb->SubClass;
  return Usb->Answer;
}

class ConsistMappingTest : public ShellFixture {
 protected:
  FakeUsbInterface &Usb(const std::u16string &Path, UINT8 SubClass, EFI_STATUS Answer = EFI_SUCCESS) {
    UsbInterfaces.emplace_back();
    FakeUsbInterface &Interface = UsbInterfaces.back();
    Interface.Protocol.UsbGetInterfaceDescriptor = GetInterfaceDescriptor;
    Interface.SubClass = SubClass;
    Interface.Answer = Answer;
    Devices.Install(Path, {{&gEfiUsbIoProtocolGuid, &Interface.Protocol}});
    return Interface;
  }
  // The name ConsistMappingMakeName gives Path against a table built now.
  std::u16string NameOf(const EFI_DEVICE_PATH_PROTOCOL *Path) {
    EFI_DEVICE_PATH_PROTOCOL **Table = nullptr;
    EXPECT_EQ(ConsistMappingBuildTable(&Table), EFI_SUCCESS);
    CHAR16 *Name = ConsistMappingMakeName(Path, Table);
    EXPECT_EQ(ConsistMappingFreeTable(Table), EFI_SUCCESS);
    if (Name == nullptr) {
      return u"(none)";
    }
    std::u16string Result = Name;
    PoolFree(Name);
    return Result;
  }

  DeviceHandles Devices;
  std::vector<FakeUsbInterface> UsbInterfaces = std::vector<FakeUsbInterface>(0);
};

std::string Narrow(const std::u16string &Text) { return std::string(Text.begin(), Text.end()); }

TEST_F(ConsistMappingTest, NamesOfStorageDevices) {
  UsbInterfaces.reserve(4);
  const std::u16string Gpt = u"GPT,15E39A00-1DD2-1000-8D7F-00A0C92408FC,0x800,0x1000)";
  // Hardware numbers follow the text order of the distinct storage hardware paths: Pci(0x1) is 0, Pci(0x2) 1,
  // and so on; the console below carries no storage and takes no number.
  Devices.Install(u"PciRoot(0x0)/Pci(0x1F,0x0)", {});
  Usb(u"PciRoot(0x0)/Pci(0x2,0x0)/USB(0x1,0x0)", USB_MASS_STORE_SCSI);
  Usb(u"PciRoot(0x0)/Pci(0x7,0x0)/USB(0x1,0x0)", USB_MASS_STORE_8020I);
  Usb(u"PciRoot(0x0)/Pci(0x8,0x0)/USB(0x3,0x1)", USB_MASS_STORE_SCSI, EFI_DEVICE_ERROR);
  struct Case {
    std::u16string Path;
    std::u16string Name;
  } const Cases[] = {
      // Letters, digits, letters, digits in turn; two partitions of one disk share its number.
      {u"PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x0,0xFFFF,0x0)/HD(1," + Gpt, u"HD0a65535a1:"},
      {u"PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x0,0xFFFF,0x0)/HD(2," + Gpt, u"HD0a65535a2:"},
      // The USB interface names the media before the partition would.
      {u"PciRoot(0x0)/Pci(0x2,0x0)/USB(0x1,0x0)/HD(1,MBR,0x00000001,0x800,0x1000)", u"HD1b0b:"},
      {u"PciRoot(0x0)/Pci(0x7,0x0)/USB(0x1,0x0)/HD(1,MBR,0x00000001,0x800,0x1000)", u"CD6b0b:"},
      // No node the table knows: only the prefix and the number.
      {u"PciRoot(0x0)/Pci(0x3,0x0)", u"F2:"},
      // A CD-ROM node overrides the floppy controller; a partition never overrides it.
      {u"PciRoot(0x0)/Pci(0x4,0x0)/Acpi(PNP0604,0x0)/CDROM(0x0,0x0,0x0)", u"CD3a0:"},
      {u"PciRoot(0x0)/Pci(0x4,0x0)/Acpi(PNP0604,0x1)/HD(1,MBR,0x00000001,0x800,0x1000)", u"FP3b1:"},
      // A MAC address's hex digits as letters, and after one number as decimal spellings ('1' is "16").
      {u"PciRoot(0x0)/Pci(0x5,0x0)/MAC(001122AABBFF,0x1)", u"F4aabbcckkllpp:"},
      {u"PciRoot(0x0)/Pci(0x5,0x0)/I2O(0x5)/MAC(001122AABBFF,0x1)", u"F4f00161622101011111515:"},
      // A USB device whose interface cannot be found or read has no consistent name.
      {u"PciRoot(0x0)/Pci(0x6,0x0)/USB(0x2,0x0)", u"(none)"},
      {u"PciRoot(0x0)/Pci(0x8,0x0)/USB(0x3,0x1)/HD(1,MBR,0x00000001,0x800,0x1000)", u"(none)"},
      // Wide values: a Fibre Channel WWN in letters, its LUN in digits; the 1394 GUID as hex text.
      {u"PciRoot(0x0)/Pci(0x6,0x0)/Fibre(0xFFFFFFFFFFFFFFFF,0xFFFFFFFFFFFFFFFF)",
       u"F5mjmddgyawvlhop18446744073709551615:"},
      {u"PciRoot(0x0)/Pci(0x6,0x0)/I1394(0x00000000000ABC12)", u"F5klmbc:"},
  };
  for (const Case &Each : Cases) {
    Devices.BlockDevice(Each.Path);
  }
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Narrow(Each.Path));
    EXPECT_EQ(NameOf(Devices.Path(Each.Path)), Each.Name);
  }
  // An interface type other than Ethernet and IEEE 802.3 spells the whole 32-byte address field.
  auto *Mac = Devices.Path(u"PciRoot(0x0)/Pci(0x5,0x0)/MAC(001122AABBFF,0x1)");
  reinterpret_cast<MAC_ADDR_DEVICE_PATH *>(DevicePathNextNode(DevicePathNextNode(Mac)))->IfType = 2;
  EXPECT_EQ(NameOf(Mac), u"F4aabbcckkllpp" + std::u16string(52, u'a') + u":");
  // A device that appeared after the table was built is not in it.
  EXPECT_EQ(NameOf(Devices.Path(u"PciRoot(0x0)/Pci(0x9,0x0)")), u"(none)");
}

TEST_F(ConsistMappingTest, MalformedNodesGiveNoName) {
  Devices.BlockDevice(u"PciRoot(0x0)/Pci(0x1,0x0)");
  // The hardware part, then a SATA node cut to its header, then the end.
  std::vector<UINT8> Bytes(GetDevicePathSize(Devices.Path(u"PciRoot(0x0)/Pci(0x1,0x0)")) - END_DEVICE_PATH_LENGTH);
  std::memcpy(Bytes.data(), Devices.Path(u"PciRoot(0x0)/Pci(0x1,0x0)"), Bytes.size());
  Bytes.insert(Bytes.end(), {MESSAGING_DEVICE_PATH, MSG_SATA_DP, 4, 0, END_DEVICE_PATH_TYPE,
                             END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  EXPECT_EQ(NameOf(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Bytes.data())), u"(none)");
  // A node of length 0 would never end the walk.
  Bytes[Bytes.size() - 6] = 0;
  EXPECT_EQ(NameOf(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Bytes.data())), u"(none)");
}

TEST_F(ConsistMappingTest, HardwarePathsKeepHardwareNodesAndMarkWhatWasSkipped) {
  struct Case {
    std::u16string Path;
    std::vector<std::string> Nodes;
  } const Cases[] = {
      {u"PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x0,0xFFFF,0x0)/HD(1,MBR,0x00000001,0x800,0x1000)", {"2.1", "1.1"}},
      // Every node skipped so far puts a separator before each later hardware node.
      {u"PciRoot(0x0)/Acpi(PNP0501,0x0)/Pci(0x8,0x0)/Pci(0x0,0x0)", {"2.1", "7f.1", "1.1", "7f.1", "1.1"}},
      {u"Acpi(PNP0401,0x0)/USB(0x1,0x0)/Pci(0x1,0x0)", {"7f.1", "7f.1", "1.1"}},
      {u"Acpi(PNP0303,0x0)/Acpi(PNP0301,0x0)/Acpi(PNP0604,0x0)", {"2.1"}},
      {u"USB(0x1,0x0)/HD(1,MBR,0x00000001,0x800,0x1000)", {}},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Narrow(Each.Path));
    EFI_DEVICE_PATH_PROTOCOL *Hardware = ConsistMappingHardwarePath(Devices.Path(Each.Path));
    ASSERT_NE(Hardware, nullptr);
    std::vector<std::string> Nodes;
    for (EFI_DEVICE_PATH_PROTOCOL *Node = Hardware; !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
      char Text[8];
      std::snprintf(Text, sizeof(Text), "%x.%x", DevicePathType(Node), DevicePathSubType(Node));
      Nodes.push_back(Text);
    }
    EXPECT_EQ(Nodes, Each.Nodes);
    PoolFree(Hardware);
  }
}

TEST_F(ConsistMappingTest, NumbersAndHexTextAlternateBetweenDigitsAndLetters) {
  struct Case {
    UINT64 Value;
    const char16_t *Letters;
    const char16_t *Digits;
  } const Numbers[] = {
      {0, u"a", u"0"},
      {24, u"y", u"24"},
      {25, u"ba", u"25"},
      {625, u"baa", u"625"},
      {~UINT64(0), u"mjmddgyawvlhop", u"18446744073709551615"},
  };
  for (const Case &Each : Numbers) {
    SCOPED_TRACE(Each.Value);
    CONSIST_NAME_STATE State = {0, ConsistMediaUnspecified, {nullptr, 0}, FALSE};
    ASSERT_EQ(ConsistAppendNumber(&State, Each.Value), EFI_SUCCESS);
    ASSERT_EQ(ConsistAppendNumber(&State, Each.Value), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(State.SerialText.Str), std::u16string(Each.Letters) + Each.Digits);
    EXPECT_EQ(State.SerialText.Size, (std::char_traits<char16_t>::length(State.SerialText.Str) + 1) * 2);
    EXPECT_FALSE(State.NextAsDigits);
    PoolFree(State.SerialText.Str);
  }
  // Hex texts: the GUID's '-' is dropped, case does not matter, and each text flips the mode once.
  CONSIST_NAME_STATE State = {0, ConsistMediaUnspecified, {nullptr, 0}, FALSE};
  ASSERT_EQ(ConsistAppendHexText(&State, u"0123456789abcdef-ABCDEF"), EFI_SUCCESS);
  ASSERT_EQ(ConsistAppendHexText(&State, u"0123456789abcdef-ABCDEF"), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(State.SerialText.Str),
            u"abcdefghijklmnopklmnop"
            u"01623456789101112131415101112131415");
  PoolFree(State.SerialText.Str);
}

}  // namespace
