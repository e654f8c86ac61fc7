// Generated well-formed nodes print and read back to the same bytes. The generators keep to the
// values a text can carry; what they leave out is what does not round-trip by design:
// - reserved fields and ports (never printed), the bytes of an MBR signature past its first four, a
//   MAC address past six bytes for interface types 0 and 1, DNS IPv4 slots past four bytes;
// - values printed as words that stand for several values: Ata's Primary/Master for anything but 1,
//   IPv4 Static for any non-zero flag, IPv6 StatefulAutoConfigure for any origin above 1, iSCSI login
//   bits other than the digest and authentication ones, "reserved" for any network protocol but 0,
//   Uart DEFAULT (0 reads back as 115200 and 8) and x (out of range), SAS topologies whose drive bay or
//   high bits the words cannot hold;
// - Acpi nodes whose HID is not a PNP id (the HID reads as EISA text), IPv4 nodes without a gateway
//   (the reader builds the longer node), the display-only forms, the AcpiEx shortcut and VenUft8;
// - numbers printed with a signed decimal form: Uart baud rates and HD partition numbers with the top
//   bit set;
// - instance separators at the start of a path or next to each other.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "DevicePathTextSupport.h"

namespace {

using Random = std::mt19937;

Bytes R(Random &Rng, size_t Count) {
  Bytes Out(Count);
  for (UINT8 &Byte : Out) {
    Byte = UINT8(Rng());
  }
  return Out;
}

unsigned Below(Random &Rng, unsigned Bound) {
  return unsigned(Rng() % Bound);
}

std::string Word(Random &Rng, size_t MaxLength) {
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
  std::string Out(Below(Rng, unsigned(MaxLength + 1)), ' ');
  for (char &C : Out) {
    C = Letters[Below(Rng, sizeof(Letters) - 1)];
  }
  return Out;
}

Bytes SasTopology(Random &Rng) {
  UINT16 Flags = UINT16(Below(Rng, 8) << 4);
  switch (Below(Rng, 4)) {
    case 0:
      return Le(0, 2);
    case 1:
      return Le(UINT16(Rng()) | 0x80, 2);
    case 2:
      return Le(0x01 | Flags, 2);
    default:
      return Le(0x02 | Flags | (UINT16(Below(Rng, 256)) << 8), 2);
  }
}

Bytes HardDrive(Random &Rng) {
  Bytes Fixed = R(Rng, 20);
  Fixed[3] &= 0x7F;
  switch (Below(Rng, 3)) {
    case 0:
      return Node(4, 1, Join({Fixed, R(Rng, 4), Zeros(12), {1, 1}}));
    case 1:
      return Node(4, 1, Join({Fixed, R(Rng, 16), {2, 2}}));
    default:
      return Node(4, 1, Join({Fixed, Zeros(16), {0, UINT8(Below(Rng, 2) == 0 ? 0 : 3 + Below(Rng, 253))}}));
  }
}

Bytes Mac(Random &Rng) {
  UINT8 IfType = UINT8(Rng());
  if (IfType <= 1) {
    return Node(3, 11, Join({R(Rng, 6), Zeros(26), {IfType}}));
  }
  return Node(3, 11, Join({R(Rng, 32), {IfType}}));
}

Bytes Dns(Random &Rng) {
  UINT8 IsIPv6 = UINT8(Below(Rng, 2));
  Bytes Out = {IsIPv6};
  for (unsigned Count = 1 + Below(Rng, 3); Count > 0; Count--) {
    Out = Join({Out, IsIPv6 ? R(Rng, 16) : Join({R(Rng, 4), Zeros(12)})});
  }
  return Node(3, 31, Out);
}

Bytes Iscsi(Random &Rng) {
  static const UINT16 Authentication[] = {0, 0x0800, 0x1000};
  UINT16 Options = UINT16((Rng() & 0x000A) | Authentication[Below(Rng, 3)]);
  return Node(3, 19, Join({Le(Below(Rng, 2), 2), Le(Options, 2), R(Rng, 10), Ascii(Word(Rng, 12))}));
}

Bytes AcpiEx(Random &Rng) {
  auto Id = [&] { return Below(Rng, 4) == 0 ? Le(0, 4) : Le(UINT32(Rng()) & 0xFFFF7FFF, 4); };
  return Node(2, 2,
              Join({Id(), Below(Rng, 2) ? Le(0, 4) : R(Rng, 4), Id(), Ascii(Word(Rng, 6)), Ascii(Word(Rng, 6)),
                    Ascii(Word(Rng, 6))}));
}

struct NodeKind {
  const char *Name;
  std::function<Bytes(Random &)> Make;
  bool ShortcutReads;
};

const std::vector<NodeKind> &NodeKinds() {
  static const std::vector<NodeKind> Kinds = {
      {"pci", [](Random &G) { return Node(1, 1, R(G, 2)); }, true},
      {"pc card", [](Random &G) { return Node(1, 2, R(G, 1)); }, true},
      {"memory mapped", [](Random &G) { return Node(1, 3, R(G, 20)); }, true},
      {"hardware vendor", [](Random &G) { return Node(1, 4, R(G, 16 + Below(G, 9))); }, true},
      {"controller", [](Random &G) { return Node(1, 5, R(G, 4)); }, true},
      {"bmc", [](Random &G) { return Node(1, 6, R(G, 9)); }, true},
      {"acpi",
       [](Random &G) {
         return Node(2, 1, Join({Le(0x41D0, 2), R(G, 6)}));
       },
       true},
      {"acpi expanded", AcpiEx, false},
      {"acpi adr", [](Random &G) { return Node(2, 3, R(G, 4 * (1 + Below(G, 4)))); }, true},
      {"ata",
       [](Random &G) {
         return Node(3, 1, Join({{UINT8(Below(G, 2)), UINT8(Below(G, 2))}, R(G, 2)}));
       },
       true},
      {"scsi", [](Random &G) { return Node(3, 2, R(G, 4)); }, true},
      {"fibre",
       [](Random &G) {
         return Node(3, 3, Join({Zeros(4), R(G, 16)}));
       },
       true},
      {"fibre ex",
       [](Random &G) {
         return Node(3, 21, Join({Zeros(4), R(G, 16)}));
       },
       true},
      {"sas ex",
       [](Random &G) {
         return Node(3, 22, Join({R(G, 16), SasTopology(G), R(G, 2)}));
       },
       true},
      {"nvme", [](Random &G) { return Node(3, 23, R(G, 12)); }, true},
      {"ufs", [](Random &G) { return Node(3, 25, R(G, 2)); }, true},
      {"sd", [](Random &G) { return Node(3, 26, R(G, 1)); }, true},
      {"emmc", [](Random &G) { return Node(3, 29, R(G, 1)); }, true},
      {"1394",
       [](Random &G) {
         return Node(3, 4, Join({Zeros(4), R(G, 8)}));
       },
       true},
      {"usb", [](Random &G) { return Node(3, 5, R(G, 2)); }, true},
      {"usb wwid",
       [](Random &G) {
         return Node(3, 16, Join({R(G, 6), Ucs2(Widen(Word(G, 8)), false)}));
       },
       true},
      {"unit", [](Random &G) { return Node(3, 17, R(G, 1)); }, true},
      {"usb class", [](Random &G) { return Node(3, 15, R(G, 7)); }, true},
      {"sata", [](Random &G) { return Node(3, 18, R(G, 6)); }, true},
      {"i2o", [](Random &G) { return Node(3, 6, R(G, 4)); }, true},
      {"mac", Mac, true},
      {"ipv4",
       [](Random &G) {
         return Node(3, 12, Join({R(G, 8), Zeros(4), R(G, 2), {UINT8(Below(G, 2))}, R(G, 8)}));
       },
       true},
      {"ipv6",
       [](Random &G) {
         return Node(3, 13, Join({R(G, 32), Zeros(4), R(G, 2), {UINT8(Below(G, 3))}, R(G, 17)}));
       },
       true},
      {"infiniband", [](Random &G) { return Node(3, 9, R(G, 44)); }, true},
      {"uart",
       [](Random &G) {
         return Node(3, 14,
                     Join({Zeros(4),
                           Le((uint64_t(G() & 0x7FFFFFFF) << 32) | G() | 1, 8),
                           {UINT8(1 + Below(G, 255)), UINT8(Below(G, 6)), UINT8(Below(G, 4))}}));
       },
       true},
      {"messaging vendor", [](Random &G) { return Node(3, 10, R(G, 16 + Below(G, 9))); }, true},
      {"sas",
       [](Random &G) {
         return Node(3, 10,
                     Join({GuidBytes("D487DDB4-008B-11D9-AFDC-001083FFCA4D"), R(G, 20), SasTopology(G), R(G, 2)}));
       },
       true},
      {"iscsi", Iscsi, true},
      {"vlan", [](Random &G) { return Node(3, 20, R(G, 2)); }, true},
      {"dns", Dns, true},
      {"uri", [](Random &G) { return Node(3, 24, Ascii(Word(G, 20), false)); }, true},
      {"bluetooth", [](Random &G) { return Node(3, 27, R(G, 6)); }, true},
      {"wi-fi",
       [](Random &G) {
         Bytes SSId = Ascii(Word(G, 32), false);
         return Node(3, 28, Join({SSId, Zeros(32 - SSId.size())}));
       },
       true},
      {"bluetooth le", [](Random &G) { return Node(3, 30, R(G, 7)); }, true},
      {"hard drive", HardDrive, true},
      {"cdrom", [](Random &G) { return Node(4, 2, R(G, 20)); }, true},
      {"media vendor", [](Random &G) { return Node(4, 3, R(G, 16 + Below(G, 9))); }, true},
      {"file path", [](Random &G) { return Node(4, 4, Ucs2(u"\\" + Widen(Word(G, 12)))); }, true},
      {"media protocol", [](Random &G) { return Node(4, 5, R(G, 16)); }, true},
      {"firmware file", [](Random &G) { return Node(4, 6, R(G, 16)); }, true},
      {"firmware volume", [](Random &G) { return Node(4, 7, R(G, 16)); }, true},
      {"offset",
       [](Random &G) {
         return Node(4, 8, Join({Zeros(4), R(G, 16)}));
       },
       true},
      {"ram disk", [](Random &G) { return Node(4, 9, R(G, 34)); }, true},
      {"bbs",
       [](Random &G) {
         return Node(5, 1, Join({R(G, 4), Ascii(Word(G, 10))}));
       },
       true},
      {"unknown sub-type",
       [](Random &G) { return Node(UINT8(1 + Below(G, 5)), UINT8(0x80 + Below(G, 0x80)), R(G, Below(G, 6))); }, true},
      {"unknown type", [](Random &G) { return Node(UINT8(6 + Below(G, 0x79)), UINT8(G()), R(G, Below(G, 6))); }, true},
  };
  return Kinds;
}

class DevicePathRoundTripTest : public DevicePathTextTest {
 protected:
  void ExpectReadsBack(const Bytes &Path, bool Shortcuts, const char *What) {
    std::optional<std::string> Text = ToText(Path, false, Shortcuts);
    ASSERT_TRUE(Text.has_value()) << What;
    EXPECT_EQ(Hex(FromText(*Text)), Hex(Path)) << What << ": " << *Text;
  }
};

TEST_F(DevicePathRoundTripTest, GeneratedNodesReadBack) {
  Random Rng(20261227);
  for (const NodeKind &Kind : NodeKinds()) {
    for (int Sample = 0; Sample < 40; Sample++) {
      const Bytes Path = Join({Kind.Make(Rng), End});
      ExpectReadsBack(Path, false, Kind.Name);
      if (Kind.ShortcutReads) {
        ExpectReadsBack(Path, true, Kind.Name);
      }
    }
  }
}

TEST_F(DevicePathRoundTripTest, GeneratedPathsWithInstancesReadBack) {
  Random Rng(4242);
  const std::vector<NodeKind> &Kinds = NodeKinds();
  for (int Sample = 0; Sample < 300; Sample++) {
    Bytes Path;
    bool EndedInstance = true;
    for (unsigned Count = 1 + Below(Rng, 6); Count > 0; Count--) {
      if (!EndedInstance && Below(Rng, 4) == 0) {
        Path = Join({Path, EndInstance});
        EndedInstance = true;
        continue;
      }
      Path = Join({Path, Kinds[Below(Rng, unsigned(Kinds.size()))].Make(Rng)});
      EndedInstance = false;
    }
    if (EndedInstance) {
      Path = Join({Path, Node(1, 1, {0, 0})});
    }
    ExpectReadsBack(Join({Path, End}), false, "path");
  }
}

// The exceptions themselves: what the full text of each such path reads back as.
TEST_F(DevicePathRoundTripTest, DocumentedExceptionsReadBackAsListed) {
  const Bytes Pci = Node(1, 1, {0, 0});
  const Bytes Sas = GuidBytes("D487DDB4-008B-11D9-AFDC-001083FFCA4D");
  struct Case {
    const char *Name;
    Bytes Path;
    Bytes ReadsAs;
  } const Cases[] = {
      {"ata primary/secondary 2", Join({Node(3, 1, {2, 3, 1, 0}), End}), Join({Node(3, 1, {0, 0, 1, 0}), End})},
      {"ipv4 ports and static flag 2",
       Join({Node(3, 12, Join({Zeros(8), Le(1, 2), Le(2, 2), Le(6, 2), {2}, Zeros(8)})), End}),
       Join({Node(3, 12, Join({Zeros(8), Zeros(4), Le(6, 2), {1}, Zeros(8)})), End})},
      {"iscsi with both authentication bits",
       Join({Node(3, 19, Join({Le(0, 2), Le(0x1800, 2), Zeros(10), Ascii("t")})), End}),
       Join({Node(3, 19, Join({Le(0, 2), Le(0x0800, 2), Zeros(10), Ascii("t")})), End})},
      {"sas topology with a bay the words cannot hold",
       Join({Node(3, 10, Join({Sas, Zeros(20), Le(0x0101, 2), Le(0, 2)})), End}),
       Join({Node(3, 10, Join({Sas, Zeros(20), Le(0x0001, 2), Le(0, 2)})), End})},
      {"hard drive mbr signature past four bytes",
       Join({Node(4, 1, Join({Zeros(20), Le(1, 4), {0xFF}, Zeros(11), {1, 1}})), End}),
       Join({Node(4, 1, Join({Zeros(20), Le(1, 4), Zeros(12), {1, 1}})), End})},
      {"hard drive partition number with the top bit",
       Join({Node(4, 1, Join({Le(0x80000001, 4), Zeros(32), {0, 0}})), End}),
       Join({Node(4, 1, Join({Zeros(36), {0, 0}})), End})},
      {"uart flow control 3",
       Join({Pci, Node(3, 10, Join({GuidBytes("37499A9D-542F-4C89-A026-35DA142094E4"), Le(3, 4)})), Pci, End}),
       Join({Pci, Pci, End})},
      {"leading instance end", Join({EndInstance, Pci, End}), Join({Pci, End})},
      {"two instance ends in a row", Join({Pci, EndInstance, EndInstance, Pci, End}),
       Join({Pci, EndInstance, Pci, End})},
  };
  for (const Case &C : Cases) {
    std::optional<std::string> Text = ToText(C.Path, false, true);
    ASSERT_TRUE(Text.has_value()) << C.Name;
    EXPECT_EQ(Hex(FromText(*Text)), Hex(C.ReadsAs)) << C.Name << ": " << *Text;
  }
}

}  // namespace
