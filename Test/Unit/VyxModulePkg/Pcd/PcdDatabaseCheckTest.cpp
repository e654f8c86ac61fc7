// The checks that stand between a database from outside and the service's offsets.
#include <gtest/gtest.h>

#include <functional>

#include "PcdFixture.h"

#include "PcdDatabaseCheck.h"

namespace {

// Feeds generated databases, intact and damaged, to the database check, and hand-made record lists
// to the SKU delta functions. Fixture builds the images, Check runs the checker over an aligned
// copy and returns the status with its reason text, and Store and Load patch fields at byte
// offsets. DeltaImage appends records to the driver's image for PcdFindSkuDelta, whose result is
// then handed to PcdApplySkuDeltaRecord. Refusals are judged by the reason as well as the status,
// so a database refused for another fault does not pass.
struct Checked {
  EFI_STATUS Status;
  std::string Reason;
};

// The checker gets the size from Context.Available, not from Bytes, so the caller must keep the
// two equal; the scratch buffer is sized from it too. Reason is copied into a std::string on
// return.
Checked Check(std::vector<uint8_t> Bytes, const PCD_CHECK_CONTEXT &Context) {
  AlignedBytes Db(Bytes);
  const CHAR8 *Reason = "";
  std::vector<uint8_t> Scratch(PcdCheckScratchSize(Context.Available));
  EFI_STATUS Status = PcdCheckDatabase(Db.Data(), &Context, Scratch.data(), &Reason);
  return {Status, Reason};
}

struct Fixture {
  Fixture() : Built(pcdgen::BuildImages(pcdgen::ParseDescription(PlatformTokens()))) {}
  PCD_CHECK_CONTEXT PeiContext() const { return {Built.PeiDatabase.size(), 0, FALSE}; }
  // The 5 is the number of tokens in the earlier phase's database, after which the driver's token
  // numbers carry on.
  PCD_CHECK_CONTEXT DxeContext() const { return {Dxe().size(), 5, TRUE}; }
  // The driver's database as loaded: DataLength bytes of the section, then zeros.
  std::vector<uint8_t> Dxe() const {
    const auto *Header = reinterpret_cast<const PCD_DATABASE_HEADER *>(Built.DxeImage.data());
    // The image goes on after DataLength with SKU records, which are not part of the loaded
    // database and are cut off here.
    std::vector<uint8_t> Bytes(Built.DxeImage.begin(), Built.DxeImage.begin() + Header->DataLength);
    Bytes.resize(Header->DataLength + Header->ZeroInitSize, 0);
    return Bytes;
  }
  pcdgen::Images Built;
};

// Copies bytes instead of casting, so At need not be aligned. Nothing checks the range: At +
// sizeof(T) must lie within Bytes.
template <class T>
void Store(std::vector<uint8_t> &Bytes, size_t At, T Value) {
  std::memcpy(Bytes.data() + At, &Value, sizeof(T));
}

template <class T>
T Load(const std::vector<uint8_t> &Bytes, size_t At) {
  T Value;
  std::memcpy(&Value, Bytes.data() + At, sizeof(T));
  return Value;
}

// Local counts from 0 within this database, so WordAt(Db, 3) is the word of the fourth token. The
// table's place is read from the header, so a test that moves the table must call this first.
size_t WordAt(const std::vector<uint8_t> &Db, size_t Local) {
  return Load<UINT32>(Db, OFFSET_OF(PCD_DATABASE_HEADER, LocalTokenTableOffset)) + 4 * Local;
}

TEST(PcdDatabaseCheck, GeneratedDatabasesPass) {
  Fixture F;
  Checked Pei = Check(F.Built.PeiDatabase, F.PeiContext());
  EXPECT_EQ(Pei.Status, EFI_SUCCESS) << Pei.Reason;
  Checked Dxe = Check(F.Dxe(), F.DxeContext());
  EXPECT_EQ(Dxe.Status, EFI_SUCCESS) << Dxe.Reason;
}

TEST(PcdDatabaseCheck, DamagedDatabasesAreRefusedWithTheirFault) {
  using Damage = std::function<void(std::vector<uint8_t> &)>;
  // Each row breaks one thing and names a part of the reason it must draw. In a token word the
  // byte at the top holds kind and datum type: 0x03000000 has type 3, which no datum has, and
  // 0x44000000 keeps type 4 but changes the kind. Writing 0x11 into the top byte of local token 3
  // keeps its string kind and gives it a type other than pointer.
  const struct {
    const char *Fault;
    Damage Apply;
  } Table[] = {
      {"shorter than its header", [](auto &Db) { Db.resize(79); }},
      {"format version is not 7", [](auto &Db) { Store<UINT32>(Db, 16, 6); }},
      {"DataLength does not fit", [](auto &Db) { Store<UINT32>(Db, 20, UINT32(Db.size() + 1)); }},
      {"zero-initialised part does not fit", [](auto &Db) { Store<UINT32>(Db, 36, 0x1000); }},
      {"local token table does not fit", [](auto &Db) { Store<UINT16>(Db, 68, 0xFFFF); }},
      {"local token table does not fit", [](auto &Db) { Store<UINT32>(Db, 40, 42); }},
      {"more Ex tokens than tokens", [](auto &Db) { Store<UINT16>(Db, 70, 8); }},
      {"GUID table does not fit", [](auto &Db) { Store<UINT16>(Db, 72, 0x4000); }},
      {"SKU id table does not fit", [](auto &Db) { Store<UINT64>(Db, Load<UINT32>(Db, 60), 1ull << 61); }},
      {"name table does not fit", [](auto &Db) { Store<UINT32>(Db, 64, UINT32(Db.size() - 4)); }},
      {"a name runs past", [](auto &Db) { Store<UINT32>(Db, Load<UINT32>(Db, 64), 0x7FFFFFFF); }},
      {"Ex map entry names a token outside",
       [](auto &Db) { Store<UINT16>(Db, Load<UINT32>(Db, 44) + 4, 9); }},  // a plain token
      {"names a token space outside", [](auto &Db) { Store<UINT16>(Db, Load<UINT32>(Db, 44) + 6, 3); }},
      {"unknown datum type", [](auto &Db) { Store<UINT32>(Db, WordAt(Db, 0), 0x03000000); }},
      {"VPD token", [](auto &Db) { Store<UINT32>(Db, WordAt(Db, 0), 0x44000000); }},
      {"invalid kind", [](auto &Db) { Store<UINT32>(Db, WordAt(Db, 0), 0xC4000000); }},
      {"value lies outside", [](auto &Db) { Store<UINT32>(Db, WordAt(Db, 0), 0x040FFFF0); }},
      {"overlaps the header", [](auto &Db) { Store<UINT32>(Db, WordAt(Db, 0), 0x04000010); }},
      {"overlaps the header", [](auto &Db) { Store<UINT32>(Db, WordAt(Db, 0), 0x08000000 | Load<UINT32>(Db, 40)); }},
      {"string token is not a pointer", [](auto &Db) { Db[WordAt(Db, 3) + 3] = 0x11; }},
      {"variable head names a GUID outside",
       [](auto &Db) { Store<UINT16>(Db, (Load<UINT32>(Db, WordAt(Db, 5)) & 0x20EFFFFF) + 8, 3); }},
      {"variable name runs past",
       [](auto &Db) { Store<UINT32>(Db, Load<UINT32>(Db, WordAt(Db, 5)) & 0x20EFFFFF, 0x1001); }},
      {"current size exceeds its maximum", [](auto &Db) { Store<UINT16>(Db, Load<UINT32>(Db, 56) + 2, 13); }},
      {"size table overlaps", [](auto &Db) { Store<UINT32>(Db, 56, Load<UINT32>(Db, 44)); }},
  };
  Fixture F;
  for (const auto &Case : Table) {
    // A fresh copy for each row keeps one damage from hiding the next.
    std::vector<uint8_t> Db = F.Dxe();
    Case.Apply(Db);
    PCD_CHECK_CONTEXT Context = F.DxeContext();
    // The first row shortens the bytes, so the context must follow or the check would be told of
    // bytes that aren't there.
    Context.Available = Db.size();
    Checked Result = Check(Db, Context);
    EXPECT_TRUE(EFI_ERROR(Result.Status)) << Case.Fault;
    EXPECT_NE(Result.Reason.find(Case.Fault), std::string::npos) << Case.Fault << " / got: " << Result.Reason;
  }
}

TEST(PcdDatabaseCheck, EarlierPhaseDatabaseMustHoldItsZeroPart) {
  Fixture F;
  // The handed-over database is used in place: its HOB must hold DataLength + ZeroInitSize bytes.
  std::vector<uint8_t> Db = F.Built.PeiDatabase;
  // The undamaged database passes with exactly its own size available, so one more zero byte is
  // enough to run over the end.
  Store<UINT32>(Db, 36, Load<UINT32>(Db, 36) + 1);
  Checked Result = Check(Db, F.PeiContext());
  EXPECT_EQ(Result.Status, EFI_VOLUME_CORRUPTED);
  EXPECT_EQ(Result.Reason, "the database's zero-initialised part does not fit");
}

// Bytes is the image to search and DataLength marks where its records begin. Aligned holds the
// copy that was last searched: a record returned by Find points into it, so it is good only until
// the next Find or the end of the DeltaImage.
struct DeltaImage {
  // The fixture's driver image with one hand-made record list after DataLength.
  explicit DeltaImage(const std::vector<std::vector<UINT32>> &Records) {
    Fixture F;
    const auto *Header = reinterpret_cast<const PCD_DATABASE_HEADER *>(F.Built.DxeImage.data());
    DataLength = Header->DataLength;
    Bytes.assign(F.Built.DxeImage.begin(), F.Built.DxeImage.begin() + DataLength);
    for (const auto &Record : Records) {
      // Records start on 8-byte boundaries: a length of 13 becomes (13 + 7) / 8 * 8 = 16, and 16
      // stays 16.
      Bytes.resize((Bytes.size() + 7) / 8 * 8, 0);
      for (UINT32 Word : Record) {
        Bytes.resize(Bytes.size() + 4);
        Store<UINT32>(Bytes, Bytes.size() - 4, Word);
      }
    }
  }
  EFI_STATUS Find(UINT64 SkuId, const PCD_SKU_DELTA **Record, std::string *Reason = nullptr) {
    Aligned = std::make_unique<AlignedBytes>(Bytes);
    const CHAR8 *Text = "";
    EFI_STATUS Status = PcdFindSkuDelta(Aligned->Data(), Bytes.size(), DataLength, SkuId, Record, &Text);
    if (Reason != nullptr) {
      *Reason = Text;
    }
    return Status;
  }
  std::vector<uint8_t> Bytes;
  UINT32 DataLength;
  std::unique_ptr<AlignedBytes> Aligned;
};

// A record as UINT32 words: SkuId, BaseSkuId (low, high halves), Length, entries.
std::vector<UINT32> Record(UINT32 Sku, UINT32 Base, std::vector<UINT32> Entries) {
  // The two 64-bit ids and the length field take 20 bytes and each entry 4, so a record with one
  // entry has Length 24.
  std::vector<UINT32> Words = {Sku, 0, Base, 0, UINT32(20 + 4 * Entries.size())};
  Words.insert(Words.end(), Entries.begin(), Entries.end());
  return Words;
}

TEST(PcdSkuDelta, RecordsWithABaseSkuAreSkipped) {
  DeltaImage Image({Record(3, 1, {0x41000050}), Record(3, 0, {0x42000051})});
  const PCD_SKU_DELTA *Found = nullptr;
  ASSERT_EQ(Image.Find(3, &Found), EFI_SUCCESS);
  // Both records are for SKU 3, so the base tells which one was found.
  EXPECT_EQ(Found->BaseSkuId, 0u);
  // No record is for SKU 4, so the search runs off the end of a well-formed list, which is not
  // corruption.
  EXPECT_EQ(Image.Find(4, &Found), EFI_NOT_FOUND);
}

TEST(PcdSkuDelta, RecordsThatDoNotFitAreRefused) {
  const std::vector<UINT32> Table[] = {
      {3, 0, 0, 0, 0},       // Length 0 would never move on
      {3, 0, 0, 0, 19},      // shorter than its own fields
      {3, 0, 0, 0, 0x1000},  // past the image
      {3, 0, 0, 0, 22},      // a partial entry
  };
  for (const auto &Bad : Table) {
    DeltaImage Image({Bad});
    const PCD_SKU_DELTA *Found = nullptr;
    std::string Reason;
    // SKU 7 matches none of the records, so the search has to step over the bad one and can't do
    // without its length.
    EXPECT_EQ(Image.Find(7, &Found, &Reason), EFI_VOLUME_CORRUPTED) << Bad[4];
    EXPECT_NE(Reason.find("length does not fit"), std::string::npos);
  }
}

TEST(PcdSkuDelta, AnEntryOutsideTheDatabaseStoresNothing) {
  // An entry has the byte to store at the top and its offset below: 0x42000100 puts 0x42 at 0x100.
  DeltaImage Image({Record(3, 0, {0x41000050, 0x42000100})});
  const PCD_SKU_DELTA *Found = nullptr;
  ASSERT_EQ(Image.Find(3, &Found), EFI_SUCCESS);
  std::vector<uint8_t> Db(0x100, 0);
  const CHAR8 *Reason = "";
  EXPECT_EQ(PcdApplySkuDeltaRecord(Found, Db.data(), Db.size(), &Reason), EFI_VOLUME_CORRUPTED);
  // The first entry is good, yet nothing is stored: the whole record is checked before the first
  // write.
  EXPECT_EQ(Db[0x50], 0);
  // One byte more makes 0x100 the last valid offset, and the same record goes through.
  std::vector<uint8_t> Larger(0x101, 0);
  EXPECT_EQ(PcdApplySkuDeltaRecord(Found, Larger.data(), Larger.size(), &Reason), EFI_SUCCESS);
  EXPECT_EQ(Larger[0x50], 0x41);
  EXPECT_EQ(Larger[0x100], 0x42);
}

TEST(PcdSkuDelta, AnEntryInTheHeaderStoresNothing) {
  // Offset 0x44 is byte 68 of the header. The entry before it is good again, to show that it isn't
  // stored either.
  DeltaImage Image({Record(3, 0, {0x41000050, 0x07000044})});  // the local token count
  const PCD_SKU_DELTA *Found = nullptr;
  ASSERT_EQ(Image.Find(3, &Found), EFI_SUCCESS);
  std::vector<uint8_t> Db(0x100, 0);
  const CHAR8 *Reason = "";
  EXPECT_EQ(PcdApplySkuDeltaRecord(Found, Db.data(), Db.size(), &Reason), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ(Db[0x50], 0);
}

}  // namespace
