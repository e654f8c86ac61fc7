// The boot table's layout read back by a decoder of the format's own: offsets of every structure, the strings
// and where they lie, the checksum, and sessions that no longer fit left out whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IScsiIbftTable.h"

namespace {

// Reads the finished boot table back by fixed byte offsets, without using the builder's own
// structures, so an error in those cannot hide itself. Fixture prepares sessions with predictable
// addresses and names, and Build runs the builder over a zeroed buffer. The tests then follow the
// offsets in the control structure to each NIC and target, and StringAt follows their length and
// offset pairs to the strings. U16 reads little-endian: the bytes BC 0C give 0x0CBC, which is
// 3260.
unsigned U16(const std::vector<UINT8> &Table, std::size_t At) {
  return Table[At] | Table[At + 1] << 8;
}

// The string a length/offset pair names, checked to lie between the structures' end and the table's end.
std::string StringAt(const std::vector<UINT8> &Table, std::size_t Field, std::size_t StructuresEnd) {
  // The length comes first and the offset two bytes later; the length does not count the NUL.
  const std::size_t Length = U16(Table, Field), Offset = U16(Table, Field + 2);
  // An absent string must have a zero offset too, so that no reader follows a stale one.
  if (Length == 0) {
    EXPECT_EQ(Offset, 0u);
    return "";
  }
  EXPECT_GE(Offset, StructuresEnd);
  // The extra 1 keeps the terminating NUL inside the table as well.
  EXPECT_LE(Offset + Length + 1, Table.size());
  EXPECT_EQ(Table[Offset + Length], 0) << "no NUL after the string at " << Offset;
  return std::string(reinterpret_cast<const char *>(Table.data()) + Offset, Length);
}

// Sessions holds pointers into Configs, Chaps and Initiator. None of them may be resized or
// reassigned after construction, and a copied Fixture would still point into the original.
struct Fixture {
  std::vector<ISCSI_SESSION_SETTINGS> Configs;
  std::vector<ISCSI_CHAP_CONFIG_DATA> Chaps;
  std::vector<ISCSI_IBFT_SESSION> Sessions;
  std::string Initiator;

  // The lengths cover whole names: the initiator's includes the 4 characters of "iqn.", and the
  // target's also one closing digit, so they must be at least 4 and 5. The digit is the session
  // index, which keeps the names distinct and holds for up to ten sessions.
  Fixture(std::size_t Count, std::size_t InitiatorLength, std::size_t TargetLength, UINT8 ChapType,
          std::size_t ChapNameLength = 8)
      : Configs(Count), Chaps(Count), Sessions(Count), Initiator("iqn." + std::string(InitiatorLength - 4, 'i')) {
    for (std::size_t Index = 0; Index < Count; ++Index) {
      ISCSI_SESSION_SETTINGS &Config = Configs[Index];
      Config = {};
      const std::string Target = "iqn." + std::string(TargetLength - 5, 't') + char('0' + Index);
      std::memcpy(Config.TargetName, Target.c_str(), Target.size() + 1);
      Config.LocalIp = {{10, 0, 0, UINT8(5 + Index)}};
      Config.SubnetMask = {{255, 255, 255, 0}};
      Config.Gateway = {{10, 0, 0, 1}};
      Config.TargetIp = {{10, 0, 0, 9}};
      Config.TargetPort = 3260;
      Config.BootLun[1] = 1;
      // Only the second session is marked as configured by DHCP, so the origin byte can be seen to
      // follow its own session.
      Config.InitiatorFromDhcp = Index == 1;
      ISCSI_CHAP_CONFIG_DATA &Chap = Chaps[Index];
      Chap = {};
      Chap.ChapType = ChapType;
      std::memset(Chap.ChapName, 'n', ChapNameLength);
      // Exactly 16 characters are copied without a NUL; the zeroed structure supplies it.
      std::memcpy(Chap.ChapSecret, "secret-one-22222", 16);
      std::memset(Chap.ReverseChapName, 'r', ChapNameLength);
      std::memcpy(Chap.ReverseChapSecret, "secret-two-33333", 16);
      // The addresses end in 53, 54 and 67 so that each can be recognised in its own NIC field,
      // where a swap would show.
      Sessions[Index] = {
          &Configs[Index],       &Chaps[Index],    Initiator.c_str(),          {{10, 0, 0, 53}},
          {{10, 0, 0, 54}},      {{10, 0, 0, 67}}, UINT16(Index == 0 ? 0 : 5), {2, 0x56, 0x59, 0x58, 0, UINT8(Index)},
          UINT16(0x0108 + Index)};
    }
  }

  std::vector<UINT8> Build(UINTN *Held) {
    std::vector<UINT8> Table(ISCSI_IBFT_LENGTH, 0);
    const UINT8 OemId[6] = {'V', 'Y', 'X', 'O', 'E', 'M'};
    *Held = IscsiBuildIbft(Table.data(), OemId, 0x4f454d5441424c45ULL, Sessions.data(), Sessions.size());
    return Table;
  }
};

TEST(IscsiIbftTable, OneSessionLaidOutAsTheFormatSays) {
  Fixture One(1, 30, 40, ISCSI_CHAP_NONE);
  UINTN Held = 0;
  const std::vector<UINT8> Table = One.Build(&Held);
  ASSERT_EQ(Held, 1u);
  // The checksum byte is chosen so that all bytes of the table add up to zero modulo 256.
  unsigned Sum = 0;
  for (UINT8 Byte : Table) {
    Sum += Byte;
  }
  EXPECT_EQ(Sum % 256, 0u);
  EXPECT_EQ(std::string(Table.begin(), Table.begin() + 4), "iBFT");
  EXPECT_EQ(U16(Table, 4), 2048u);
  EXPECT_EQ(Table[8], 1);
  EXPECT_EQ(std::string(Table.begin() + 10, Table.begin() + 16), "VYXOEM");
  // The 64-bit number is stored low byte first, 0x45 or 'E' in front, so its letters read
  // backwards.
  EXPECT_EQ(std::string(Table.begin() + 16, Table.begin() + 24), "ELBATMEO");
  // Control at 48, initiator at 72, NIC 0 at 152, target 0 at 256.
  EXPECT_EQ(Table[48], 1);
  // Even one session gets the minimum of two NIC and target slots. The structure ends at 48 + 18 =
  // 66, and the next one starts at the following multiple of 8, which is 72.
  EXPECT_EQ(U16(Table, 50), 18u);
  EXPECT_EQ(U16(Table, 56), 72u);
  EXPECT_EQ(U16(Table, 58), 152u);
  EXPECT_EQ(U16(Table, 60), 256u);
  EXPECT_EQ(Table[72], 2);
  EXPECT_EQ(U16(Table, 74), 74u);
  EXPECT_EQ(Table[77], 3);
  // Strings fill the table from its end downwards: 2048 less 30 characters and a NUL is 2017.
  EXPECT_EQ(U16(Table, 72 + 72), 2017u);
  // 310 is the end of the last structure, the target at 256 with its 54 bytes; no string may start
  // below it.
  EXPECT_EQ(StringAt(Table, 72 + 70, 310), One.Initiator);
  const std::size_t Nic = 152, Target = 256;
  EXPECT_EQ(Table[Nic], 3);
  EXPECT_EQ(U16(Table, Nic + 2), 102u);
  EXPECT_EQ(Table[Nic + 5], 7);
  // IPv4 addresses are stored in their IPv6-mapped form: ten zero bytes, FF FF, then the address.
  // That is why the checks below look only at byte 15 of each field.
  const UINT8 Mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0, 5};
  EXPECT_EQ(std::memcmp(&Table[Nic + 6], Mapped, 16), 0);
  EXPECT_EQ(Table[Nic + 22], 24);
  EXPECT_EQ(Table[Nic + 23], 1);  // set by hand
  EXPECT_EQ(Table[Nic + 24 + 15], 1);
  EXPECT_EQ(Table[Nic + 40 + 15], 53);
  EXPECT_EQ(Table[Nic + 56 + 15], 54);
  EXPECT_EQ(Table[Nic + 72 + 15], 67);
  EXPECT_EQ(U16(Table, Nic + 88), 0u);
  EXPECT_EQ(Table[Nic + 91], 0x56);
  EXPECT_EQ(U16(Table, Nic + 96), 0x0108u);
  EXPECT_EQ(Table[Target], 4);
  EXPECT_EQ(U16(Table, Target + 2), 54u);
  EXPECT_EQ(Table[Target + 5], 3);
  EXPECT_EQ(Table[Target + 6 + 15], 9);
  EXPECT_EQ(U16(Table, Target + 22), 3260u);
  // The LUN's eight bytes start at 24, and the fixture set its second byte.
  EXPECT_EQ(Table[Target + 25], 1);
  EXPECT_EQ(Table[Target + 32], 0);
  // The target name goes directly below the initiator name: 2017 - 40 - 1 = 1976.
  EXPECT_EQ(U16(Table, Target + 36), 1976u);
  EXPECT_EQ(StringAt(Table, Target + 34, 310), One.Configs[0].TargetName);
  // Four length and offset pairs of 4 bytes each, at 38, 42, 46 and 50 in the target.
  for (std::size_t Field = Target + 38; Field < Target + 54; Field += 4) {
    EXPECT_EQ(StringAt(Table, Field, 310), "") << "no CHAP, yet a CHAP string at " << Field;
  }
}

TEST(IscsiIbftTable, TheControlStructureGrowsWithTheSessions) {
  struct Case {
    std::size_t Sessions, ControlLength, Initiator;
  };
  // Each session beyond the second adds 4 bytes of offsets. Three end at 48 + 22 = 70, so the
  // initiator stays at 72; four end at 74, which pushes it to 80.
  for (const Case &C : {Case{2, 18, 72}, Case{3, 22, 72}, Case{4, 26, 80}}) {
    Fixture Many(C.Sessions, 20, 20, ISCSI_CHAP_NONE);
    UINTN Held = 0;
    const std::vector<UINT8> Table = Many.Build(&Held);
    ASSERT_EQ(Held, C.Sessions);
    EXPECT_EQ(U16(Table, 50), C.ControlLength);
    EXPECT_EQ(U16(Table, 56), C.Initiator);
    for (std::size_t Index = 0; Index < C.Sessions; ++Index) {
      const std::size_t Nic = U16(Table, 58 + 4 * Index), Target = U16(Table, 60 + 4 * Index);
      // Each NIC and target pair takes 160 bytes, 102 rounded up to 104 and 54 rounded up to 56.
      // With four sessions the first NIC is at 160, its target at 264 and the second NIC at 320.
      EXPECT_EQ(Nic, C.Initiator + 80 + 160 * Index);
      EXPECT_EQ(Target, C.Initiator + 184 + 160 * Index);
      EXPECT_EQ(Table[Nic + 4], Index);
      EXPECT_EQ(Table[Nic + 23], Index == 1 ? 3 : 1);  // the second session's address came from DHCP
      EXPECT_EQ(U16(Table, Nic + 88), Index == 0 ? 0u : 5u);
      // The target names the NIC it is reached through, which has the same index.
      EXPECT_EQ(Table[Target + 33], Index);
      EXPECT_EQ(StringAt(Table, Target + 34, Target + 54), Many.Configs[Index].TargetName);
    }
  }
}

TEST(IscsiIbftTable, MutualChapCarriesBothNamesAndSecrets) {
  Fixture Mutual(1, 30, 40, ISCSI_CHAP_MUTUAL);
  UINTN Held = 0;
  const std::vector<UINT8> Table = Mutual.Build(&Held);
  ASSERT_EQ(Held, 1u);
  const std::size_t Target = 256;
  EXPECT_EQ(Table[Target + 32], 2);
  EXPECT_EQ(StringAt(Table, Target + 38, 310), "nnnnnnnn");
  EXPECT_EQ(StringAt(Table, Target + 42, 310), "secret-one-22222");
  EXPECT_EQ(StringAt(Table, Target + 46, 310), "rrrrrrrr");
  EXPECT_EQ(StringAt(Table, Target + 50, 310), "secret-two-33333");
  // Stored downward in the order target name, CHAP name, secret, reverse name, reverse secret.
  EXPECT_GT(U16(Table, Target + 36), U16(Table, Target + 40));
  EXPECT_GT(U16(Table, Target + 40), U16(Table, Target + 44));
  EXPECT_GT(U16(Table, Target + 44), U16(Table, Target + 48));
  EXPECT_GT(U16(Table, Target + 48), U16(Table, Target + 52));
}

TEST(IscsiIbftTable, SessionsThatDoNotFitAreLeftOutWhole) {
  // The strings of one session take 224 + 2 * 127 + 2 * 17 = 512 bytes, so six would need 3072,
  // more than the whole 2048-byte table.
  Fixture Full(6, 223, 223, ISCSI_CHAP_MUTUAL, 126);
  UINTN Held = 0;
  const std::vector<UINT8> Table = Full.Build(&Held);
  ASSERT_GT(Held, 0u);
  ASSERT_LT(Held, 6u);
  // Taken from the table, since the control structure is longer with six slots than with two.
  const std::size_t Initiator = U16(Table, 56);
  // From the initiator it is 184 bytes to the first target and 160 for each further one held, and
  // the last target is 54 long.
  const std::size_t StructuresEnd = Initiator + 184 + 160 * (Held - 1) + 54;
  for (std::size_t Index = 0; Index < 6; ++Index) {
    const std::size_t Target = U16(Table, 60 + 4 * Index);
    // The slots of sessions left out stay in the control structure with both offsets zero, so a
    // reader finds neither a NIC nor a target there.
    if (Index >= Held) {
      EXPECT_EQ(Target, 0u);
      EXPECT_EQ(U16(Table, 58 + 4 * Index), 0u);
      continue;
    }
    EXPECT_EQ(StringAt(Table, Target + 34, StructuresEnd), Full.Configs[Index].TargetName);
    // The lower bound matters here: strings growing down must stop before they reach the
    // structures growing up.
    EXPECT_EQ(StringAt(Table, Target + 46, StructuresEnd), std::string(126, 'r'));
  }
}

TEST(IscsiIbftTable, MaskPrefixes) {
  struct Case {
    EFI_IPv4_ADDRESS Mask;
    UINT8 Prefix;
  };
  const Case Cases[] = {{{{255, 255, 255, 0}}, 24},   {{{0, 0, 0, 0}}, 0},   {{{255, 255, 255, 255}}, 32},
                        {{{255, 255, 255, 254}}, 31}, {{{128, 0, 0, 0}}, 1}, {{{255, 0, 255, 0}}, 0},
                        {{{255, 255, 0, 255}}, 0},    {{{0, 0, 0, 255}}, 0}};
  for (const Case &C : Cases) {
    // The casts print the bytes as numbers; a UINT8 would be streamed as a character.
    EXPECT_EQ(IscsiMaskToPrefix(&C.Mask), C.Prefix) << int(C.Mask.Addr[0]) << "." << int(C.Mask.Addr[1]) << "."
                                                    << int(C.Mask.Addr[2]) << "." << int(C.Mask.Addr[3]);
  }
}

}  // namespace
