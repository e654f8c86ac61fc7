// Choosing a SKU: once, in both databases or in neither.
#include <gtest/gtest.h>

#include <Guid/PcdDataBase.h>

#include "AssertionCapture.h"
#include "PcdServiceRig.h"

namespace {

// The values that SKU 3 changes: one in each database, and a buffer whose length changes too.
struct SkuValues {
  UINT8 PeiByte;
  UINT32 DxeLong;
  UINTN BufferSize;
};

SkuValues Read(PcdServiceRig &Rig) {
  return {Rig.Pcd->Get8(1), Rig.Pcd->Get32(6), Rig.Pcd->GetSize(8)};
}

void ExpectDefaults(PcdServiceRig &Rig) {
  SkuValues Now = Read(Rig);
  EXPECT_EQ(Now.PeiByte, 0x11);
  EXPECT_EQ(Now.DxeLong, 0x66666666u);
  EXPECT_EQ(Now.BufferSize, 4u);
  EXPECT_EQ(Rig.Info->GetSku(), 0u);
}

TEST(PcdSku, ASkuChangesBothDatabasesOnce) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  Rig.Pcd->SetSku(3);
  SkuValues Now = Read(Rig);
  EXPECT_EQ(Now.PeiByte, 0x33);
  EXPECT_EQ(Now.DxeLong, 0x77777777u);
  EXPECT_EQ(Now.BufferSize, 2u);
  EXPECT_EQ(std::memcmp(Rig.Pcd->GetPtr(8), "\x09\x08", 2), 0);
  EXPECT_EQ(Rig.Info->GetSku(), 3u);
  EXPECT_EQ(Rig.EfiInfo->GetSku(), 3u);
  Rig.TakeDebugOutput();
  Rig.EfiPcd->SetSku(3);  // the same SKU again: an information message only
  EXPECT_EQ(Rig.TakeDebugOutput(), "");
  AssertionCapture Capture;
  Rig.Pcd->SetSku(5);
  EXPECT_EQ(Capture.Reports.size(), 1u);
  EXPECT_NE(Capture.Reports[0].find("The SKU Id was set to 0x3 already, it could not be set to 0x5 any more."),
            std::string::npos);
  EXPECT_EQ(Rig.Info->GetSku(), 3u);
}

TEST(PcdSku, AnUnknownSkuOrOneWithoutAUsableRecordKeepsTheDefault) {
  // 7 is not in the SKU id table; 5 is, but its records name a base SKU and do not apply.
  for (UINTN Sku : {7, 5}) {
    PcdServiceRig Rig;
    ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
    Rig.TakeDebugOutput();
    Rig.Pcd->SetSku(Sku);
    EXPECT_NE(Rig.TakeDebugOutput().find("Pcdstore - Invalid input SkuId, the default SKU Id will be still used."),
              std::string::npos);
    ExpectDefaults(Rig);
  }
}

TEST(PcdSku, ASkuMissingFromTheDriversRecordsChangesNeitherDatabase) {
  pcdgen::Images Built = pcdgen::BuildImages(pcdgen::ParseDescription(PlatformTokens()));
  // Renumber the driver's SKU 3 record: the earlier phase still has one.
  const auto *Header = reinterpret_cast<const PCD_DATABASE_HEADER *>(Built.DxeImage.data());
  Built.DxeImage[(Header->DataLength + 7) / 8 * 8] = 9;
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(Built), EFI_SUCCESS);
  Rig.Pcd->SetSku(3);
  ExpectDefaults(Rig);
}

TEST(PcdSku, TheEarlierPhasesSkuIsAppliedToTheDriversDatabase) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(PlatformTokens() + "pei-sku 3\n"), EFI_SUCCESS);
  SkuValues Now = Read(Rig);
  EXPECT_EQ(Now.PeiByte, 0x33);
  EXPECT_EQ(Now.DxeLong, 0x77777777u);
  EXPECT_EQ(Rig.Info->GetSku(), 3u);
}

}  // namespace
