/*
 * Feeds hand-built binary device paths to the text converter and compares the exact string, or the
 * absence of one. Node and Join lay out the bytes, and ToText copies them to the heap, converts
 * them, frees the converter's text and hands back an optional string. The tests share one fake
 * machine, which the fixture resets before a test and checks for live allocations after it. The
 * last test calls the converter directly and resets the machine again in each round, because it
 * sets a new allocation budget every time.
 */
#include <gtest/gtest.h>

#include "AssertionCapture.h"
#include "DevicePathGoldenNodes.h"

namespace {

using DevicePathToTextTest = DevicePathTextTest;

const Bytes PciNode = Node(1, 1, {0, 0});

TEST_F(DevicePathToTextTest, EveryNodeKindPrintsItsFormInEachMode) {
  for (const GoldenNode &Golden : GoldenNodes()) {
    const Bytes Path = Join({Golden.Node, End});
    // An empty Display or Shortcut in the table means that the mode prints the same text as the
    // full form, so a row spells out just the differences.
    const std::string &Display = Golden.Display.empty() ? Golden.Full : Golden.Display;
    const std::string &Shortcut = Golden.Shortcut.empty() ? Golden.Full : Golden.Shortcut;
    EXPECT_EQ(ToText(Path, false, false), Golden.Full) << Golden.Name;
    EXPECT_EQ(ToText(Path, true, false), Display) << Golden.Name << " (display only)";
    EXPECT_EQ(ToText(Path, false, true), Shortcut) << Golden.Name << " (shortcuts)";
  }
}

TEST_F(DevicePathToTextTest, PathsJoinNodesWithSlashesAndInstancesWithCommas) {
  // This hardware ID makes the ACPI node print as PciRoot; the second field, 0, becomes its
  // argument.
  const Bytes PciRoot = Node(2, 1, Join({Le(0x0A0341D0, 4), Le(0, 4)}));
  // The node stores the function before the device while the text shows the device first: bytes
  // {2, 0x1F} become Pci(0x1F,0x2).
  const Bytes Pci = Node(1, 1, {2, 0x1F});
  const Bytes Sata = Node(3, 18, Join({Le(0, 2), Le(0xFFFF, 2), Le(0, 2)}));
  const Bytes FlowControlOff = Node(3, 10, Join({GuidBytes(FlowControlGuid), Le(3, 4)}));
  struct Case {
    const char *Name;
    Bytes Path;
    bool Shortcuts;
    // No value means the converter returned NULL, which differs from the empty string that a lone
    // end node gives. A node that prints nothing still gets its separators, hence the double slash
    // in the flow control case.
    std::optional<std::string> Text;
  } const Cases[] = {
      {"three nodes", Join({PciRoot, Pci, Sata, End}), false, "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"},
      {"two instances", Join({PciRoot, Pci, EndInstance, PciRoot, End}), false,
       "PciRoot(0x0)/Pci(0x1F,0x2),PciRoot(0x0)"},
      {"lone end node", End, false, ""},
      {"flow control 3 prints nothing", Join({Pci, FlowControlOff, Pci, End}), true, "Pci(0x1F,0x2)//Pci(0x1F,0x2)"},
      {"node of length 3", Join({{1, 1, 3, 0}, End}), false, std::nullopt},
      {"node of length 0", Join({{1, 1, 0, 0}, End}), false, std::nullopt},
      {"end node of length 8", Join({Pci, {0x7F, 0xFF, 8, 0, 0, 0, 0, 0}}), false, std::nullopt},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(ToText(C.Path, false, C.Shortcuts), C.Text) << C.Name;
  }
  // ToText cannot pass a null path, as it hands over a copy, so this case calls the converter
  // itself.
  EXPECT_EQ(FormatDevicePathText(nullptr, FALSE, FALSE), nullptr);
}

// A node shorter than its layout is shown as its bytes, never read field by field; strings that
// run to the node's end stop there.
TEST_F(DevicePathToTextTest, ShortNodesAndUnterminatedStringsStayInsideTheNode) {
  // When fixed fields are cut short, the text falls back to subtype and raw hex: one data byte 7
  // in a PCI node gives HardwarePath(1,07). A vendor node whose GUID is whole but whose later
  // fields are not falls back to VenMsg. A trailing odd byte is half a character and is dropped,
  // as the 'y' after "x" shows.
  struct Case {
    const char *Name;
    Bytes Node;
    bool Shortcuts;
    std::string Text;
  } const Cases[] = {
      {"pci of 5 bytes", Node(1, 1, {7}), false, "HardwarePath(1,07)"},
      {"vendor of 19 bytes", Node(4, 3, Zeros(15)), false, "MediaPath(3,000000000000000000000000000000)"},
      {"ipv4 of 18 bytes", Node(3, 12, Zeros(14)), false, "Msg(12,0000000000000000000000000000)"},
      {"bbs of 7 bytes", Node(5, 1, {2, 0, 0}), false, "BbsPath(1,020000)"},
      {"flow control without its map", Node(3, 10, GuidBytes(FlowControlGuid)), true,
       "VenMsg(37499A9D-542F-4C89-A026-35DA142094E4)"},
      {"sas without its fields", Node(3, 10, Join({GuidBytes(SasGuid), {1}})), true,
       "VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,01)"},
      {"acpi expanded strings without NULs", Node(2, 2, Join({Le(0, 4), Le(0, 4), Le(0, 4), Ascii("ABC", false)})),
       false, "AcpiEx(@@@0000,@@@0000,0x0,ABC,,)"},
      {"bbs description without NUL", Node(5, 1, Join({Le(1, 2), Le(0, 2), Ascii("Floppy", false)})), false,
       "BBS(Floppy,Floppy,0x0)"},
      {"iscsi name without NUL", Node(3, 19, Join({Zeros(14), Ascii("iqn", false)})), false,
       "iSCSI(iqn,0x0,0x0000000000000000,None,None,CHAP_BI,TCP)"},
      {"file path without NUL", Node(4, 4, Ucs2(u"ab", false)), false, "ab"},
      {"usb wwid with an odd byte", Node(3, 16, Join({Zeros(6), Ucs2(u"x", false), {'y'}})), false,
       "UsbWwid(0x0,0x0,0x0,\"x\")"},
      {"uri without data", Node(3, 24, {}), false, "Uri()"},
      {"dns without servers", Node(3, 31, {0}), false, "Dns()"},
      {"acpi adr with a partial address", Node(2, 3, Join({Le(1, 4), {2, 0}})), false, "AcpiAdr(0x1)"},
  };
  for (const Case &C : Cases) {
    // The end node follows directly, so a read slightly past a short node lands in its bytes and
    // shows up as wrong text, even where the address sanitizer would see nothing.
    EXPECT_EQ(ToText(Join({C.Node, End}), false, C.Shortcuts), C.Text) << C.Name;
  }
}

TEST_F(DevicePathToTextTest, TextBufferGrowsAcrossManyNodes) {
  Bytes Path;
  std::string Expected;
  // Produces 6743 characters: 500 nodes of 12, one more for the 244 whose device number needs two
  // digits, and 499 slashes.
  for (int Index = 0; Index < 500; Index++) {
    Path = Join({Path, Node(1, 1, {UINT8(Index & 7), UINT8(Index & 31)})});
    char Text[32];
    std::snprintf(Text, sizeof(Text), "%sPci(0x%X,0x%X)", Index == 0 ? "" : "/", Index & 31, Index & 7);
    Expected += Text;
  }
  EXPECT_EQ(ToText(Join({Path, End}), false, false), Expected);
}

// Allocations fail from each point on: the conversion answers NULL (after the assertion that reports a
// failed node copy or text growth, from which the capture lets it go on) and leaves nothing allocated.
TEST_F(DevicePathToTextTest, OutOfPoolGivesNullAndLeaksNothing) {
  const Bytes Path = Join({PciNode, Node(3, 16, Join({Zeros(6), Ucs2(u"serial", false)})), PciNode, End});
  for (int Successes = 0; Successes < 12; Successes++) {
    // TearDown looks at the pool just once, so each round starts from a fresh machine and checks
    // for leaks itself.
    Machine.Reset();
    Machine.AllocationsBeforeFailure = Successes;
    AssertionCapture Capture;
    CHAR16 *Text = FormatDevicePathText(AsPath(Path), FALSE, FALSE);
    // Either outcome is accepted for a given budget, but a returned text must be complete and free
    // of assertion reports; a shortened text is a failure.
    if (Text != nullptr) {
      EXPECT_EQ(Narrow(Text), "Pci(0x0,0x0)/UsbWwid(0x0,0x0,0x0,\"serial\")/Pci(0x0,0x0)") << Successes;
      EXPECT_TRUE(Capture.Reports.empty()) << Successes;
      PoolFree(Text);
    }
    for (const std::string &Expression : Capture.Expressions()) {
      // These are the asserted expressions after macro expansion, so they depend on NULL being
      // defined as ((void *) 0).
      EXPECT_TRUE(Expression == "Copy != ((void *) 0)" || Expression == "Str->Str != ((void *) 0)") << Expression;
    }
    EXPECT_EQ(Machine.Live.size(), 0u) << Successes;
  }
}

}  // namespace
