// Configuration routing installed on its own over another HII database, which it reads through the
// database's public members only; what that database exports is outside input.
#include <string>
#include <vector>

#include "RoutingFixture.h"

namespace HiiTest {
namespace {

// A database that holds one package list, exported as the given bytes, for the fixture's driver.
struct ScriptedDatabase {
  // Must stay the first member: Of() casts the protocol pointer straight back to the whole
  // structure. Members that the fixture does not fill in stay null, so routing can call only the
  // three it sets.
  EFI_HII_DATABASE_PROTOCOL Protocol;
  // Handed out exactly as given. Its real size is reported honestly, while the lengths written
  // inside it may disagree with that size.
  std::vector<UINT8> Exported;
  EFI_HANDLE Driver;

  // Valid only for a pointer to the Protocol member of a ScriptedDatabase, which is what the
  // callbacks receive as This.
  static ScriptedDatabase &Of(const EFI_HII_DATABASE_PROTOCOL *This) {
    return *reinterpret_cast<ScriptedDatabase *>(const_cast<EFI_HII_DATABASE_PROTOCOL *>(This));
  }
  // An arbitrary non-null value that is only compared, never dereferenced.
  static EFI_HII_HANDLE TheList() { return reinterpret_cast<EFI_HII_HANDLE>(UINTN(0x1000)); }
  static EFI_STATUS EFIAPI List(const EFI_HII_DATABASE_PROTOCOL *, UINT8, const EFI_GUID *, UINTN *Length,
                                EFI_HII_HANDLE *Handles) {
    // Compared before the needed size overwrites the caller's. The type filter is ignored, so the
    // list is offered whatever kind of package is asked for.
    const bool Fits = *Length >= sizeof(EFI_HII_HANDLE);
    *Length = sizeof(EFI_HII_HANDLE);
    if (!Fits) {
      return EFI_BUFFER_TOO_SMALL;
    }
    Handles[0] = TheList();
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Export(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle, UINTN *Size,
                                  EFI_HII_PACKAGE_LIST_HEADER *Buffer) {
    const std::vector<UINT8> &Bytes = Of(This).Exported;
    if (Handle != TheList()) {
      return EFI_NOT_FOUND;
    }
    // The same order as in List: after the next line the caller's capacity is lost and the test
    // would always pass.
    const bool Fits = *Size >= Bytes.size();
    *Size = Bytes.size();
    if (!Fits) {
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(Buffer, Bytes.data(), Bytes.size());
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Owner(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle, EFI_HANDLE *Driver) {
    if (Handle != TheList()) {
      return EFI_NOT_FOUND;
    }
    *Driver = Of(This).Driver;
    return EFI_SUCCESS;
  }
};

// A Length of 0 means the true one, payload plus 4 header bytes. Any other value is written as
// given, low byte first, even if it contradicts the payload. A package that declares length 0
// therefore has to be spelled out by hand.
std::vector<UINT8> Package(UINT8 Type, const std::vector<UINT8> &Payload, UINTN Length = 0) {
  Length = Length != 0 ? Length : Payload.size() + 4;
  std::vector<UINT8> Bytes = {UINT8(Length), UINT8(Length >> 8), UINT8(Length >> 16), Type};
  Bytes.insert(Bytes.end(), Payload.begin(), Payload.end());
  return Bytes;
}

// A buffer storage op-code of the fixture's store, named "Data", with its length byte as given.
std::vector<UINT8> VarStore(const std::string &Name, UINT8 Length = 0) {
  std::vector<UINT8> Op = {EFI_IFR_VARSTORE_OP, 0};
  const auto *Guid = reinterpret_cast<const UINT8 *>(&kStoreGuid);
  Op.insert(Op.end(), Guid, Guid + sizeof(EFI_GUID));
  // Store id 1 and size 8, both 16 bits, low byte first, as in the form package of the fixture.
  Op.insert(Op.end(), {1, 0, 8, 0});
  // No NUL is added. std::string("Data", 5) takes the literal's own NUL along and gives a 27-byte
  // op-code, while plain "Data" leaves the name unterminated.
  Op.insert(Op.end(), Name.begin(), Name.end());
  Op[1] = Length != 0 ? Length : UINT8(Op.size());
  return Op;
}

// DeclaredExtra makes the header claim more bytes than the vector holds. The header's GUID stays
// zero.
std::vector<UINT8> ListOf(const std::vector<std::vector<UINT8>> &Packages, UINT32 DeclaredExtra = 0) {
  std::vector<UINT8> Bytes(sizeof(EFI_HII_PACKAGE_LIST_HEADER), 0);
  for (const std::vector<UINT8> &Item : Packages) {
    Bytes.insert(Bytes.end(), Item.begin(), Item.end());
  }
  const UINT32 Declared = UINT32(Bytes.size()) + DeclaredExtra;
  std::memcpy(Bytes.data() + OFFSET_OF(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), &Declared, sizeof(Declared));
  return Bytes;
}

class ForeignDatabase : public RoutingToDrivers {
 protected:
  void SetUp() override {
    // The base has to run first, because Handle is read from it a few lines below.
    RoutingToDrivers::SetUp();
    Foreign.Protocol.ListPackageLists = ScriptedDatabase::List;
    Foreign.Protocol.ExportPackageLists = ScriptedDatabase::Export;
    Foreign.Protocol.GetPackageListHandle = ScriptedDatabase::Owner;
    Foreign.Driver = Handle;
    EFI_HANDLE RoutingHandle = nullptr;
    // Routing is installed a second time on a handle of its own, so OverForeign works on the
    // scripted database while Routing from the fixture keeps the real one.
    ASSERT_EQ(HiiConfigRoutingInstall(Machine.SystemTable(), &Foreign.Protocol, &RoutingHandle), EFI_SUCCESS);
    ASSERT_EQ(
        Bs()->HandleProtocol(RoutingHandle, &gEfiHiiConfigRoutingProtocolGuid, reinterpret_cast<VOID **>(&OverForeign)),
        EFI_SUCCESS);
  }

  EFI_STATUS ExportOverForeign(std::u16string *Text) {
    // Stays null if the export fails without a result, which the text then shows as empty.
    CHAR16 *Results = nullptr;
    const EFI_STATUS Status = OverForeign->ExportConfig(OverForeign, &Results);
    *Text = Results != nullptr ? Results : u"";
    Bs()->FreePool(Results);
    return Status;
  }

  ScriptedDatabase Foreign{};
  EFI_HII_CONFIG_ROUTING_PROTOCOL *OverForeign = nullptr;
};

TEST_F(ForeignDatabase, ExportFindsTheStoragesOfItsForms) {
  const std::vector<UINT8> End = Package(EFI_HII_PACKAGE_END, {});
  // Exported is set after SetUp has already installed the routing, so the test relies on the
  // database being read when the export runs and not at installation.
  Foreign.Exported = ListOf({Package(EFI_HII_PACKAGE_FORMS, VarStore(std::string("Data", 5))), End});
  std::u16string Text;
  ASSERT_EQ(ExportOverForeign(&Text), EFI_SUCCESS);
  EXPECT_EQ(Text, Header + u"&OFFSET=0&WIDTH=1&VALUE=5a");
  // The driver is asked exactly once, with the bare header built from the storage's name and GUID.
  EXPECT_EQ(Driver.Asked, std::vector<std::u16string>{Header});

  // The real database's lists reach it the same way, through the members every database has.
  EFI_HANDLE OverOursHandle = nullptr;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *OverOurs = nullptr;
  ASSERT_EQ(HiiConfigRoutingInstall(Machine.SystemTable(), Database, &OverOursHandle), EFI_SUCCESS);
  ASSERT_EQ(
      Bs()->HandleProtocol(OverOursHandle, &gEfiHiiConfigRoutingProtocolGuid, reinterpret_cast<VOID **>(&OverOurs)),
      EFI_SUCCESS);
  // kList declares the same storage as the scripted op-code, so publishing it for the same driver
  // handle must lead to the same text.
  Publish(kList, Handle);
  CHAR16 *Results = nullptr;
  ASSERT_EQ(OverOurs->ExportConfig(OverOurs, &Results), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Results), Header + u"&OFFSET=0&WIDTH=1&VALUE=5a");
  Bs()->FreePool(Results);
}

TEST_F(ForeignDatabase, MalformedExportsAreWalkedWithinTheirBytes) {
  const std::vector<UINT8> End = Package(EFI_HII_PACKAGE_END, {});
  const std::vector<UINT8> Named = VarStore(std::string("Data", 5));
  struct Case {
    const char *What;
    std::vector<UINT8> Exported;
  };
  // Each entry breaks one length or ending. In the second, the package claims 67 bytes and the
  // list 91, which agree with each other, so only the exported size of 51 shows the overrun. In
  // the fifth, the package ends a single byte past the list. The zero lengths would keep a walk
  // that steps by them on the same spot for ever.
  const std::vector<Case> Cases = {
      {"shorter than a list header", {1, 2, 3}},
      {"declares more than it exports", ListOf({Package(EFI_HII_PACKAGE_FORMS, Named, Named.size() + 40)}, 40)},
      {"package larger than any export", ListOf({Package(EFI_HII_PACKAGE_FORMS, Named, 0xFFFFFF), End})},
      {"package of length zero", ListOf({{0, 0, 0, EFI_HII_PACKAGE_FORMS}, Package(EFI_HII_PACKAGE_FORMS, Named)})},
      {"package longer than the list", ListOf({Package(EFI_HII_PACKAGE_FORMS, Named, Named.size() + 5)})},
      {"package shorter than its header", ListOf({Package(EFI_HII_PACKAGE_FORMS, {}, 2), End})},
      {"op-code of length zero", ListOf({Package(EFI_HII_PACKAGE_FORMS, {EFI_IFR_VARSTORE_OP, 0, 0, 0}), End})},
      {"op-code past its package", ListOf({Package(EFI_HII_PACKAGE_FORMS, VarStore("Data", 60)), End})},
      {"name without its NUL", ListOf({Package(EFI_HII_PACKAGE_FORMS, VarStore("Data")), End})},
      {"storage without a name", ListOf({Package(EFI_HII_PACKAGE_FORMS, VarStore("")), End})},
      {"forms after the end package", ListOf({End, Package(EFI_HII_PACKAGE_FORMS, Named)})},
  };
  for (const Case &C : Cases) {
    Foreign.Exported = C.Exported;
    std::u16string Text;
    // Broken input counts as no storage found, not as an error of its own, and leaves no partial
    // text.
    EXPECT_EQ(ExportOverForeign(&Text), EFI_NOT_FOUND) << C.What;
    EXPECT_EQ(Text, u"") << C.What;
  }
  // Checked once after all cases: none of the broken exports may lead to a request to the driver.
  EXPECT_TRUE(Driver.Asked.empty());
}

TEST_F(ForeignDatabase, InstallNeedsADatabase) {
  EFI_HANDLE RoutingHandle = nullptr;
  EXPECT_EQ(HiiConfigRoutingInstall(Machine.SystemTable(), nullptr, &RoutingHandle), EFI_INVALID_PARAMETER);
  EXPECT_EQ(HiiConfigRoutingInstall(Machine.SystemTable(), Database, nullptr), EFI_INVALID_PARAMETER);
  // Neither refused call may leave a handle behind.
  EXPECT_EQ(RoutingHandle, nullptr);
}

}  // namespace
}  // namespace HiiTest
