#include <gtest/gtest.h>

#include <set>

#include "DevicePathGoldenNodes.h"

namespace {

using DevicePathFromTextTest = DevicePathTextTest;

const Bytes PciRoot0 = Node(2, 1, Join({Le(0x0A0341D0, 4), Le(0, 4)}));
Bytes Pci(UINT8 Device, UINT8 Function) {
  return Node(1, 1, {Function, Device});
}
Bytes FilePath(const std::u16string &Name) {
  return Node(4, 4, Ucs2(Name));
}

TEST_F(DevicePathFromTextTest, EveryFullTextReadsBackToItsNode) {
  for (const GoldenNode &Golden : GoldenNodes()) {
    if (Golden.Reads) {
      EXPECT_EQ(Hex(FromText(Golden.Full)), Hex(Join({Golden.Node, End}))) << Golden.Name;
    }
  }
}

// The shortcut forms read back too, except VenUft8 (the parser's name is VenUtf8) and the shortcut of
// an expanded ACPI node, which leaves out fields.
TEST_F(DevicePathFromTextTest, ShortcutTextsReadBackExceptTheDocumentedOnes) {
  const std::set<std::string> Exceptions = {"vt utf8", "acpi expanded", "acpi expanded, strings for zero ids"};
  for (const GoldenNode &Golden : GoldenNodes()) {
    if (Golden.Reads && !Golden.Shortcut.empty() && Exceptions.count(Golden.Name) == 0) {
      EXPECT_EQ(Hex(FromText(Golden.Shortcut)), Hex(Join({Golden.Node, End}))) << Golden.Name;
    }
  }
  EXPECT_EQ(Hex(FromText("VenUft8()")), Hex(Join({FilePath(u"VenUft8()"), End})));
  EXPECT_EQ(Hex(FromText("VenUtf8()")), Hex(Join({Node(3, 10, GuidBytes(VtUtf8Guid)), End})));
}

TEST_F(DevicePathFromTextTest, TextsGiveTheirPaths) {
  const Bytes Iscsi = Node(3, 19, Join({Le(0, 2), Le(0x1002, 2), {0, 0, 0, 0, 0, 0, 0, 1}, Le(1, 2), Ascii("iqn.x")}));
  struct Case {
    const char *Text;
    std::optional<Bytes> Path;
  } const Cases[] = {
      {"PciRoot(0x0)/Pci(0x1F,0x2)", Join({PciRoot0, Pci(0x1F, 2), End})},
      {"Pci(31,2)", Join({Pci(31, 2), End})},
      {"Pci(0x1F,2)", Join({Pci(0x1F, 2), End})},
      {"Pci(x1F,2)", Join({Pci(0, 2), End})},
      {"Pci(00X10, 0)", Join({Pci(0x10, 0), End})},
      {"Pci(0,0),Pci(1,0)", Join({Pci(0, 0), EndInstance, Pci(1, 0), End})},
      {"Pci(0,0),/Pci(1,0)", Join({Pci(0, 0), EndInstance, Pci(1, 0), End})},
      {"/Pci(0,0)", Join({Pci(0, 0), End})},
      {"A(1,(2),3", End},
      {"Pci(1,2)/A(1,(2),3", Join({Pci(1, 2), End})},
      {"\\EFI\\BOOT\\app.efi", Join({FilePath(u"\\EFI\\BOOT\\app.efi"), End})},
      {"Pci(1,2", End},
      {"pci(1,2)", Join({FilePath(u"pci(1,2)"), End})},
      {"Uart(DEFAULT,DEFAULT,N,1)", Join({Node(3, 14, Join({Le(0, 4), Le(115200, 8), {8, 1, 1}})), End})},
      {"Uart(9600,7,Odd,2)", Join({Node(3, 14, Join({Le(0, 4), Le(9600, 8), {7, 3, 3}})), End})},
      {"HD(1,GPT,12345678-9ABC-DEF0-1122-334455667788,0x800,0x100000)",
       Join({Node(4, 1, Join({Le(1, 4), Le(0x800, 8), Le(0x100000, 8), GuidBytes(SomeGuid), {2, 2}})), End})},
      {"HD(1,MBR,0xAABBCCDD,0x800,0x100000)",
       Join({Node(4, 1, Join({Le(1, 4), Le(0x800, 8), Le(0x100000, 8), Le(0xAABBCCDD, 4), Zeros(12), {1, 1}})), End})},
      {"iSCSI(iqn.x,1,0x1,CRC32C,None,CHAP_UNI,TCP)", Join({Iscsi, End})},
      {"Ata(Primary,Slave,3)", Join({Node(3, 1, {0, 1, 3, 0}), End})},
      {"AcpiAdr()", Join({Node(2, 3, Le(0, 4)), End})},
      {"AcpiAdr(1,2,3)", Join({Node(2, 3, Join({Le(1, 4), Le(2, 4), Le(3, 4)})), End})},
      {"AcpiAdr(1,,3)", Join({Node(2, 3, Le(1, 4)), End})},
      {"Acpi(PNP0A03,0)", Join({PciRoot0, End})},
      {"Acpi(PN,0)", Join({Node(2, 1, Join({Le((16 << 10) | (14 << 5), 4), Le(0, 4)})), End})},
      {"Dns()", End},
      {"Dns(1.2.3.4)", Join({Node(3, 31, Join({{0}, {1, 2, 3, 4}, Zeros(12)})), End})},
      {"Dns(::1,1.2.3.4)", Join({Node(3, 31, Join({{1}, Ipv6({0, 0, 0, 0, 0, 0, 0, 1}), Zeros(16)})), End})},
      {"IPv4(1.2.3.4,TCP,Static,5.6.7.8,9.9.9.9)",
       Join({Node(3, 12, Join({{5, 6, 7, 8}, {1, 2, 3, 4}, Zeros(4), Le(6, 2), {1}, Zeros(8)})), End})},
      {"MAC(0102030405060708,2)", Join({Node(3, 11, Join({Zeros(32), {2}})), End})},
      {"Wi-Fi(0123456789012345678901234567890123456789)",
       Join({Node(3, 28, Ascii("01234567890123456789012345678901", false)), End})},
      {"VenHw(12345678-9ABC-DEF0-1122-334455667788,ABC)",
       Join({Node(1, 4, Join({GuidBytes(SomeGuid), Zeros(2)})), End})},
      {"HardwarePath(5,ABC)", Join({Node(1, 5, {0xAB}), End})},
      {"UsbWwid(1,2,3,\"\")", Join({Node(3, 16, Join({Le(3, 2), Le(1, 2), Le(2, 2)})), End})},
      {"UsbWwid(1,2,3,\")", Join({Node(3, 16, Join({Le(3, 2), Le(1, 2), Le(2, 2), Ucs2(u"\"", false)})), End})},
      {"SAS(1,2,3,SAS,External,Expanded,4,5)",
       Join({Node(3, 10, Join({GuidBytes(SasGuid), Le(5, 4), Le(1, 8), Le(2, 8), Le(0x0362, 2), Le(3, 2)})), End})},
      // An end node of the wrong length cannot be joined to a path.
      {"Path(127,255,00)/Pci(0,0)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(Hex(FromText(C.Text)), Hex(C.Path)) << C.Text;
  }
  EXPECT_EQ(TextToDevicePath(nullptr), nullptr);
}

// A node whose parameters do not fit a 16-bit node length is left out, never written short.
TEST_F(DevicePathFromTextTest, NodesBeyondTheSixteenBitLengthAreRefused) {
  const std::string Guid = SomeGuid;
  struct Case {
    const char *Name;
    std::string Text;
    bool Fits;
  } const Cases[] = {
      {"vendor data at the limit", "VenHw(" + Guid + "," + std::string(2 * (65535 - 20), 'A') + ")", true},
      {"vendor data over the limit", "VenHw(" + Guid + "," + std::string(2 * (65535 - 19), 'A') + ")", false},
      {"generic data over the limit", "Msg(1," + std::string(2 * 65532, '0') + ")", false},
      {"uri at the limit", "Uri(" + std::string(65531, 'u') + ")", true},
      {"uri over the limit", "Uri(" + std::string(65532, 'u') + ")", false},
      {"file path over the limit", std::string(32766, 'f'), false},
      {"usb wwid serial over the limit", "UsbWwid(1,2,3," + std::string(32763, 's') + ")", false},
      {"acpi ex strings over the limit", "AcpiEx(A,B,0," + std::string(65520, 'h') + ",,)", false},
      {"iscsi name over the limit", "iSCSI(" + std::string(65520, 'n') + ",1,1,None,None,None,TCP)", false},
      {"bbs description over the limit", "BBS(HD," + std::string(65530, 'd') + ",0)", false},
  };
  for (const Case &C : Cases) {
    std::optional<Bytes> Path = FromText(C.Text);
    ASSERT_TRUE(Path.has_value()) << C.Name;
    EXPECT_EQ(Path->size() > End.size(), C.Fits) << C.Name;
  }
  std::string Addresses = "AcpiAdr(0";
  std::string Servers = "Dns(1.1.1.1";
  for (int Index = 0; Index < 16400; Index++) {
    Addresses += ",1";
    Servers += ",1.1.1.1";
  }
  EXPECT_EQ(Hex(FromText(Addresses + ")")), Hex(End));
  EXPECT_EQ(Hex(FromText(Servers + ")")), Hex(End));
}

TEST_F(DevicePathFromTextTest, TextsOverTheStringBoundAreRefusedWithoutAssertion) {
  std::u16string Long(1000001, u'a');
  EXPECT_EQ(TextToDevicePath(Long.c_str()), nullptr);
  EXPECT_EQ(TextToDeviceNode(Long.c_str()), nullptr);
}

TEST_F(DevicePathFromTextTest, WideCharactersAreNarrowedWithoutAssertion) {
  EXPECT_EQ(Hex(FromText(u"Wi-Fi(\u4E41b)")), Hex(Join({Node(3, 28, Join({{0x41, 'b'}, Zeros(30)})), End})));
  EXPECT_EQ(Hex(FromText(u"Uri(\u0168)")), Hex(Join({Node(3, 24, {0x68}), End})));
}

TEST_F(DevicePathFromTextTest, NodeTextsAreCutAtDepthZeroSeparators) {
  std::u16string Text = u"/A(1,2)/B(x/y),C";
  CHAR16 *Cursor = Text.data();
  BOOLEAN EndsInstance = TRUE;
  struct Step {
    std::u16string Node;
    BOOLEAN EndsInstance;
  } const Steps[] = {{u"A(1,2)", FALSE}, {u"B(x/y)", TRUE}, {u"C", FALSE}};
  for (const Step &S : Steps) {
    CHAR16 *Next = NextDeviceNodeText(&Cursor, &EndsInstance);
    ASSERT_NE(Next, nullptr);
    EXPECT_EQ(std::u16string(Next), S.Node);
    EXPECT_EQ(EndsInstance, S.EndsInstance) << Narrow(S.Node);
  }
  EXPECT_EQ(NextDeviceNodeText(&Cursor, &EndsInstance), nullptr);
}

TEST_F(DevicePathFromTextTest, SingleNodesComeWithoutAnEndNode) {
  EFI_DEVICE_PATH_PROTOCOL *Node = TextToDeviceNode(u"Pci(1,2)");
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(Hex(Take(Node, DevicePathNodeSize(Node))), Hex(Pci(1, 2)));
  Node = TextToDeviceNode(u"Pci(1,2");
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(Hex(Take(Node, DevicePathNodeSize(Node))), Hex(FilePath(u"Pci(1,2")));
  EXPECT_EQ(TextToDeviceNode(nullptr), nullptr);
  EXPECT_EQ(TextToDeviceNode(u""), nullptr);
}

// The table is public: each row's parser works on its own text, as a caller that splits the nodes
// itself uses it.
TEST_F(DevicePathFromTextTest, EveryTableRowParsesOnItsOwn) {
  std::set<std::u16string> Names;
  for (const DEVICE_NODE_PARSER_ROW &Row : gDeviceNodeParserTable) {
    EXPECT_TRUE(Names.insert(Row.NodeName).second) << Narrow(Row.NodeName);
    std::u16string Empty;
    EFI_DEVICE_PATH_PROTOCOL *Node = Row.Parser(Empty.data());
    if (Node != nullptr) {
      EXPECT_GE(DevicePathNodeSize(Node), 4u) << Narrow(Row.NodeName);
      PoolFree(Node);
    } else {
      EXPECT_EQ(std::u16string(Row.NodeName), u"Dns");
    }
  }
  EXPECT_EQ(Names.size(), 86u);
  std::u16string Parameters = u"0x1F,2";
  for (const DEVICE_NODE_PARSER_ROW &Row : gDeviceNodeParserTable) {
    if (std::u16string(Row.NodeName) == u"Pci") {
      EFI_DEVICE_PATH_PROTOCOL *Node = Row.Parser(Parameters.data());
      ASSERT_NE(Node, nullptr);
      EXPECT_EQ(Hex(Take(Node, DevicePathNodeSize(Node))), Hex(Pci(0x1F, 2)));
    }
  }
}

}  // namespace
