#include <Library/PeCoffGetEntryPointLib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AssertionCapture.h"

namespace {

// An image in memory, built field by field at the offsets the loader reads.
class ImageBytes {
 public:
  explicit ImageBytes(UINTN Size) : Bytes(Size, 0) {}
  void Put16(UINTN Offset, UINT16 Value) { std::memcpy(&Bytes[Offset], &Value, 2); }
  void Put32(UINTN Offset, UINT32 Value) { std::memcpy(&Bytes[Offset], &Value, 4); }
  void PutText(UINTN Offset, const std::string &Text) { std::memcpy(&Bytes[Offset], Text.c_str(), Text.size() + 1); }
  // A debug directory entry of Type at Entry whose data lies at DataAddress.
  void PutDebugEntry(UINTN Entry, UINT32 Type, UINT32 DataSize, UINT32 DataAddress) {
    Put32(Entry + 12, Type);
    Put32(Entry + 16, DataSize);
    Put32(Entry + 20, DataAddress);
  }
  std::string Name() {
    const CHAR8 *Found = PeCoffGetPdbFileName(Bytes.data());
    return Found == nullptr ? "<none>" : Found;
  }
  std::vector<UINT8> Bytes;
};

// A PE32+ header at Header, with its debug directory (index 6) at DebugAddress.
void PutPe64(ImageBytes &Image, UINTN Header, UINT16 Machine, UINT32 DebugAddress, UINT32 DebugSize) {
  Image.Put32(Header, 0x00004550);
  Image.Put16(Header + 4, Machine);
  Image.Put16(Header + 0x18, 0x020B);
  Image.Put32(Header + 0x84, 16);
  Image.Put32(Header + 0xB8, DebugAddress);
  Image.Put32(Header + 0xBC, DebugSize);
}

TEST(PdbFileName, Pe32PlusBehindAnMzHeader) {
  ImageBytes Image(0x400);
  Image.Put16(0, 0x5A4D);
  // Only the low 16 bits of the new-header offset count: 0x10080 means 0x80.
  Image.Put32(0x3C, 0x10080);
  PutPe64(Image, 0x80, 0xAA64, 0x200, 56);
  Image.PutDebugEntry(0x200, 4, 8, 0x300);   // not CodeView: skipped
  Image.PutDebugEntry(0x21C, 2, 40, 0x300);  // CodeView RSDS
  Image.PutText(0x300, "RSDS");
  Image.PutText(0x318, "Shell.pdb");
  EXPECT_EQ(Image.Name(), "Shell.pdb");
}

TEST(PdbFileName, SignaturesAndLayouts) {
  struct Case {
    const char *Signature;
    UINTN NameOffset;
  };
  for (const Case &Each : {Case{"MTOC", 20}, Case{"NB10", 16}, Case{"RSDS", 24}}) {
    ImageBytes Image(0x400);
    PutPe64(Image, 0, 0x8664, 0x200, 28);
    Image.PutDebugEntry(0x200, 2, 40, 0x300);
    Image.PutText(0x300, Each.Signature);
    Image.PutText(0x300 + Each.NameOffset, "a.pdb");
    EXPECT_EQ(Image.Name(), "a.pdb") << Each.Signature;
  }
  // The x64 machine needs the 64-bit magic; an unknown CodeView kind gives nothing.
  ImageBytes Pe32(0x400);
  PutPe64(Pe32, 0, 0x8664, 0x200, 28);
  Pe32.Put16(0x18, 0x010B);
  EXPECT_EQ(Pe32.Name(), "<none>");
  ImageBytes Unknown(0x400);
  PutPe64(Unknown, 0, 0x8664, 0x200, 28);
  Unknown.PutDebugEntry(0x200, 2, 40, 0x300);
  Unknown.PutText(0x300, "XXXX");
  EXPECT_EQ(Unknown.Name(), "<none>");
  // Fewer than seven data directories.
  ImageBytes Short(0x400);
  PutPe64(Short, 0, 0xAA64, 0x200, 28);
  Short.Put32(0x84, 6);
  EXPECT_EQ(Short.Name(), "<none>");
  // The IA-32 machine uses the 32-bit layout whatever the magic says.
  ImageBytes Ia32(0x400);
  Ia32.Put32(0, 0x00004550);
  Ia32.Put16(4, 0x014C);
  Ia32.Put16(0x18, 0x020B);
  Ia32.Put32(0x74, 16);
  Ia32.Put32(0xA8, 0x200);
  Ia32.Put32(0xAC, 28);
  Ia32.PutDebugEntry(0x200, 2, 40, 0x300);
  Ia32.PutText(0x300, "NB10");
  Ia32.PutText(0x310, "ia32.pdb");
  EXPECT_EQ(Ia32.Name(), "ia32.pdb");
  // Another machine chooses by magic: the same 32-bit layout with 0x10B, nothing with 0x20B there.
  Ia32.Put16(4, 0x01C4);
  Ia32.Put16(0x18, 0x010B);
  EXPECT_EQ(Ia32.Name(), "ia32.pdb");
  Ia32.Put16(0x18, 0x020B);
  EXPECT_EQ(Ia32.Name(), "<none>");
}

TEST(PdbFileName, TeImage) {
  ImageBytes Image(0x400);
  Image.Put16(0, 0x5A56);
  // Stripped 0x100 bytes: addresses are 0x100 - 40 bytes further on than the TE image's offsets.
  Image.Put16(6, 0x100);
  const INTN Adjustment = 40 - 0x100;
  Image.Put32(0x20, 0x2A0);
  Image.Put32(0x24, 28);
  Image.PutDebugEntry(0x2A0 + Adjustment, 2, 40, 0x380);
  Image.PutText(0x380 + Adjustment, "RSDS");
  Image.PutText(0x380 + Adjustment + 24, "te.pdb");
  EXPECT_EQ(Image.Name(), "te.pdb");
  Image.Put32(0x20, 0);
  EXPECT_EQ(Image.Name(), "<none>");
}

// A linked image laid out as a loader does: headers, then each section at its address.
std::vector<UINT8> LoadImageFile(const std::string &Path) {
  std::ifstream File(Path, std::ios::binary);
  const std::vector<UINT8> Bytes((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  const auto Read32 = [&](UINTN Offset) {
    UINT32 Value;
    std::memcpy(&Value, &Bytes.at(Offset + 3) - 3, 4);
    return Value;
  };
  const UINTN Pe = Read32(0x3C);
  const UINTN Sections = Read32(Pe + 4) >> 16;
  const UINTN Optional = Pe + 24;
  const UINTN Table = Optional + (Read32(Pe + 20) & 0xFFFF);
  std::vector<UINT8> Image(Read32(Optional + 56), 0);
  std::memcpy(Image.data(), Bytes.data(), Read32(Optional + 60));
  for (UINTN Index = 0; Index < Sections; Index++) {
    const UINTN Header = Table + Index * 40;
    const UINT32 RawSize = Read32(Header + 16);
    std::memcpy(&Image.at(Read32(Header + 12)), &Bytes.at(Read32(Header + 20)), RawSize);
  }
  return Image;
}

TEST(PdbFileName, ImagesFromAPeLinker) {
  for (const std::string Machine : {"aarch64", "x86_64"}) {
    std::vector<UINT8> Image = LoadImageFile(std::string(VYX_PDB_TEST_IMAGES) + "/Tiny-" + Machine + ".efi");
    const CHAR8 *Name = PeCoffGetPdbFileName(Image.data());
    ASSERT_NE(Name, nullptr) << Machine;
    EXPECT_EQ(std::string(Name), "Tiny-" + Machine + ".pdb");
  }
}

TEST(PdbFileName, NotAnImage) {
  ImageBytes Image(0x100);
  EXPECT_EQ(Image.Name(), "<none>");
  EXPECT_ASSERTION_UNWINDS(PeCoffGetPdbFileName(nullptr), "Pe32Data != ((void *) 0)");
}

}  // namespace
