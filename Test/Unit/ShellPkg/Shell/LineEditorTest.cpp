// The line editor's limits on an 80 x 25 screen: the buffer and screen bounds of a line, the history's size and
// a keyboard that fails. Keys and screen work are covered by the transcript cases that run the Shell image.
#include <string>
#include <vector>

#include <Internal/ShellPool.h>

#include "FileHandleWrappers.h"
#include "LineEditor.h"
#include "Shell.h"
#include "ShellFixture.h"

namespace {

class LineEditorTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    ShellInfoObject = {};
    ShellInfoObject.LineEditInsert = TRUE;
    InitListHead(&ShellInfoObject.LineHistory);
  }
  void TearDown() override {
    ShellReleaseBufferList(&ShellInfoObject.LineHistory);
    ShellFixture::TearDown();
  }

  // One read with the cursor at Column of the top row; the line as the caller gets it.
  std::u16string Read(UINTN BufferSize, UINTN Column = 0, EFI_STATUS Expected = EFI_SUCCESS) {
    gST->ConOut->SetCursorPosition(gST->ConOut, Column, 0);
    std::vector<CHAR16> Buffer(BufferSize / sizeof(CHAR16) + 1, u'?');
    UINTN Size = BufferSize;
    EXPECT_EQ(ShellStdInFile.Read(&ShellStdInFile, &Size, Buffer.data()), Expected);
    return std::u16string(Buffer.data(), Size / sizeof(CHAR16));
  }

  static std::vector<std::u16string> History() {
    std::vector<std::u16string> Lines;
    ShellForEach<SHELL_BUFFER_ENTRY>(&ShellInfoObject.LineHistory, [&](SHELL_BUFFER_ENTRY *Entry) {
      Lines.emplace_back(static_cast<const char16_t *>(Entry->Buffer));
    });
    return Lines;
  }
};

TEST_F(LineEditorTest, BufferOfFewerThanFourBytesIsTooSmall) {
  for (UINTN Given : {UINTN(0), UINTN(2), UINTN(3)}) {
    CHAR16 Buffer[2] = {};
    UINTN Size = Given;
    EXPECT_EQ(ShellStdInFile.Read(&ShellStdInFile, &Size, Buffer), EFI_BUFFER_TOO_SMALL) << Given;
    EXPECT_EQ(Size, 4u) << Given;
  }
}

// A line holds MaxStr - 1 characters, MaxStr being the smaller of the buffer's characters and the screen
// above the last row from the start column on. A full line still takes overwriting inside it.
TEST_F(LineEditorTest, LineStopsAtBufferOrScreen) {
  struct Case {
    UINTN Column;
    UINTN BufferSize;
    BOOLEAN Insert;
    UINTN Length;
    char16_t First;  // after Home and 'y' on the full line
  } const Cases[] = {
      {10, 4000, TRUE, 1909, u'x'},                             // 24 rows of 80 from column 10: 1910
      {10, 4000, FALSE, 1909, u'y'},                            // overwriting inside a full line is no growth
      {0, 4000, TRUE, 1919, u'x'},   {10, 40, TRUE, 19, u'x'},  // the buffer's 20 characters
      {10, 5, TRUE, 1, u'x'},                                   // an odd byte holds no character
  };
  for (const Case &C : Cases) {
    ShellInfoObject.LineEditInsert = C.Insert;
    TypeKeys(std::string(1925, 'x') + "{home}y\n");
    const std::u16string Line = Read(C.BufferSize, C.Column);
    EXPECT_EQ(Line.size(), C.Length) << C.Column << " " << C.BufferSize;
    EXPECT_EQ(Line.substr(0, 1), std::u16string(1, C.First)) << C.Column << " " << C.BufferSize;
    EXPECT_EQ(Line.substr(1), std::u16string(C.Length - 1, u'x')) << C.Column << " " << C.BufferSize;
  }
}

TEST_F(LineEditorTest, HistoryKeepsTheLast32LinesAndNoEmptyOne) {
  std::string Keys = "\n";
  for (int Number = 1; Number <= 33; ++Number) {
    Keys += "line " + std::to_string(Number) + "\n";
  }
  TypeKeys(Keys);
  for (int Number = 0; Number <= 33; ++Number) {
    Read(200);
  }
  const std::vector<std::u16string> Lines = History();
  ASSERT_EQ(Lines.size(), 32u);
  EXPECT_EQ(Lines.front(), u"line 2");
  EXPECT_EQ(Lines.back(), u"line 33");
}

// A keyboard that delivers two keys and then fails; it always has a key to wait for.
struct FailingKeyboard {
  static VOID EFIAPI KeyWaiting(EFI_EVENT Event, VOID *) { gBS->SignalEvent(Event); }
  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, BOOLEAN) { return EFI_SUCCESS; }
  static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, EFI_INPUT_KEY *Key) {
    if (Delivered == 2) {
      return EFI_DEVICE_ERROR;
    }
    *Key = {SCAN_NULL, CHAR16(u'a' + Delivered++)};
    return EFI_SUCCESS;
  }
  static inline int Delivered = 0;
};

TEST_F(LineEditorTest, ReadFailureEndsWithAnEmptyLineAndItsStatus) {
  FailingKeyboard::Delivered = 0;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL Keyboard = {FailingKeyboard::Reset, FailingKeyboard::ReadKeyStroke, nullptr};
  ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, FailingKeyboard::KeyWaiting, nullptr, &Keyboard.WaitForKey),
            EFI_SUCCESS);
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *Saved = gST->ConIn;
  gST->ConIn = &Keyboard;
  std::vector<CHAR16> Buffer(100, u'?');
  UINTN Size = Buffer.size() * sizeof(CHAR16);
  EXPECT_EQ(ShellStdInFile.Read(&ShellStdInFile, &Size, Buffer.data()), EFI_DEVICE_ERROR);
  gST->ConIn = Saved;
  gBS->CloseEvent(Keyboard.WaitForKey);
  EXPECT_EQ(Size, 0u);
  EXPECT_EQ(std::u16string(Buffer.data(), 2), std::u16string(2, u'\0'));
  EXPECT_TRUE(History().empty());
}

// The search TAB asks for: the word completed from the current directory, and nothing at all when the pattern
// would not fit the caller's buffer.
struct CompletionSearch {
  static CONST CHAR16 *EFIAPI GetCurDir(CONST CHAR16 *) { return Cwd; }
  static EFI_STATUS EFIAPI FindFiles(CONST CHAR16 *Pattern, EFI_SHELL_FILE_INFO **List) {
    Patterns.emplace_back(Pattern);
    *List = nullptr;
    return EFI_NOT_FOUND;
  }
  static inline CONST CHAR16 *Cwd = nullptr;
  static inline std::vector<std::u16string> Patterns;
};

TEST_F(LineEditorTest, CompletionPatternIsBuiltWithinTheBuffer) {
  Shell.GetCurDir = CompletionSearch::GetCurDir;
  Shell.FindFiles = CompletionSearch::FindFiles;
  struct Case {
    const char16_t *Cwd;
    std::string Typed;
    UINTN BufferSize;
    std::vector<std::u16string> Patterns;
  } const Cases[] = {
      {u"fs0:\\docs", "type a", 200, {u"fs0:\\docs\\a*"}},
      {u"fs0:\\docs", "type \\efi\\b", 200, {u"fs0:\\efi\\b*"}},
      {u"fs0:\\docs", "cd \"fs1:x y", 200, {u"\"fs1:x y*"}},  // a volume of its own; quoted, one word
      {nullptr, "type a", 200, {u"a*"}},
      {u"fs0:\\docs", "abc", 30, {u"fs0:\\docs\\abc*"}},  // 14 characters and the NUL in 15
      {u"fs0:\\docs", "abcd", 30, {}},                    // one more does not fit: no search at all
      {u"fs0:\\a-directory-name-longer-than-the-line-buffer", "x", 40, {}},
  };
  for (const Case &C : Cases) {
    CompletionSearch::Cwd = C.Cwd;
    CompletionSearch::Patterns.clear();
    TypeKeys(C.Typed + "{tab}\n");
    EXPECT_EQ(Read(C.BufferSize), std::u16string(C.Typed.begin(), C.Typed.end())) << C.Typed;
    EXPECT_EQ(CompletionSearch::Patterns, C.Patterns) << C.Typed;
  }
}

}  // namespace
