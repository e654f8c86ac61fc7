// The Pcdstore image itself in a host machine: its database comes from its own firmware file and the
// earlier phase's HOBs, its values from the machine's variable store, and the protocols it installs are
// called as any other driver would call them.
#include <gtest/gtest.h>

#include "Core/Machine.h"
#include "Devices/Firmware/FirmwareVolume.h"
#include "Devices/Firmware/VariableLock.h"

#include <Guid/PcdDataBase.h>
#include <Protocol/GetPcdInfo.h>
#include <Protocol/Pcd.h>
#include <Protocol/PiPcd.h>

#include <fstream>
#include <iterator>

#include "PcdImages.h"
#include "PcdTestGuids.h"
#include "PcdstoreConfig.h"

namespace {

constexpr EFI_GUID kVolume = {0x5ab5a1f4, 0x0c1e, 0x4d7b, {0x8a, 0x3e, 0x61, 0x22, 0x90, 0x0b, 0x4c, 0x17}};

// Binary mode keeps the bytes unchanged, as this reads the driver image as well as the
// description. A file that cannot be opened gives an empty string.
std::string ReadText(const char *Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Holds one host machine with a firmware volume for each test. Start puts the database section and
// the HOBs in place, runs the driver and then looks up its protocols; the tests call those
// directly and read variables back from the machine's store.
class PcdstoreImage : public testing::Test {
 protected:
  PcdstoreImage()
      : Built(pcdgen::BuildImages(pcdgen::ParseDescription(ReadText(PCD_PLATFORM_DESCRIPTION)))),
        Host(hostfw::MachineOptions{.serial = [this](std::string_view Bytes) { Serial += Bytes; }}),
        Volume(Host, kVolume) {}

  // Starts the driver from its file of the volume, with the earlier phase's HOBs when there are any.
  EFI_STATUS Start(bool WithHobs = true) {
    Volume.AddSection(gPcdstoreFileGuid, EFI_SECTION_RAW, Built.DxeImage);
    if (WithHobs) {
      // Both HOBs carry the same GUID: first the earlier phase's database, then its image as
      // built.
      EXPECT_TRUE(Host.AddGuidHob(gPcdDataBaseHobGuid, Built.PeiDatabase.data(), Built.PeiDatabase.size()));
      EXPECT_TRUE(Host.AddGuidHob(gPcdDataBaseHobGuid, Built.PeiImage.data(), Built.PeiImage.size()));
    }
    std::string Image = ReadText(PCDSTORE_IMAGE);
    // The path names the driver's file in the volume, the one that holds the database section,
    // while the code itself is loaded from the buffer. Both must stay alive until Run returns.
    std::vector<uint8_t> Path = Volume.FilePath(gPcdstoreFileGuid);
    EFI_BOOT_SERVICES *Bs = Host.BootServices();
    hostfw::RunResult Result = Host.Run([&] {
      EFI_HANDLE Handle = nullptr;
      EFI_STATUS Status =
          Bs->LoadImage(FALSE, Host.FirmwareImage(), reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path.data()),
                        Image.data(), Image.size(), &Handle);
      // A failed load is returned as it is, since there would be no valid handle to start.
      return EFI_ERROR(Status) ? Status : Bs->StartImage(Handle, nullptr, nullptr);
    });
    // A run that was ended has no driver status to give, so this must be checked before the status
    // is dereferenced. The protocol pointers then keep their former values.
    Ended = Result.ended.has_value();
    if (Ended) {
      return EFI_ABORTED;
    }
    Pcd = Locate<PCD_PROTOCOL>(gPcdProtocolGuid);
    EfiPcd = Locate<EFI_PCD_PROTOCOL>(gEfiPcdProtocolGuid);
    Info = Locate<GET_PCD_INFO_PROTOCOL>(gGetPcdInfoProtocolGuid);
    return *Result.status;
  }

  template <class T>
  T *Locate(const EFI_GUID &Guid) {
    // The status of the lookup is not checked; the null set here is what a missing protocol gives.
    VOID *Interface = nullptr;
    Host.BootServices()->LocateProtocol(const_cast<EFI_GUID *>(&Guid), nullptr, &Interface);
    return static_cast<T *>(Interface);
  }

  std::vector<uint8_t> Variable(const char16_t *Name, const EFI_GUID &Guid, UINT32 *Attributes = nullptr) {
    UINTN Size = 0;
    std::vector<uint8_t> Data;
    // The first call, with size 0, asks for the length and the second fetches the data. A missing
    // variable does not answer with "buffer too small" and gives an empty vector.
    if (Host.Store().Get(Name, &Guid, Attributes, &Size, nullptr) == EFI_BUFFER_TOO_SMALL) {
      Data.resize(Size);
      Host.Store().Get(Name, &Guid, Attributes, &Size, Data.data());
    }
    return Data;
  }

  // The order of these members matters: Host writes to Serial through its callback and Volume is
  // built on Host, so each must be constructed before its user and destroyed after it.
  pcdgen::Images Built;
  std::string Serial;
  hostfw::Machine Host;
  hostfw::firmware::FirmwareVolume Volume;
  bool Ended = false;
  PCD_PROTOCOL *Pcd = nullptr;
  EFI_PCD_PROTOCOL *EfiPcd = nullptr;
  GET_PCD_INFO_PROTOCOL *Info = nullptr;
};

TEST_F(PcdstoreImage, ServesBothDatabasesThroughItsProtocols) {
  ASSERT_EQ(Start(), EFI_SUCCESS) << Serial;
  ASSERT_NE(Pcd, nullptr);
  ASSERT_NE(EfiPcd, nullptr);
  ASSERT_NE(Info, nullptr);
  EXPECT_EQ(Pcd->Get8(1), 0x11);
  EXPECT_EQ(Pcd->Get32(6), 0x66666666u);
  EXPECT_EQ(EfiPcd->Get64(&SpaceB, 0x200), 0x5555555555555555u);
  EXPECT_EQ(Pcd->Set16(2, 0x1234), EFI_SUCCESS);
  EXPECT_EQ(Pcd->Get16(2), 0x1234);
  UINTN Token = 0;
  std::vector<UINTN> Tokens;
  // Token is both input and output: starting from 0, each call replaces it with the next number,
  // until the status is no longer success.
  while (Pcd->GetNextToken(nullptr, &Token) == EFI_SUCCESS) {
    Tokens.push_back(Token);
  }
  // Tokens 4 and 5 of the earlier phase are absent, as a walk without a GUID passes over those
  // that belong to a token space.
  EXPECT_EQ(Tokens, (std::vector<UINTN>{1, 2, 3, 6, 7, 8, 9}));
  EFI_PCD_INFO Record = {};
  ASSERT_EQ(Info->GetInfoByGuid(&SpaceA, 0x101, &Record), EFI_SUCCESS);
  EXPECT_STREQ(Record.PcdName, "gSpaceA.DxeExWord");
  // The name is a pool allocation that the caller has to free.
  EXPECT_EQ(Host.BootServices()->FreePool(Record.PcdName), EFI_SUCCESS);
  // The SKU comes last because it can be chosen once and changes values checked above, such as
  // token 1 from 0x11 to 0x33.
  Pcd->SetSku(3);
  EXPECT_EQ(Pcd->Get8(1), 0x33);
  EXPECT_EQ(Info->GetSku(), 3u);
}

TEST_F(PcdstoreImage, VariableTokensLiveInTheMachinesStoreAndLockedOnesStayLocked) {
  ASSERT_EQ(Start(), EFI_SUCCESS) << Serial;
  // This write has to come before the lock protocol exists; it creates the variable whose value
  // must survive the refused write below.
  EXPECT_EQ(EfiPcd->Set32(&SpaceB, 0x201, 0xCAFEF00D), EFI_SUCCESS);
  UINT32 Attributes = 0;
  EXPECT_EQ(Variable(u"Setup", VarGuid, &Attributes),
            (std::vector<uint8_t>{0, 0, 0, 0, 0x0D, 0xF0, 0xFE, 0xCA, 'h', 'i', 0}));
  EXPECT_EQ(Attributes, 3u);
  // A lock protocol that appears later is served at once: Setup is flagged for locking.
  hostfw::firmware::VariableLock Lock(Host);
  EXPECT_EQ(EfiPcd->Set32(&SpaceB, 0x201, 1), EFI_WRITE_PROTECTED);
  EXPECT_EQ(EfiPcd->Get32(&SpaceB, 0x201), 0xCAFEF00Du);
}

TEST_F(PcdstoreImage, WithoutTheEarlierPhaseItRefusesADatabaseNumberedForOne) {
  // The driver's Ex map names the tokens after the earlier phase's five.
  EXPECT_EQ(Start(false), EFI_VOLUME_CORRUPTED);
  EXPECT_NE(Serial.find("Pcdstore - the driver's database is refused: an Ex map entry names a token outside"),
            std::string::npos)
      << Serial;
  EXPECT_EQ(Pcd, nullptr);
}

TEST_F(PcdstoreImage, ASecondServiceIsAnAssertion) {
  ASSERT_EQ(Start(), EFI_SUCCESS) << Serial;
  // The machine still has the first instance's protocols installed when the same image is started
  // again.
  EXPECT_EQ(Start(), EFI_ABORTED);
  // Tells a run that was ended from a driver that itself returned EFI_ABORTED.
  EXPECT_TRUE(Ended);
  EXPECT_NE(Serial.find("&gPcdProtocolGuid already installed in database"), std::string::npos) << Serial;
}

}  // namespace
