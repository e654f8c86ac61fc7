// One node of every kind the text form knows, with its text in each mode; shared by the to-text,
// from-text and round-trip tests.
#pragma once

#include <string>
#include <vector>

#include "DevicePathTextSupport.h"

inline const char *const SomeGuid = "12345678-9ABC-DEF0-1122-334455667788";
inline const char *const PcAnsiGuid = "E0C14753-F9BE-11D2-9A0C-0090273FC14D";
inline const char *const Vt100Guid = "DFA66065-B419-11D3-9A2D-0090273FC14D";
inline const char *const Vt100PlusGuid = "7BAEC70B-57E0-4C76-8E87-2F9E28088343";
inline const char *const VtUtf8Guid = "AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88";
inline const char *const FlowControlGuid = "37499A9D-542F-4C89-A026-35DA142094E4";
inline const char *const SasGuid = "D487DDB4-008B-11D9-AFDC-001083FFCA4D";
inline const char *const DebugPortGuid = "EBA4E8D2-3858-41EC-A281-2647BA9660D0";
inline const char *const VirtualDiskGuid = "77AB535A-45FC-624B-5560-F7B281D1F96E";
inline const char *const VirtualCdGuid = "3D5ABD30-4175-87CE-6D64-D2ADE523C4BB";
inline const char *const PersistentDiskGuid = "5CEA02C9-4D07-69D3-269F-4496FBE096F9";
inline const char *const PersistentCdGuid = "08018188-42CD-BB48-100F-5387D53DED3D";

inline Bytes Ipv6(std::initializer_list<UINT16> Groups) {
  Bytes Out;
  for (UINT16 Group : Groups) {
    Out.push_back(UINT8(Group >> 8));
    Out.push_back(UINT8(Group));
  }
  return Out;
}

// Full is the text without DisplayOnly or AllowShortcuts; Display and Shortcut are the texts in
// those modes when they differ. Reads says whether the full text parses back to the same bytes.
struct GoldenNode {
  const char *Name;
  Bytes Node;
  std::string Full;
  std::string Display;
  std::string Shortcut;
  bool Reads;
};

inline const std::vector<GoldenNode> &GoldenNodes() {
  static const std::vector<GoldenNode> Nodes = {
      {"pci", Node(1, 1, {0x02, 0x1F}), "Pci(0x1F,0x2)", "", "", true},
      {"pc card", Node(1, 2, {5}), "PcCard(0x5)", "", "", true},
      {"memory mapped", Node(1, 3, Join({Le(0xB, 4), Le(0x1000, 8), Le(0x1FFF, 8)})), "MemoryMapped(0xB,0x1000,0x1FFF)",
       "", "", true},
      {"hardware vendor", Node(1, 4, Join({GuidBytes(SomeGuid), {0xAB, 0x01}})),
       "VenHw(12345678-9ABC-DEF0-1122-334455667788,AB01)", "", "", true},
      {"controller", Node(1, 5, Le(3, 4)), "Ctrl(0x3)", "", "", true},
      {"bmc", Node(1, 6, Join({{1}, Le(0xFED40000, 8)})), "BMC(0x1,0xFED40000)", "", "", true},
      {"pci root", Node(2, 1, Join({Le(0x0A0341D0, 4), Le(0, 4)})), "PciRoot(0x0)", "", "", true},
      {"pcie root", Node(2, 1, Join({Le(0x0A0841D0, 4), Le(1, 4)})), "PcieRoot(0x1)", "", "", true},
      {"floppy", Node(2, 1, Join({Le(0x060441D0, 4), Le(2, 4)})), "Floppy(0x2)", "", "", true},
      {"keyboard", Node(2, 1, Join({Le(0x030141D0, 4), Le(0, 4)})), "Keyboard(0x0)", "", "", true},
      {"serial", Node(2, 1, Join({Le(0x050141D0, 4), Le(1, 4)})), "Serial(0x1)", "", "", true},
      {"parallel port", Node(2, 1, Join({Le(0x040141D0, 4), Le(0, 4)})), "ParallelPort(0x0)", "", "", true},
      {"acpi pnp", Node(2, 1, Join({Le(0x0A0541D0, 4), Le(2, 4)})), "Acpi(PNP0A05,0x2)", "", "", true},
      // The reader takes a HID as EISA text, never as a number.
      {"acpi other", Node(2, 1, Join({Le(0x12345678, 4), Le(0, 4)})), "Acpi(0x12345678,0x0)", "", "", false},
      {"acpi expanded, only uid text",
       Node(2, 2, Join({Le(0x0A0841D0, 4), Le(0, 4), Le(0x0A0341D0, 4), Ascii(""), Ascii("uid"), Ascii("")})),
       "AcpiExp(PNP0A08,PNP0A03,uid)", "", "", true},
      {"acpi expanded",
       Node(2, 2, Join({Le(0x0A0841D0, 4), Le(5, 4), Le(0, 4), Ascii("HS"), Ascii("US"), Ascii("CS")})),
       "AcpiEx(PNP0A08,@@@0000,0x5,HS,CS,US)", "", "AcpiEx(PNP0A08,0x5,CS)", true},
      {"acpi expanded, strings for zero ids",
       Node(2, 2, Join({Le(0, 4), Le(0, 4), Le(0x0A0341D0, 4), Ascii("HID1"), Ascii("U1"), Ascii("")})),
       "AcpiEx(@@@0000,PNP0A03,0x0,HID1,,U1)", "", "AcpiEx(HID1,U1,PNP0A03)", true},
      {"acpi adr", Node(2, 3, Join({Le(0x80010100, 4), Le(0x80010200, 4)})), "AcpiAdr(0x80010100,0x80010200)", "", "",
       true},
      {"ata", Node(3, 1, Join({{1, 0}, Le(2, 2)})), "Ata(Secondary,Master,0x2)", "Ata(0x2)", "", true},
      {"scsi", Node(3, 2, Join({Le(1, 2), Le(0, 2)})), "Scsi(0x1,0x0)", "", "", true},
      {"fibre", Node(3, 3, Join({Le(0, 4), Le(0x1122334455667788, 8), Le(0x10, 8)})), "Fibre(0x1122334455667788,0x10)",
       "", "", true},
      {"fibre ex", Node(3, 21, Join({Le(0, 4), {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0, 0, 0, 9}})),
       "FibreEx(0x0102030405060708,0x0000000000000009)", "", "", true},
      {"sas ex", Node(3, 22, Join({{0x50, 0, 0, 0, 0, 0, 0, 1}, Zeros(8), Le(0x0012, 2), Le(3, 2)})),
       "SasEx(0x5000000000000001,0x0000000000000000,0x3,SATA,Internal,Direct,0x1)", "", "", true},
      {"nvme", Node(3, 23, Join({Le(1, 4), {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}})),
       "NVMe(0x1,88-77-66-55-44-33-22-11)", "", "", true},
      {"ufs", Node(3, 25, {1, 2}), "UFS(0x1,0x2)", "", "", true},
      {"sd", Node(3, 26, {3}), "SD(0x3)", "", "", true},
      {"emmc", Node(3, 29, {0}), "eMMC(0x0)", "", "", true},
      {"1394", Node(3, 4, Join({Le(0, 4), Le(0x0123456789ABCDEF, 8)})), "I1394(0123456789ABCDEF)", "", "", true},
      {"usb", Node(3, 5, {1, 0}), "USB(0x1,0x0)", "", "", true},
      {"usb wwid", Node(3, 16, Join({Le(1, 2), Le(0x781, 2), Le(0x5567, 2), Ucs2(u"AB12", false)})),
       "UsbWwid(0x781,0x5567,0x1,\"AB12\")", "", "", true},
      {"unit", Node(3, 17, {7}), "Unit(0x7)", "", "", true},
      {"usb class named", Node(3, 15, Join({Le(0x46D, 2), Le(0xC52B, 2), {3, 1, 2}})), "UsbHID(0x46D,0xC52B,0x1,0x2)",
       "", "", true},
      {"usb class application", Node(3, 15, Join({Le(1, 2), Le(2, 2), {254, 1, 3}})),
       "UsbDeviceFirmwareUpdate(0x1,0x2,0x3)", "", "", true},
      {"usb class other", Node(3, 15, Join({Le(1, 2), Le(2, 2), {0xFF, 4, 5}})), "UsbClass(0x1,0x2,0xFF,0x4,0x5)", "",
       "", true},
      {"sata", Node(3, 18, Join({Le(0, 2), Le(0xFFFF, 2), Le(0, 2)})), "Sata(0x0,0xFFFF,0x0)", "", "", true},
      {"i2o", Node(3, 6, Le(9, 4)), "I2O(0x9)", "", "", true},
      {"mac", Node(3, 11, Join({{0x52, 0x54, 0x00, 0x12, 0x34, 0x56}, Zeros(26), {1}})), "MAC(525400123456,0x1)", "",
       "", true},
      {"ipv4",
       Node(
           3, 12,
           Join(
               {{10, 0, 0, 2}, {10, 0, 0, 1}, Le(0, 2), Le(0, 2), Le(6, 2), {1}, {10, 0, 0, 254}, {255, 255, 255, 0}})),
       "IPv4(10.0.0.1,TCP,Static,10.0.0.2,10.0.0.254,255.255.255.0)", "IPv4(10.0.0.1)", "", true},
      // The reader always builds the longer node.
      {"ipv4 without gateway", Node(3, 12, Join({{10, 0, 0, 2}, {10, 0, 0, 1}, Le(0, 2), Le(0, 2), Le(17, 2), {0}})),
       "IPv4(10.0.0.1,UDP,DHCP,10.0.0.2)", "IPv4(10.0.0.1)", "", false},
      {"ipv6",
       Node(3, 13,
            Join({Ipv6({0, 0, 0, 0, 0, 0, 0, 2}),
                  Ipv6({0xFE80, 0, 0, 0, 0, 0, 0, 1}),
                  Le(0, 2),
                  Le(0, 2),
                  Le(17, 2),
                  {1},
                  {64},
                  Ipv6({0xFE80, 0, 0, 0, 0, 0, 0, 0xFE})})),
       "IPv6(FE80:0000:0000:0000:0000:0000:0000:0001,UDP,StatelessAutoConfigure,"
       "0000:0000:0000:0000:0000:0000:0000:0002,0x40,FE80:0000:0000:0000:0000:0000:0000:00FE)",
       "IPv6(FE80:0000:0000:0000:0000:0000:0000:0001)", "", true},
      {"infiniband", Node(3, 9, Join({Le(1, 4), GuidBytes(SomeGuid), Le(2, 8), Le(3, 8), Le(4, 8)})),
       "Infiniband(0x1,12345678-9ABC-DEF0-1122-334455667788,0x2,0x3,0x4)", "", "", true},
      {"uart", Node(3, 14, Join({Le(0, 4), Le(115200, 8), {8, 1, 1}})), "Uart(115200,8,N,1)", "", "", true},
      {"uart defaults", Node(3, 14, Join({Le(0, 4), Le(0, 8), {0, 5, 2}})), "Uart(DEFAULT,DEFAULT,S,1.5)", "", "",
       false},
      {"uart out of range", Node(3, 14, Join({Le(0, 4), Le(9600, 8), {7, 9, 7}})), "Uart(9600,7,x,x)", "", "", false},
      {"messaging vendor", Node(3, 10, GuidBytes(SomeGuid)), "VenMsg(12345678-9ABC-DEF0-1122-334455667788)", "", "",
       true},
      {"pc ansi", Node(3, 10, GuidBytes(PcAnsiGuid)), "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)", "", "VenPcAnsi()",
       true},
      {"vt100", Node(3, 10, GuidBytes(Vt100Guid)), "VenMsg(DFA66065-B419-11D3-9A2D-0090273FC14D)", "", "VenVt100()",
       true},
      {"vt100 plus", Node(3, 10, GuidBytes(Vt100PlusGuid)), "VenMsg(7BAEC70B-57E0-4C76-8E87-2F9E28088343)", "",
       "VenVt100Plus()", true},
      {"vt utf8", Node(3, 10, GuidBytes(VtUtf8Guid)), "VenMsg(AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88)", "", "VenUft8()",
       true},
      {"uart flow control", Node(3, 10, Join({GuidBytes(FlowControlGuid), Le(2, 4)})),
       "VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,02000000)", "", "UartFlowCtrl(XonXoff)", true},
      {"sas",
       Node(3, 10, Join({GuidBytes(SasGuid), Le(0, 4), Le(0x5000C50012345678, 8), Le(0, 8), Le(0, 2), Le(1, 2)})),
       "VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,000000007856341200C50050000000000000000000000100)", "",
       "SAS(0x5000C50012345678,0x0,0x1,NoTopology,0,0,0,0x0)", true},
      {"debug port", Node(3, 10, Join({GuidBytes(DebugPortGuid), {0}})),
       "VenMsg(EBA4E8D2-3858-41EC-A281-2647BA9660D0,00)", "", "DebugPort()", true},
      {"iscsi", Node(3, 19, Join({Le(0, 2), Le(0x1002, 2), {0, 0, 0, 0, 0, 0, 0, 1}, Le(1, 2), Ascii("iqn.x")})),
       "iSCSI(iqn.x,0x1,0x0000000000000001,CRC32C,None,CHAP_UNI,TCP)", "", "", true},
      {"vlan", Node(3, 20, Le(100, 2)), "Vlan(100)", "", "", true},
      {"dns ipv4", Node(3, 31, Join({{0}, {8, 8, 8, 8}, Zeros(12), {1, 1, 1, 1}, Zeros(12)})), "Dns(8.8.8.8,1.1.1.1)",
       "", "", true},
      {"dns ipv6", Node(3, 31, Join({{1}, Ipv6({0x2001, 0xDB8, 0, 0, 0, 0, 0, 1})})),
       "Dns(2001:0DB8:0000:0000:0000:0000:0000:0001)", "", "", true},
      {"uri", Node(3, 24, Ascii("http://a/b", false)), "Uri(http://a/b)", "", "", true},
      {"bluetooth", Node(3, 27, {1, 2, 3, 4, 5, 6}), "Bluetooth(010203040506)", "", "", true},
      {"wi-fi", Node(3, 28, Join({Ascii("home", false), Zeros(28)})), "Wi-Fi(home)", "", "", true},
      {"bluetooth le", Node(3, 30, {1, 2, 3, 4, 5, 6, 1}), "BluetoothLE(010203040506,0x01)", "", "", true},
      {"hard drive mbr",
       Node(4, 1, Join({Le(1, 4), Le(0x800, 8), Le(0x100000, 8), Le(0x12345678, 4), Zeros(12), {1, 1}})),
       "HD(1,MBR,0x12345678,0x800,0x100000)", "", "", true},
      {"hard drive gpt", Node(4, 1, Join({Le(2, 4), Le(0x800, 8), Le(0x100000, 8), GuidBytes(SomeGuid), {2, 2}})),
       "HD(2,GPT,12345678-9ABC-DEF0-1122-334455667788,0x800,0x100000)", "", "", true},
      {"hard drive no signature", Node(4, 1, Join({Le(3, 4), Le(0x800, 8), Le(0x100000, 8), Zeros(16), {0, 0}})),
       "HD(3,0,0,0x800,0x100000)", "", "", true},
      {"cdrom", Node(4, 2, Join({Le(1, 4), Le(0x10, 8), Le(0x20, 8)})), "CDROM(0x1,0x10,0x20)", "CDROM(0x1)", "", true},
      {"media vendor", Node(4, 3, GuidBytes(SomeGuid)), "VenMedia(12345678-9ABC-DEF0-1122-334455667788)", "", "", true},
      {"media protocol", Node(4, 5, GuidBytes(SomeGuid)), "Media(12345678-9ABC-DEF0-1122-334455667788)", "", "", true},
      {"file path", Node(4, 4, Ucs2(u"\\EFI\\BOOT\\app.efi")), "\\EFI\\BOOT\\app.efi", "", "", true},
      {"firmware volume", Node(4, 7, GuidBytes(SomeGuid)), "Fv(12345678-9ABC-DEF0-1122-334455667788)", "", "", true},
      {"firmware file", Node(4, 6, GuidBytes(SomeGuid)), "FvFile(12345678-9ABC-DEF0-1122-334455667788)", "", "", true},
      {"offset", Node(4, 8, Join({Le(0, 4), Le(0x10, 8), Le(0x20, 8)})), "Offset(0x10,0x20)", "", "", true},
      {"virtual disk", Node(4, 9, Join({Le(0x1000, 8), Le(0x1FFF, 8), GuidBytes(VirtualDiskGuid), Le(0, 2)})),
       "VirtualDisk(0x1000,0x1FFF,0)", "", "", true},
      {"virtual cd", Node(4, 9, Join({Le(0x1000, 8), Le(0x1FFF, 8), GuidBytes(VirtualCdGuid), Le(1, 2)})),
       "VirtualCD(0x1000,0x1FFF,1)", "", "", true},
      {"persistent virtual disk",
       Node(4, 9, Join({Le(0x100000000, 8), Le(0x1FFFFFFFF, 8), GuidBytes(PersistentDiskGuid), Le(0, 2)})),
       "PersistentVirtualDisk(0x100000000,0x1FFFFFFFF,0)", "", "", true},
      {"persistent virtual cd", Node(4, 9, Join({Le(1, 8), Le(2, 8), GuidBytes(PersistentCdGuid), Le(0, 2)})),
       "PersistentVirtualCD(0x1,0x2,0)", "", "", true},
      {"ram disk", Node(4, 9, Join({Le(1, 8), Le(2, 8), GuidBytes(SomeGuid), Le(3, 2)})),
       "RamDisk(0x1,0x2,3,12345678-9ABC-DEF0-1122-334455667788)", "", "", true},
      {"bbs", Node(5, 1, Join({Le(2, 2), Le(0x10, 2), Ascii("Disk")})), "BBS(HD,Disk,0x10)", "BBS(HD,Disk)", "", true},
      {"bbs other type", Node(5, 1, Join({Le(0x80, 2), Le(0, 2), Ascii("X")})), "BBS(0x80,X,0x0)", "BBS(0x80,X)", "",
       true},
      {"unknown type", Node(9, 2, {0x0A, 0xFF}), "Path(9,2,0AFF)", "", "", true},
      {"unknown type without data", Node(9, 2, {}), "Path(9,2)", "", "", true},
      {"unknown messaging sub-type", Node(3, 0x40, {1}), "Msg(64,01)", "", "", true},
      {"unknown hardware sub-type", Node(1, 0x20, {}), "HardwarePath(32)", "", "", true},
      {"unknown acpi sub-type", Node(2, 9, {1, 2}), "AcpiPath(9,0102)", "", "", true},
      {"unknown media sub-type", Node(4, 0x30, {}), "MediaPath(48)", "", "", true},
      {"unknown bbs sub-type", Node(5, 2, {0xFF}), "BbsPath(2,FF)", "", "", true},
  };
  return Nodes;
}
