// What the service takes in: refused databases, and the locking of flagged variables.
#include <gtest/gtest.h>

#include <Guid/PcdDataBase.h>

#include <functional>

#include "PcdServiceRig.h"
#include "PcdTestGuids.h"
#include "Service.h"

namespace {

TEST(PcdLoad, ABadDatabaseIsRefusedWithItsFault) {
  using Damage = std::function<void(pcdgen::Images &)>;
  // Each case changes a single byte of otherwise valid images, so the status and message can be
  // tied to that byte. XOR with 1 changes the byte whatever it held; the cases that store a
  // constant need the built byte to differ from it.
  const struct {
    const char *Message;
    EFI_STATUS Status;
    Damage Apply;
  } Table[] = {
      {"the driver's database is refused: the database signature is wrong", EFI_VOLUME_CORRUPTED,
       [](auto &Built) { Built.DxeImage[0] ^= 1; }},
      {"the driver's database is refused: the database format version is not 7", EFI_INCOMPATIBLE_VERSION,
       [](auto &Built) { Built.DxeImage[16] = 6; }},
      {"the earlier phase's database is refused: the database signature is wrong", EFI_VOLUME_CORRUPTED,
       [](auto &Built) { Built.PeiDatabase[5] ^= 1; }},
      {"the earlier phase's database is refused: the local token table does not fit", EFI_VOLUME_CORRUPTED,
       [](auto &Built) { Built.PeiDatabase[68] = 0xFF; }},
      {"the driver's database is refused: an Ex map entry names a token outside", EFI_VOLUME_CORRUPTED,
       [](auto &Built) {  // a number of the earlier phase's: the driver's tokens start at 6
         const auto *Header = reinterpret_cast<const PCD_DATABASE_HEADER *>(Built.DxeImage.data());
         Built.DxeImage[Header->ExMapOffset + 4] = 2;
       }},
  };
  for (const auto &Case : Table) {
    // The images are built anew for each case, or the damage of earlier rows would pile up and an
    // earlier check would hide the one meant.
    pcdgen::Images Built = pcdgen::BuildImages(pcdgen::ParseDescription(PlatformTokens()));
    Case.Apply(Built);
    PcdServiceRig Rig;
    EXPECT_EQ(Rig.Load(Built), Case.Status) << Case.Message;
    EXPECT_NE(Rig.TakeDebugOutput().find(std::string("Pcdstore - ") + Case.Message), std::string::npos) << Case.Message;
    // A refused load returns before the protocols are installed, so the pointer keeps its initial
    // null.
    EXPECT_EQ(Rig.Pcd, nullptr);
  }
}

TEST(PcdLoad, AnEarlierPhaseSkuWithoutADriverRecordIsRefused) {
  pcdgen::Images Built = pcdgen::BuildImages(pcdgen::ParseDescription(PlatformTokens() + "pei-sku 3\n"));
  const auto *Header = reinterpret_cast<const PCD_DATABASE_HEADER *>(Built.DxeImage.data());
  // The SKU records start at the data length rounded up to 8: a length of 100 gives 107 / 8 * 8 =
  // 104, and 96 stays 96. The 3 stored there becomes 9, which leaves the SKU chosen by the earlier
  // phase without a driver record.
  Built.DxeImage[(Header->DataLength + 7) / 8 * 8] = 9;
  PcdServiceRig Rig;
  EXPECT_EQ(Rig.Load(Built), EFI_NOT_FOUND);
  EXPECT_NE(Rig.TakeDebugOutput().find("Pcdstore - the earlier phase's SKU 0x3 cannot be applied: Not Found"),
            std::string::npos);
}

TEST(PcdLoad, FlaggedVariablesAreLockedAtEveryLockProtocol) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  LockHiiVariables(nullptr, nullptr);  // no lock protocol yet: nothing
  EXPECT_TRUE(Rig.Locked.empty());
  Rig.InstallVariableLock();
  const std::vector<std::pair<std::u16string, std::string>> Once = {{u"Setup", GuidKey(VarGuid)}};
  LockHiiVariables(nullptr, nullptr);
  EXPECT_EQ(Rig.Locked, Once);  // the text token of "Setup" carries no lock flag
  // A further call locks again without regard to the first, so the list grows from one entry to
  // two.
  LockHiiVariables(nullptr, nullptr);
  EXPECT_EQ(Rig.Locked.size(), 2u);
}

}  // namespace
