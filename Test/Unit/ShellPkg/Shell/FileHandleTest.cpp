// The shell's own file objects on a host machine: memory files, the 8-bit wrapper, variable files, streams.
#include <string>
#include <vector>

#include <Guid/FileInfo.h>
#include <Guid/ShellVariableGuid.h>

#include "FileHandleWrappers.h"
#include "Shell.h"
#include "ShellEnvVar.h"
#include "ShellFixture.h"

namespace {

using Bytes = std::vector<UINT8>;

// The size must come back unchanged, so a short write fails the test even when its status is a
// success. The status itself is left to the caller to judge.
EFI_STATUS Write(EFI_FILE_PROTOCOL *File, const void *Data, UINTN Size) {
  UINTN Written = Size;
  EFI_STATUS Status = File->Write(File, &Written, const_cast<void *>(Data));
  EXPECT_EQ(Written, Size);
  return Status;
}
// The size is in bytes and leaves out the terminator, so the file gets counted text: u"hi" is
// passed as 4 bytes.
EFI_STATUS Write(EFI_FILE_PROTOCOL *File, const std::u16string &Text) {
  return Write(File, Text.data(), Text.size() * sizeof(CHAR16));
}

// Reads until a success with size zero, which is how a file reports its end. Size goes in as the
// room in Piece and comes back as the bytes delivered, so 6 bytes with a Chunk of 5 take three
// reads: 5, 1 and 0.
Bytes ReadAll(EFI_FILE_PROTOCOL *File, UINTN Chunk = 64) {
  Bytes Result;
  for (;;) {
    Bytes Piece(Chunk);
    UINTN Size = Piece.size();
    EXPECT_EQ(File->Read(File, &Size, Piece.data()), EFI_SUCCESS);
    if (Size == 0) {
      return Result;
    }
    Result.insert(Result.end(), Piece.begin(), Piece.begin() + Size);
  }
}

Bytes AsBytes(const std::u16string &Text) {
  const auto *Start = reinterpret_cast<const UINT8 *>(Text.data());
  return Bytes(Start, Start + Text.size() * sizeof(CHAR16));
}

class FileHandleTest : public ShellFixture {
 protected:
  // ShellInfoObject is global; clearing it keeps options such as ShellOptNoConsoleOut from
  // reaching the next test.
  void SetUp() override {
    ShellFixture::SetUp();
    ShellInfoObject = {};
  }
  // Writes to environment files leave entries in the global list, which has to be emptied before
  // the fixture is torn down.
  void TearDown() override {
    ShellEnvListDiscard(&mShellEnvList);
    ShellFixture::TearDown();
  }
  // Asks the variable store itself and not the shell's list, so a test can compare the two through
  // Stored and Listed. A missing variable gives no bytes, and so does one larger than 256 bytes,
  // because the read then fails.
  static Bytes Stored(const std::u16string &Name, UINT32 *Attributes = nullptr) {
    Bytes Data(256);
    UINTN Size = Data.size();
    if (gRT->GetVariable(const_cast<CHAR16 *>(Name.c_str()), &gShellVariableGuid, Attributes, &Size, Data.data()) !=
        EFI_SUCCESS) {
      return {};
    }
    Data.resize(Size);
    return Data;
  }
  // The text (none) tells a name that is not listed from one listed with an empty value.
  static std::u16string Listed(const std::u16string &Name) {
    SHELL_ENV_ENTRY *Entry = ShellEnvListFind(Name.c_str());
    return Entry == nullptr ? u"(none)" : Entry->Value;
  }
};

TEST_F(FileHandleTest, NulFileSwallowsWritesAndReadsEmpty) {
  EXPECT_EQ(Write(&ShellNulFile, u"lost"), EFI_SUCCESS);
  EXPECT_TRUE(ReadAll(&ShellNulFile).empty());
  EFI_FILE_PROTOCOL *Opened = nullptr;
  EXPECT_EQ(ShellNulFile.Open(&ShellNulFile, &Opened, const_cast<CHAR16 *>(u"x"), EFI_FILE_MODE_READ, 0),
            EFI_NOT_FOUND);
}

TEST_F(FileHandleTest, MemoryFileKeepsWhatWasWritten) {
  struct Case {
    BOOLEAN Unicode;
    std::vector<std::u16string> Writes;
    Bytes Expected;
    // Bytes in the file with the two of the tag: u"hi" makes 2 + 2 * 2 = 6. A file never written
    // to has no tag yet and stays at 0.
    UINT64 DataSize;
  } const Cases[] = {
      {TRUE, {u"hi"}, {0xFF, 0xFE, 'h', 0, 'i', 0}, 6},
      {TRUE, {}, {}, 0},
      {FALSE, {u"ab"}, {'a', 'b'}, 2},
      // Each 8-bit write overwrites the zero byte the last one left.
      {FALSE, {u"ab", u"cd"}, {'a', 'b', 'c', 'd'}, 4},
      // Counted text: exactly the characters given, a NUL among them kept as a zero byte.
      {FALSE, {std::u16string(u"a\0b", 3)}, {'a', 0, 'b'}, 3},
      // Past the growth slack of one step.
      {TRUE, {std::u16string(700, u'x'), std::u16string(700, u'y')}, {}, 2 + 2800},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.DataSize);
    EFI_FILE_PROTOCOL *File = NewMemoryFile(C.Unicode);
    ASSERT_NE(File, nullptr);
    std::u16string All;
    for (const std::u16string &Text : C.Writes) {
      EXPECT_EQ(Write(File, Text), EFI_SUCCESS);
      All += Text;
    }
    // The cast relies on the protocol being at the start of SHELL_MEMORY_FILE.
    auto *Memory = reinterpret_cast<SHELL_MEMORY_FILE *>(File);
    EXPECT_EQ(Memory->DataSize, C.DataSize);
    // That zero lies at index DataSize, outside the counted data, so the buffer needs room for one
    // byte more than the file reports.
    if (!C.Unicode) {
      EXPECT_EQ(Memory->Buffer[Memory->DataSize], 0) << "the zero byte after 8-bit text";
    }
    ASSERT_EQ(File->SetPosition(File, 0), EFI_SUCCESS);
    Bytes Expected = C.Expected;
    // The long case leaves Expected empty and has it built here, the tag followed by both texts: 2
    // + 1400 * 2 = 2802 bytes.
    if (Expected.empty() && C.DataSize > 0) {
      Expected = {0xFF, 0xFE};
      Bytes Text = AsBytes(All);
      Expected.insert(Expected.end(), Text.begin(), Text.end());
    }
    // An odd chunk makes reads end in the middle of a character, so the position has to be kept in
    // bytes.
    EXPECT_EQ(ReadAll(File, 5), Expected);
    // No case has 99 bytes, so a GetPosition that succeeds without storing anything is noticed.
    UINT64 Position = 99;
    EXPECT_EQ(File->GetPosition(File, &Position), EFI_SUCCESS);
    EXPECT_EQ(Position, C.DataSize);
    // A position past the end is refused and does not grow the file.
    EXPECT_EQ(File->SetPosition(File, C.DataSize + 1), EFI_INVALID_PARAMETER);
    EXPECT_EQ(File->Close(File), EFI_SUCCESS);
  }
}

TEST_F(FileHandleTest, MemoryFileInfo) {
  EFI_FILE_PROTOCOL *File = NewMemoryFile(FALSE);
  ASSERT_NE(File, nullptr);
  ASSERT_EQ(Write(File, u"abc"), EFI_SUCCESS);
  // 88 is the size of EFI_FILE_INFO with its one-character name and padding. The cases fix the
  // order of the checks: a short size is reported even with a buffer present, and a null buffer is
  // an error only once the size is enough.
  struct Case {
    EFI_GUID *Type;
    UINTN Size;
    bool WithBuffer;
    EFI_STATUS Status;
    // A size that is too small is raised to the one needed, 87 to 88, but a larger one stays at
    // 100 after success.
    UINTN SizeAfter;
  } const Cases[] = {
      {&gShellVariableGuid, 88, true, EFI_UNSUPPORTED, 88},
      {&gEfiFileInfoGuid, 87, true, EFI_BUFFER_TOO_SMALL, 88},
      {&gEfiFileInfoGuid, 88, false, EFI_INVALID_PARAMETER, 88},
      {&gEfiFileInfoGuid, 100, true, EFI_SUCCESS, 100},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Size);
    // The fill makes a write beyond the 88 bytes of the record visible.
    Bytes Info(100, 0xAA);
    UINTN Size = C.Size;
    EXPECT_EQ(File->GetInfo(File, C.Type, &Size, C.WithBuffer ? Info.data() : nullptr), C.Status);
    EXPECT_EQ(Size, C.SizeAfter);
    if (C.Status == EFI_SUCCESS) {
      const auto *Record = reinterpret_cast<const EFI_FILE_INFO *>(Info.data());
      EXPECT_EQ(Record->Size, 88u);
      EXPECT_EQ(Record->FileSize, 3u);
      EXPECT_EQ(Record->PhysicalSize, 3u);
      EXPECT_EQ(Record->Attribute, 0u);
      EXPECT_EQ(Info[88], 0xAA) << "nothing written past the record";
    }
  }
  EXPECT_EQ(File->Close(File), EFI_SUCCESS);
}

// The wrapped file is a memory file holding raw bytes after its tag.
class AsciiWrapperTest : public FileHandleTest {
 protected:
  void SetUp() override {
    FileHandleTest::SetUp();
    Inner = NewMemoryFile(TRUE);
    ASSERT_NE(Inner, nullptr);
    Wrapper = NewAsciiFileWrapper(Inner);
    ASSERT_NE(Wrapper, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(Wrapper->Close(Wrapper), EFI_SUCCESS);
    FileHandleTest::TearDown();
  }
  // Skips the two bytes of the tag, so DataSize must be at least 2.
  Bytes InnerBytes() {
    auto *Memory = reinterpret_cast<SHELL_MEMORY_FILE *>(Inner);
    return Bytes(Memory->Buffer + 2, Memory->Buffer + Memory->DataSize);
  }
  EFI_FILE_PROTOCOL *Inner = nullptr;
  EFI_FILE_PROTOCOL *Wrapper = nullptr;
};

TEST_F(AsciiWrapperTest, WritesOneBytePerCharacter) {
  struct Case {
    std::u16string Text;
    UINTN Size;
    // Counted in bytes of the caller's 16-bit text, not in bytes stored. For a, NUL, b the first
    // two characters are taken, which makes 4, but only one byte is stored.
    UINTN Taken;
    // A character keeps just its low byte: U+0141 becomes 0x41, the letter A.
    std::string Stored;
  } const Cases[] = {
      {u"abc", 6, 6, "abc"},
      {u"abc", 4, 4, "ab"},                     // counted text ends at its size, not at a NUL beyond it
      {u"abc", 8, 8, "abc"},                    // the NUL ends the text
      {std::u16string(u"a\0b", 3), 6, 4, "a"},  // what follows a NUL is not reported as written
      {u"\u0141x", 4, 4, "Ax"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Stored);
    // Drops what the last case stored but keeps the place of the tag. It has to come before the
    // seek, as a memory file refuses a position beyond its DataSize.
    reinterpret_cast<SHELL_MEMORY_FILE *>(Inner)->DataSize = 2;
    ASSERT_EQ(Wrapper->SetPosition(Wrapper, 2), EFI_SUCCESS);
    std::u16string Text = C.Text + u'\0';
    UINTN Size = C.Size;
    EXPECT_EQ(Wrapper->Write(Wrapper, &Size, Text.data()), EFI_SUCCESS);
    EXPECT_EQ(Size, C.Taken);
    EXPECT_EQ(InnerBytes(), Bytes(C.Stored.begin(), C.Stored.end()));
  }
}

TEST_F(AsciiWrapperTest, ReadsWidenBytes) {
  struct Case {
    std::string Data;
    // Bytes of 16-bit text the caller has room for: 6 bytes take three characters, so only three
    // of the five stored bytes are delivered.
    UINTN Asked;
    EFI_STATUS Status;
    std::u16string Text;
  } const Cases[] = {
      {"hello", 20, EFI_SUCCESS, u"hello"},
      {"hello", 6, EFI_SUCCESS, u"hel"},
      {"", 20, EFI_SUCCESS, u""},
      {std::string("a\0b", 3), 20, EFI_UNSUPPORTED, u""},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Data);
    auto *Memory = reinterpret_cast<SHELL_MEMORY_FILE *>(Inner);
    Memory->DataSize = 2;
    ASSERT_EQ(Inner->SetPosition(Inner, 2), EFI_SUCCESS);
    // Goes to the inner file directly, so the bytes are stored as given and not narrowed from
    // 16-bit text.
    ASSERT_EQ(Write(Inner, C.Data.data(), C.Data.size()), EFI_SUCCESS);
    ASSERT_EQ(Wrapper->SetPosition(Wrapper, 2), EFI_SUCCESS);
    std::u16string Buffer(C.Asked, u'#');
    UINTN Size = C.Asked;
    EXPECT_EQ(Wrapper->Read(Wrapper, &Size, Buffer.data()), C.Status);
    if (C.Status == EFI_SUCCESS) {
      EXPECT_EQ(Buffer.substr(0, Size / 2), C.Text);
    }
  }
  // The refused read of the last case still consumed its three bytes, so this one finds the end
  // and succeeds with size zero.
  UINTN Size = 10;
  CHAR16 Buffer[5];
  EXPECT_EQ(Wrapper->Read(Wrapper, &Size, Buffer), EFI_SUCCESS);
  EXPECT_EQ(Size, 0u) << "at the end";
}

TEST_F(FileHandleTest, EnvironmentFileAppendsAndTrimsOneLineEnd) {
  struct Case {
    std::vector<std::u16string> Writes;
    // Text is stored as it comes, line ends included, and only Close takes off one final "\r\n". A
    // lone "\n" is not a line end here and stays.
    std::u16string AfterWrites, AfterClose;
  } const Cases[] = {
      {{u"abc", u"def"}, u"abcdef", u"abcdef"},
      {{u"x\r\n"}, u"x\r\n", u"x"},
      {{u"x\r\n\r\n"}, u"x\r\n\r\n", u"x\r\n"},
      {{u"\r\n"}, u"\r\n", u""},
      {{u"\n"}, u"\n", u"\n"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.AfterWrites.size());
    // Size zero deletes the variable, so each case appends to nothing. The status is not checked
    // because the first case has nothing to delete.
    gRT->SetVariable(const_cast<CHAR16 *>(u"out"), &gShellVariableGuid, 0, 0, nullptr);
    EFI_FILE_PROTOCOL *File = NewEnvironmentFile(u"out");
    ASSERT_NE(File, nullptr);
    for (const std::u16string &Text : C.Writes) {
      EXPECT_EQ(Write(File, Text), EFI_SUCCESS);
    }
    UINT32 Attributes = 0;
    EXPECT_EQ(Stored(u"out", &Attributes), AsBytes(C.AfterWrites)) << "no terminator stored";
    // A variable made by the file is volatile, as the non-volatile bit is missing.
    EXPECT_EQ(Attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS);
    EXPECT_EQ(Listed(u"out"), C.AfterWrites);
    File->Close(File);
    if (!C.AfterClose.empty()) {
      EXPECT_EQ(Stored(u"out"), AsBytes(C.AfterClose));
      EXPECT_EQ(Listed(u"out"), C.AfterClose);
    }
  }
}

TEST_F(FileHandleTest, EnvironmentFileKeepsNonVolatileForm) {
  CHAR16 Old[] = u"a";
  // The two bytes are the letter without its NUL, so the appended text must follow it directly: a,
  // then b and the line end, leaves ab after the close.
  ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(u"keep"), &gShellVariableGuid,
                             EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, 2, Old),
            EFI_SUCCESS);
  EFI_FILE_PROTOCOL *File = NewEnvironmentFile(u"keep");
  ASSERT_NE(File, nullptr);
  EXPECT_EQ(Write(File, u"b\r\n"), EFI_SUCCESS);
  EXPECT_EQ(File->Close(File), EFI_SUCCESS);
  UINT32 Attributes = 0;
  EXPECT_EQ(Stored(u"keep", &Attributes), AsBytes(u"ab"));
  EXPECT_EQ(Attributes, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
}

TEST_F(FileHandleTest, EnvironmentFileReadEndsAndDeleteForgets) {
  EFI_FILE_PROTOCOL *Writer = NewEnvironmentFile(u"v");
  ASSERT_NE(Writer, nullptr);
  ASSERT_EQ(Write(Writer, u"value"), EFI_SUCCESS);
  EFI_FILE_PROTOCOL *Reader = NewEnvironmentFile(u"v");
  ASSERT_NE(Reader, nullptr);
  UINTN Size = 4;
  CHAR16 Small[2];
  // A buffer that is too small gets the size needed, 5 characters or 10 bytes, and does not use up
  // the value: the next reads still deliver all of it.
  EXPECT_EQ(Reader->Read(Reader, &Size, Small), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 10u);
  EXPECT_EQ(ReadAll(Reader), AsBytes(u"value")) << "a looping reader sees the end";
  // EFI_NOT_FOUND does not mean that nothing was deleted here: the next two lines find the
  // variable gone from the store and from the list.
  EXPECT_EQ(Reader->Delete(Reader), EFI_NOT_FOUND);
  EXPECT_TRUE(Stored(u"v").empty());
  EXPECT_EQ(Listed(u"v"), u"(none)");
  // Writer is still open on the name that Reader deleted, so its close reports the missing
  // variable.
  EXPECT_EQ(Writer->Close(Writer), EFI_NOT_FOUND);
  EXPECT_EQ(NewEnvironmentFile(nullptr), nullptr);
}

TEST_F(FileHandleTest, StandardOutput) {
  // The leading U+FEFF is the tag of a text file; it must not take up a column on the screen.
  std::u16string Text = u"\uFEFFx";
  EXPECT_EQ(Write(&ShellStdOutFile, Text), EFI_SUCCESS);
  EXPECT_EQ(ScreenRow(0), u"x");
  ShellInfoObject.ShellInitSettings.Options = ShellOptNoConsoleOut;
  // Write is called directly because the helper also expects the full size back, which a refused
  // write need not give.
  UINTN Size = Text.size() * 2;
  EXPECT_EQ(ShellStdOutFile.Write(&ShellStdOutFile, &Size, Text.data()), EFI_UNSUPPORTED);
  UINT64 Position = 0;
  EXPECT_EQ(ShellStdOutFile.GetPosition(&ShellStdOutFile, &Position), EFI_UNSUPPORTED);
}

}  // namespace
