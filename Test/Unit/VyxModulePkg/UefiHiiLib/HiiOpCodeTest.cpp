// The op-code buffer's growth and the byte images of every builder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <Guid/IfrExtension.h>
#include <Library/HiiOpCodeLib.h>

#include "FakeMachine.h"

namespace {

using Bytes = std::vector<UINT8>;

// The bytes all differ, so a field stored in the wrong order shows up in the image: 0x01020304
// must appear as 04 03 02 01.
constexpr EFI_GUID FormSet = {0x01020304, 0x0506, 0x0708, {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10}};

class HiiOpCodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeMachine::Get().Reset();
    // The reset comes first so that the buffer is allocated from the fresh firmware double and not
    // dropped by it.
    Handle = HiiOpCodeHandleAllocate();
    ASSERT_NE(Handle, nullptr);
  }
  void TearDown() override { HiiOpCodeHandleFree(Handle); }

  HII_OPCODE_BUFFER &Buffer() { return *static_cast<HII_OPCODE_BUFFER *>(Handle); }
  // Copies up to Position, the bytes in use, and not up to BufferSize, which includes spare room.
  Bytes Content() { return Bytes(Buffer().Buffer, Buffer().Buffer + Buffer().Position); }

  VOID *Handle = nullptr;
};

TEST_F(HiiOpCodeTest, GrowsOnlyWhenTheRequestPassesTheEnd) {
  EXPECT_EQ(Buffer().BufferSize, 512u);
  // 500 + 12 fills the 512 bytes exactly, which must not grow the buffer. One byte more does, and
  // the new size is the old one plus the request plus another 512, or 1025. First may point to the
  // old memory after that, so the later checks go through Buffer().
  UINT8 *First = HiiOpCodeReserve(Handle, 500);
  std::memset(First, 0xA5, 500);
  HiiOpCodeReserve(Handle, 12);
  EXPECT_EQ(Buffer().BufferSize, 512u);
  HiiOpCodeReserve(Handle, 1);
  EXPECT_EQ(Buffer().BufferSize, 512u + 1 + 512);
  EXPECT_EQ(Buffer().Position, 513u);
  EXPECT_EQ(Content()[0], 0xA5);
  EXPECT_EQ(Content()[499], 0xA5);
  // The bytes added by the growth are zero.
  EXPECT_EQ(Buffer().Buffer[600], 0);
}

TEST_F(HiiOpCodeTest, EachBuilderWritesItsOpCode) {
  // The second byte of an op-code holds its length in the low seven bits and the open-scope flag
  // in the top one: the subtitle's 0x87 is 0x80 | 7. Values are little-endian. An option's value
  // takes the width of its type, so type 1 keeps only 0x1234 of 0xABCD1234, while type 5 stores
  // three bytes. A ref takes the shortest form its arguments allow: 15 bytes plain, 33 with a form
  // set, 35 with a device path, where a missing form set becomes 16 zero bytes.
  struct Case {
    const char *Name;
    UINT8 *(*Build)(VOID *);
    Bytes Expected;
  } const Cases[] = {
      {"end", [](VOID *H) { return HiiAppendEndOpCode(H); }, {0x29, 0x02}},
      {"subtitle", [](VOID *H) { return HiiAppendSubtitleOpCode(H, 0x1234, 1); }, {0x02, 0x87, 0x34, 0x12, 0, 0, 0}},
      {"action",
       [](VOID *H) { return HiiAppendActionOpCode(H, 0x0101, 0x0202, 0x0303); },
       {0x0C, 15, 0x02, 0x02, 0x03, 0x03, 0x01, 0x01, 0, 0, 0, 0, 0x04, 0, 0}},
      {"ref",
       [](VOID *H) { return HiiAppendRefOpCode(H, 0x0009, 0x0202, 0x0303, 0x10, 0x0101); },
       {0x0F, 15, 0x02, 0x02, 0x03, 0x03, 0x01, 0x01, 0, 0, 0, 0, 0x10, 0x09, 0}},
      {"ref to a form set",
       [](VOID *H) { return HiiAppendRefExOpCode(H, 0x0202, 0x0303, 0x0101, &FormSet, 0); },
       {0x0F, 33,   0x02, 0x02, 0x03, 0x03, 0x01, 0x01, 0,    0,    0,    0,    0,    0,    0,    0,   0,
        0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10}},
      {"ref with a device path only",
       [](VOID *H) { return HiiAppendRefExOpCode(H, 0x0202, 0x0303, 0x0101, nullptr, 7); },
       {0x0F, 35, 0x02, 0x02, 0x03, 0x03, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0,
        0,    0,  0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0x07, 0}},
      {"plain ref",
       [](VOID *H) { return HiiAppendRefExOpCode(H, 0x0202, 0x0303, 0x0101, nullptr, 0); },
       {0x0F, 15, 0x02, 0x02, 0x03, 0x03, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0}},
      {"option, flags masked",
       [](VOID *H) { return HiiAppendOneOfOptionOpCode(H, 0x0505, 0xFF, 1, 0xABCD1234); },
       {0x09, 8, 0x05, 0x05, 0x30, 0x01, 0x34, 0x12}},
      {"time option",
       [](VOID *H) { return HiiAppendOneOfOptionOpCode(H, 0x0505, 0, 5, 0x123456); },
       {0x09, 9, 0x05, 0x05, 0, 0x05, 0x56, 0x34, 0x12}},
      {"check box",
       [](VOID *H) { return HiiAppendCheckBoxOpCode(H, 0x0101, 0x0040, 0x0202, 0x0303, 0x04, 0x01); },
       {0x06, 14, 0x02, 0x02, 0x03, 0x03, 0x01, 0x01, 0x00, 0x10, 0x40, 0x00, 0x04, 0x01}},
  };
  for (const Case &C : Cases) {
    // An offset stays valid if a builder moves the buffer, where a saved pointer would not. The
    // rows share one buffer, so each image starts where the last one ended.
    const UINTN Before = Buffer().Position;
    UINT8 *OpCode = C.Build(Handle);
    EXPECT_EQ(OpCode, Buffer().Buffer + Before) << C.Name;
    EXPECT_EQ(Bytes(Buffer().Buffer + Before, Buffer().Buffer + Buffer().Position), C.Expected) << C.Name;
  }
}

TEST_F(HiiOpCodeTest, OneOfIsFollowedByItsOptionsAndAnEnd) {
  VOID *Options = HiiOpCodeHandleAllocate();
  HiiAppendOneOfOptionOpCode(Options, 0x11, 0x10, 1, 1);
  HiiAppendOneOfOptionOpCode(Options, 0x12, 0, 1, 2);
  UINT8 *OneOf = HiiAppendOneOfOpCode(Handle, 0x0101, 0x0001, 0x0008, 0x0202, 0x0303, 0x04, 0x01, Options);
  EXPECT_EQ(OneOf, Buffer().Buffer);
  // 0x94 is 0x80 | 20: a 20-byte op-code that opens a scope. The two options, 8 bytes each, are
  // copied in behind it, and 0x29, 2 closes the scope.
  const Bytes Expected = {0x05, 0x94, 0x02, 0x02, 0x03, 0x03, 0x01, 0x01, 0x01, 0x00, 0x08,
                          0x00, 0x04, 0x01, 0,    0,    0,    0,    0,    0,  // minimum, maximum and step of 16 bits
                          0x09, 8,    0x11, 0,    0x10, 1,    1,    0,    0x09, 8,    0x12,
                          0,    0,    1,    2,    0,    0x29, 2};
  EXPECT_EQ(Content(), Expected);
  HiiOpCodeHandleFree(Options);
}

TEST_F(HiiOpCodeTest, OneOfAnswersItsOwnAddressWhenTheOptionsMovedTheBuffer) {
  // With 500 bytes in use, the 26-byte op-code already passes the first 512, and 100 options of 10
  // bytes each bring the total to 1526 before the end op-code. The returned address therefore has
  // to be worked out from the offset in the final buffer.
  HiiOpCodeReserve(Handle, 500);
  VOID *Options = HiiOpCodeHandleAllocate();
  for (UINT16 Option = 0; Option < 100; ++Option) {
    HiiAppendOneOfOptionOpCode(Options, Option, 0, 2, Option);
  }
  UINT8 *OneOf = HiiAppendOneOfOpCode(Handle, 1, 1, 0, 2, 3, 0, 0x02, Options);
  EXPECT_GT(Buffer().BufferSize, 1024u);
  EXPECT_EQ(OneOf, Buffer().Buffer + 500);
  EXPECT_EQ(OneOf[0], 0x05);
  // Flags 0x02 select 32-bit values, so minimum, maximum and step take 12 bytes after the first
  // 14.
  EXPECT_EQ(OneOf[1], 0x80 | 26);
  HiiOpCodeHandleFree(Options);
}

TEST_F(HiiOpCodeTest, LabelLeavesItsNumberToTheCaller) {
  // The pointer leads into the op-code buffer, so the fields must be filled in before another
  // append can move it.
  auto *Label = reinterpret_cast<IFR_EXTENSION_LABEL *>(HiiAppendLabelOpCode(Handle));
  Label->ExtendOpCode = 0;
  Label->Number = 0x1234;
  // 2 bytes of header + 16 of GUID + 1 of extended op-code + 2 of number = 21.
  const Bytes Expected = {0x5F, 21,   0x35, 0x17, 0x0B, 0x0F, 0xA0, 0x87, 0x93, 0x41, 0xB2,
                          0x66, 0x53, 0x8C, 0x38, 0xAF, 0x48, 0xCE, 0x00, 0x34, 0x12};
  EXPECT_EQ(Content(), Expected);
}

}  // namespace
