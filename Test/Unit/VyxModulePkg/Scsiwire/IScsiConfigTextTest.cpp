// The configuration form's texts both ways, the names it takes, and the checks before it stores a port.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IScsiConfigCheck.h"
#include "IScsiConfigText.h"
#include "IScsiNames.h"

namespace {

// Checks the form's text conversions in both directions: strings go through the parsers and the
// raw address, LUN and ISID bytes are compared, and raw bytes go through the formatters and come
// back as UTF-16 text. Narrow turns that text into a std::string for comparison; it keeps the low
// byte of each unit, so it is exact only for ASCII, and it needs a terminated string. Port builds
// a valid static session, and the save test spoils copies of it one setting at a time. The tests
// share no state, so they can run in any order.
std::string Narrow(const CHAR16 *Text) {
  std::string Out;
  for (; *Text != 0; ++Text) {
    Out += char(*Text);
  }
  return Out;
}

TEST(IscsiConfigText, Addresses) {
  struct Case {
    const char *Text;
    bool Valid;
    UINT8 Expected[4];
  };
  // One trailing dot is tolerated but a second is not, and an empty middle part reads as zero, so
  // "10..0.1" becomes 10.0.0.1. The eleven-digit part exceeds 32 bits and must be refused rather
  // than wrapped to some smaller value.
  const Case Cases[] = {{"10.0.0.1", true, {10, 0, 0, 1}},
                        {"10.0.0.1.", true, {10, 0, 0, 1}},
                        {"255.255.255.0", true, {255, 255, 255, 0}},
                        {"10..0.1", true, {10, 0, 0, 1}},
                        {"10.0.0", false, {}},
                        {"10.0.0.256", false, {}},
                        {"10.0.0.1.5", false, {}},
                        {"10.0.0.1..", false, {}},
                        {"10.0.0.1 ", false, {}},
                        {"", false, {}},
                        {"99999999999.0.0.1", false, {}},
                        {"a.b.c.d", false, {}}};
  for (const Case &C : Cases) {
    EFI_IPv4_ADDRESS Ip = {{9, 9, 9, 9}};
    const EFI_STATUS Status = IscsiParseIp4(C.Text, &Ip);
    EXPECT_EQ(Status == EFI_SUCCESS, C.Valid) << C.Text;
    if (C.Valid) {
      EXPECT_EQ(std::memcmp(Ip.Addr, C.Expected, 4), 0) << C.Text;
    }
  }
  CHAR16 Text[ISCSI_IP4_TEXT_SIZE];
  // Four three-digit parts and three dots make 15 characters, the longest text there is, so the
  // buffer must hold 16 units with the NUL.
  const EFI_IPv4_ADDRESS Widest = {{255, 255, 255, 255}};
  IscsiIp4Text(&Widest, Text);
  EXPECT_EQ(Narrow(Text), "255.255.255.255");
}

TEST(IscsiConfigText, LunsBothWays) {
  struct Case {
    const char *Text;
    bool Valid;
    UINT8 Lun[8];
    const char *Shown;
  };
  // Up to four groups of one to four hex digits, each stored as a big-endian 16-bit number: in
  // "6734-9-156f-127" the group 9 becomes 00 09 and 127 becomes 01 27. Groups left out are zero.
  const Case Cases[] = {
      {"4752-3A4F-6b7e-2F99", true, {0x47, 0x52, 0x3A, 0x4F, 0x6B, 0x7E, 0x2F, 0x99}, "4752-3A4F-6B7E-2F99"},
      {"1", true, {0, 1, 0, 0, 0, 0, 0, 0}, "1"},
      {"0", true, {0, 0, 0, 0, 0, 0, 0, 0}, "0"},
      {"0-1", true, {0, 0, 0, 1, 0, 0, 0, 0}, "0-1"},
      {"6734-9-156f-127", true, {0x67, 0x34, 0, 9, 0x15, 0x6F, 1, 0x27}, "6734-9-156F-127"},
      {"12345", false, {}, nullptr},
      {"1--2", false, {}, nullptr},
      {"-1", false, {}, nullptr},
      {"1-2-3-4-5", false, {}, nullptr},
      {"1g", false, {}, nullptr},
  };
  for (const Case &C : Cases) {
    UINT8 Lun[8];
    EXPECT_EQ(IscsiParseLun(C.Text, Lun) == EFI_SUCCESS, C.Valid) << C.Text;
    if (C.Valid) {
      EXPECT_EQ(std::memcmp(Lun, C.Lun, 8), 0) << C.Text;
      CHAR16 Text[ISCSI_LUN_TEXT_SIZE];
      IscsiLunText(Lun, Text);
      // The shown text is canonical, not an echo of the input: digits come out in upper case,
      // leading zeros of a group go, and so do trailing zero groups. "0-1" keeps its first group
      // because dropping it would name another LUN.
      EXPECT_EQ(Narrow(Text), C.Shown);
    }
  }
  // Four full groups and three dashes give 19 characters, the most the text buffer has to hold
  // besides its NUL.
  const UINT8 Widest[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  CHAR16 Text[ISCSI_LUN_TEXT_SIZE];
  IscsiLunText(Widest, Text);
  EXPECT_EQ(Narrow(Text), "FFFF-FFFF-FFFF-FFFF");
}

TEST(IscsiConfigText, IsidAndBoundedCopies) {
  UINT8 Isid[6] = {0x00, 0x0C, 0x29, 0x4F, 0x8E, 0x35};  // the default of MAC 00-0C-29-4F-8E-35
  // The tail must be exactly six hex digits: one too few, one too many, a non-hex letter, nothing
  // and a leading space are all refused.
  for (const char16_t *Bad : {u"F0790", u"F079011", u"F0790G", u"", u" F0790"}) {
    EXPECT_EQ(IscsiParseIsidTail(Bad, Isid), EFI_INVALID_PARAMETER);
  }
  // Only the last three bytes are replaced: 4F 8E 35 becomes F0 79 01, while 00 0C 29 stays in
  // front.
  EXPECT_EQ(IscsiParseIsidTail(u"f07901", Isid), EFI_SUCCESS);
  CHAR16 Text[ISCSI_ISID_TEXT_SIZE];
  IscsiIsidText(Isid, Text);
  EXPECT_EQ(Narrow(Text), "000C29F07901");

  // Room for four characters and the NUL, so "abcd" just fits and "abcde" is one too long.
  CHAR8 Narrowed[5];
  // The 8 limits how many source units may be read; the literal is shorter, so the copy has to
  // stop at its NUL.
  EXPECT_EQ(IscsiCopyNarrow(u"abcd", 8, Narrowed, sizeof(Narrowed)), EFI_SUCCESS);
  EXPECT_STREQ(Narrowed, "abcd");
  EXPECT_EQ(IscsiCopyNarrow(u"abcde", 8, Narrowed, sizeof(Narrowed)), EFI_BUFFER_TOO_SMALL);
  // A failed copy leaves an empty string, not the truncated "abcd".
  EXPECT_STREQ(Narrowed, "");
  // U+0100 has a zero low byte, so narrowing it by a plain cast would silently end the string
  // after "a".
  EXPECT_EQ(IscsiCopyNarrow(u"a\u0100", 8, Narrowed, sizeof(Narrowed)), EFI_INVALID_PARAMETER);
  // No NUL lies within the three units, so the count alone ends the read, and the copy adds its
  // own terminator.
  const CHAR16 Unterminated[3] = {u'x', u'y', u'z'};
  EXPECT_EQ(IscsiCopyNarrow(Unterminated, 3, Narrowed, sizeof(Narrowed)), EFI_SUCCESS);
  EXPECT_STREQ(Narrowed, "xyz");
  CHAR16 Wide[3];
  // Copying to wide text reports no status and truncates instead: a capacity of 3 holds "lo" and
  // the NUL.
  IscsiCopyWide("long", 4, Wide, 3);
  EXPECT_EQ(Narrow(Wide), "lo");
}

TEST(IscsiConfigText, TargetNamesAreLoweredOrRefused) {
  // The name is lowered in place, hence a writable array, and the length passed leaves out the
  // NUL.
  CHAR8 Good[] = "IQN.2026-12.Test:disk";
  EXPECT_EQ(IscsiNormalizeIqn(Good, sizeof(Good) - 1), EFI_SUCCESS);
  EXPECT_STREQ(Good, "iqn.2026-12.test:disk");
  // Refused are a name without the prefix, another naming type, a space, an underscore, and "iq",
  // which is shorter than the prefix it is compared with.
  for (const char *Bad : {"disk", "eui.0123456789abcdef", "iqn.with space", "iqn.under_score", "iq"}) {
    CHAR8 Name[32];
    std::strcpy(Name, Bad);
    EXPECT_EQ(IscsiNormalizeIqn(Name, std::strlen(Name)), EFI_PROTOCOL_ERROR) << Bad;
  }
}

// The array references let callers pass brace lists, and a list of more than four bytes does not
// compile. Fields not set here stay zero, so the address counts as static until a test sets
// InitiatorFromDhcp.
ISCSI_SESSION_SETTINGS Port(const UINT8 (&Local)[4], const UINT8 (&Mask)[4], const UINT8 (&Gateway)[4]) {
  ISCSI_SESSION_SETTINGS Session = {};
  Session.Enabled = 1;
  std::memcpy(Session.LocalIp.Addr, Local, 4);
  std::memcpy(Session.SubnetMask.Addr, Mask, 4);
  std::memcpy(Session.Gateway.Addr, Gateway, 4);
  Session.TargetIp = {{10, 0, 0, 9}};
  std::strcpy(Session.TargetName, "iqn.2026-12.test:disk");
  return Session;
}

TEST(IscsiSaveProblem, WhatRefusesAPort) {
  // All zero, this raises no CHAP complaint, so the results in the table come from the session
  // alone.
  const ISCSI_CHAP_CONFIG_DATA NoChap = {};
  struct Case {
    ISCSI_SESSION_SETTINGS Session;
    const char16_t *Problem;
  };
  ISCSI_SESSION_SETTINGS NoTarget = Port({10, 0, 0, 5}, {255, 255, 255, 0}, {0, 0, 0, 0});
  NoTarget.TargetIp = {{255, 255, 255, 255}};
  ISCSI_SESSION_SETTINGS NoName = Port({10, 0, 0, 5}, {255, 255, 255, 0}, {0, 0, 0, 0});
  NoName.TargetName[0] = 0;
  // Carries the same bad target address as NoTarget, which shows that a disabled port is not
  // checked.
  ISCSI_SESSION_SETTINGS Disabled = NoTarget;
  Disabled.Enabled = 0;
  // A gateway with a zero mask is refused for a static address; here the address comes from DHCP,
  // so the pair is let through.
  ISCSI_SESSION_SETTINGS ByDhcp = Port({0, 0, 0, 0}, {0, 0, 0, 0}, {10, 0, 1, 1});
  ByDhcp.InitiatorFromDhcp = 1;
  const Case Cases[] = {
      {Port({10, 0, 0, 5}, {255, 255, 255, 0}, {10, 0, 1, 1}), u"Local IP and Gateway are not in the same subnet."},
      {Port({10, 0, 0, 5}, {255, 255, 0, 0}, {10, 0, 1, 1}), nullptr},
      {Port({10, 0, 0, 5}, {0, 0, 0, 0}, {10, 0, 0, 1}), u"Gateway address is set but subnet mask is zero."},
      {Port({10, 0, 0, 5}, {255, 255, 255, 0}, {0, 0, 0, 0}), nullptr},
      {NoTarget, u"Target IP is invalid!"},
      {NoName, u"iSCSI target name is NULL!"},
      {Disabled, nullptr},
      {ByDhcp, nullptr},
  };
  for (const Case &C : Cases) {
    const CHAR16 *Problem = IscsiSaveProblem(&C.Session, &NoChap);
    // A null result becomes "none", so a mismatch prints readable text and no string is built from
    // a null pointer.
    EXPECT_EQ(Problem == nullptr ? std::string("none") : Narrow(Problem),
              C.Problem == nullptr ? std::string("none") : Narrow(C.Problem));
  }

  const ISCSI_SESSION_SETTINGS Good = Port({10, 0, 0, 5}, {255, 255, 255, 0}, {0, 0, 0, 0});
  // The CHAP data is filled in step by step. With both pairs incomplete the forward one is
  // reported first, and the reverse pair is reported only once the forward one is complete.
  ISCSI_CHAP_CONFIG_DATA Chap = {};
  Chap.ChapType = ISCSI_CHAP_MUTUAL;
  std::strcpy(Chap.ChapName, "probe");
  EXPECT_EQ(Narrow(IscsiSaveProblem(&Good, &Chap)), "CHAP Name or CHAP Secret is invalid!");
  std::strcpy(Chap.ChapSecret, "initiatorsecret1");
  EXPECT_EQ(Narrow(IscsiSaveProblem(&Good, &Chap)), "Reverse CHAP Name or Reverse CHAP Secret is invalid!");
  std::strcpy(Chap.ReverseChapName, "disk");
  std::strcpy(Chap.ReverseChapSecret, "targetsecret22");
  EXPECT_EQ(IscsiSaveProblem(&Good, &Chap), nullptr);
}

}  // namespace
