// The console logger over the host's console models: what the real screen shows, what the history keeps,
// paging with the break prompt, the Ctrl-S pause and scrolling back.
#include "ConsoleLogger.h"

#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Core/Machine.h"
#include "Devices/Console/KeySource.h"
#include "Devices/Console/Keys.h"
#include "Devices/Console/ScreenModel.h"
#include "Devices/Console/TextIn.h"
#include "Devices/Console/TextOut.h"
#include "FakeMachine.h"

namespace {

using hostfw::console::Cell;
using hostfw::console::MakeKey;

// Installed with a null interface, it serves only to create a handle that the logger can use as
// its image.
constexpr EFI_GUID kImageTag = {0xa1, 0xb2, 0xc3, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CHAR16 kPrompt[] = u"Press ENTER to continue or 'Q' break:";

// The shell's side of the logger: its flags, its break event and a prompt that answers from a queue.
struct ShellSide {
  BOOLEAN PageBreak = FALSE;
  BOOLEAN Paused = FALSE;
  // Null until the LoggedConsole constructor creates the event; the logger gets the address of
  // this field, not a copy.
  EFI_EVENT Break = nullptr;
  std::deque<CONSOLE_LOGGER_PAGE_ANSWER> Answers;
  int Prompts = 0;
};
// Prompt and CtrlSNotify are plain functions without a context, so they find the current console's
// shell side here. This allows one LoggedConsole at a time.
ShellSide *gShell = nullptr;

EFI_STATUS Prompt(CONSOLE_LOGGER_PAGE_ANSWER *Answer) {
  ++gShell->Prompts;
  // Written through the system table's console, which is the logger itself, so the prompt appears
  // on the screen like other output.
  gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16 *>(kPrompt));
  // An empty queue counts as no answer: the error goes back to the logger and Answer is left
  // alone.
  if (gShell->Answers.empty()) {
    return EFI_NOT_READY;
  }
  *Answer = gShell->Answers.front();
  gShell->Answers.pop_front();
  return EFI_SUCCESS;
}

// Sets the flag and nothing more; the logger looks at it when it is about to write.
EFI_STATUS EFIAPI CtrlSNotify(EFI_KEY_DATA *) {
  gShell->Paused = TRUE;
  return EFI_SUCCESS;
}

// A machine with an 80x25 console whose keys come from a script, and the logger installed over it.
class LoggedConsole {
 public:
  // The real console has to be in the system table before the logger is installed, because the
  // logger takes the place of ConOut and draws through the one it found.
  explicit LoggedConsole(const char *Keys = "", BOOLEAN NoConsoleOut = FALSE) {
    FakeMachine::Get().Reset();  // the debug UART for assertion reports
    gST = Machine.SystemTable();
    gBS = Machine.BootServices();
    gRT = Machine.RuntimeServices();
    gShell = &Shell;
    EXPECT_EQ(gBS->InstallProtocolInterface(&ConOutHandle, &gEfiSimpleTextOutProtocolGuid, EFI_NATIVE_INTERFACE,
                                            Out.protocol()),
              EFI_SUCCESS);
    Machine.SetConsoleOut(ConOutHandle, Out.protocol());
    hostfw::console::KeyScript Script = hostfw::console::ParseKeyScript(Keys);
    EXPECT_EQ(Script.error, "");
    Source = std::make_unique<hostfw::console::ScriptKeySource>(Script.steps);
    hostfw::console::TextInOptions Options;
    // The clock counts in units of 100 ns, so dividing by 10000 gives milliseconds.
    Options.now = [this] { return Machine.GetClock().Now() / 10000; };
    Input = std::make_unique<hostfw::console::TextIn>(*gBS, *Source, Options);
    EXPECT_EQ(Input->start(), EFI_SUCCESS);
    EXPECT_EQ(gBS->InstallMultipleProtocolInterfaces(&ConInHandle, &gEfiSimpleTextInProtocolGuid, Input->simple(),
                                                     &gEfiSimpleTextInputExProtocolGuid, Input->extended(), nullptr),
              EFI_SUCCESS);
    Machine.SetConsoleIn(ConInHandle, Input->simple());
    EXPECT_EQ(gBS->CreateEvent(0, 0, nullptr, nullptr, &Shell.Break), EFI_SUCCESS);
    EXPECT_EQ(gBS->InstallProtocolInterface(&Image, const_cast<EFI_GUID *>(&kImageTag), EFI_NATIVE_INTERFACE, nullptr),
              EFI_SUCCESS);
    // The flags and the event are passed by address, so a test can change Shell.PageBreak after
    // the installation and the logger sees it.
    const CONSOLE_LOGGER_SHELL Links = {NoConsoleOut, &Shell.PageBreak, &Shell.Paused, &Shell.Break, Prompt};
    // The 3 is the number of screens the history keeps.
    EXPECT_EQ(ConsoleLoggerInstall(Image, 3, &Links, &Info), EFI_SUCCESS);
    Logger = gST->ConOut;
  }
  // Each test ends by checking the removal: the real console is back in the system table and the
  // table's checksum is right again.
  ~LoggedConsole() {
    EXPECT_EQ(ConsoleLoggerUninstall(Image, Info), EFI_SUCCESS);
    EXPECT_EQ(gST->ConOut, Out.protocol());
    EXPECT_TRUE(TableCrcIsValid());
    gShell = nullptr;
  }

  EFI_STATUS Print(const std::u16string &Text) {
    return Logger->OutputString(Logger, const_cast<CHAR16 *>(Text.c_str()));
  }
  // Returns a row without its trailing blanks. For a blank row find_last_not_of gives npos, and
  // adding 1 wraps it to 0, so the result is empty.
  std::u16string ScreenRow(UINT32 Row) const {
    std::u16string Text;
    for (UINT32 Column = 0; Column < Screen.columns(); ++Column) {
      Text += Screen.cell(Column, Row).glyph;
    }
    return Text.substr(0, Text.find_last_not_of(u' ') + 1);
  }
  // A history row takes two characters more than the screen has columns, so at 80 columns row 1
  // starts at index 82. Building the string stops at the row's terminating null.
  std::u16string HistoryRow(UINTN Row) const {
    const CHAR16 *Text = Info->TextHistory + Row * (Info->ScreenColumns + 2);
    std::u16string Line(Text);
    return Line.substr(0, Line.find_last_not_of(u' ') + 1);
  }
  std::vector<Cell> Grid() const {
    std::vector<Cell> Cells;
    for (UINT32 Row = 0; Row < Screen.rows(); ++Row) {
      for (UINT32 Column = 0; Column < Screen.columns(); ++Column) {
        Cells.push_back(Screen.cell(Column, Row));
      }
    }
    return Cells;
  }
  // The checksum is defined over the table with its own field set to zero, so it is computed on a
  // copy and the live table is not touched.
  bool TableCrcIsValid() {
    EFI_SYSTEM_TABLE Copy = *gST;
    Copy.Hdr.CRC32 = 0;
    UINT32 Crc = 0;
    gBS->CalculateCrc32(&Copy, Copy.Hdr.HeaderSize, &Crc);
    return Crc == gST->Hdr.CRC32;
  }

  // Declared first and so destroyed last, after the console devices that use its services.
  hostfw::Machine Machine;
  // Mode 0 is 80x25, the starting mode; mode 1 is 40x10, for the test of mode changes.
  hostfw::console::ScreenModel Screen{{{80, 25}, {40, 10}}};
  hostfw::console::TextOut Out{Screen};
  // Input holds a reference to this source, so it has to be declared before Input and outlive it.
  std::unique_ptr<hostfw::console::ScriptKeySource> Source;
  std::unique_ptr<hostfw::console::TextIn> Input;
  EFI_HANDLE ConOutHandle = nullptr;
  EFI_HANDLE ConInHandle = nullptr;
  EFI_HANDLE Image = nullptr;
  ShellSide Shell;
  CONSOLE_LOGGER_STATE *Info = nullptr;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Logger = nullptr;
};

std::u16string Numbered(int Index) {
  const std::string Text = "line " + std::to_string(Index);
  return std::u16string(Text.begin(), Text.end());
}

TEST(ConsoleLogger, InstallsItselfInTheSystemTable) {
  LoggedConsole Console;
  EXPECT_EQ(gST->ConOut, &Console.Info->LoggerConOut);
  EXPECT_EQ(gST->ConsoleOutHandle, Console.Image);
  EXPECT_TRUE(Console.TableCrcIsValid());
  // The logger shares the real console's mode record, so a caller sees the true cursor and
  // attribute through either one.
  EXPECT_EQ(Console.Info->LoggerConOut.Mode, Console.Out.protocol()->Mode);
  // Per row 82 characters of 2 bytes, times 25 rows, times 3 screens: 12300 bytes. The attributes
  // have no extra columns but take 4 bytes a cell, which makes 24000.
  EXPECT_EQ(Console.Info->BufferSize, 82u * 2 * 25 * 3);
  EXPECT_EQ(Console.Info->AttribSize, 3u * 4 * 80 * 25);
}

TEST(ConsoleLogger, AFailedInstallLeavesNothingBehind) {
  LoggedConsole Console;
  const CONSOLE_LOGGER_SHELL Links = Console.Info->Shell;
  EFI_HANDLE Other = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&Other, const_cast<EFI_GUID *>(&kImageTag), EFI_NATIVE_INTERFACE, nullptr),
            EFI_SUCCESS);
  const std::size_t Blocks = Console.Machine.GetMemory().PoolBlocks();
  // A value that is neither null nor valid, to show that a failed install clears the caller's
  // pointer.
  CONSOLE_LOGGER_STATE *Second = reinterpret_cast<CONSOLE_LOGGER_STATE *>(1);
  // The image handle already carries a text output.
  EXPECT_EQ(ConsoleLoggerInstall(Console.Image, 3, &Links, &Second), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Second, nullptr);
  EXPECT_EQ(Console.Machine.GetMemory().PoolBlocks(), Blocks);
  UINT64 Failing = 1;
  // Fails one allocation after another and leaves the loop at the first install that succeeds.
  // Each refused attempt must leave ConOut and the number of blocks as they were.
  for (;; ++Failing) {
    Console.Machine.Failures().FailNth(Failing);
    if (ConsoleLoggerInstall(Other, 3, &Links, &Second) == EFI_SUCCESS) {
      break;
    }
    EXPECT_EQ(Second, nullptr);
    EXPECT_EQ(gST->ConOut, &Console.Info->LoggerConOut);
    EXPECT_EQ(Console.Machine.GetMemory().PoolBlocks(), Blocks);
  }
  Console.Machine.Failures().FailNth(0);
  // Three allocations can fail, so the fourth round is the first in which none is refused.
  EXPECT_EQ(Failing, 4u);  // the record and its two buffers
  EXPECT_EQ(gST->ConOut, &Second->LoggerConOut);
  // The second logger stood on top of the first, so removing it brings back the first one and not
  // the real console.
  EXPECT_EQ(ConsoleLoggerUninstall(Other, Second), EFI_SUCCESS);
  EXPECT_EQ(gST->ConOut, &Console.Info->LoggerConOut);
  EXPECT_EQ(Console.Machine.GetMemory().PoolBlocks(), Blocks);
}

TEST(ConsoleLogger, TheHistoryKeepsThreeScreensAndTheLiveScreenMatchesIt) {
  LoggedConsole Console;
  // With the empty row the cursor ends on, 76 lines need 77 rows. The history has 75, so rows 0
  // and 1 are pushed out.
  for (int Index = 0; Index < 76; ++Index) {
    ASSERT_EQ(Console.Print(Numbered(Index) + u"\r\n"), EFI_SUCCESS);
  }
  // 76 line ends on 75 rows: the first two lines have left the history.
  EXPECT_EQ(Console.HistoryRow(0), u"line 2");
  EXPECT_EQ(Console.HistoryRow(73), u"line 75");
  // The live screen is the last 25 of the 75 rows, so it starts at row 50.
  EXPECT_EQ(Console.Info->OriginalStartRow, 50u);
  for (UINT32 Row = 0; Row < 25; ++Row) {
    EXPECT_EQ(Console.ScreenRow(Row), Console.HistoryRow(50 + Row)) << Row;
  }
  EXPECT_EQ(Console.Info->HistoryMode.CursorRow, 74);
}

TEST(ConsoleLogger, LongLinesWrapInTheHistoryAsOnTheScreen) {
  LoggedConsole Console;
  // The line is 5 characters longer than a row, so it fills row 0 and leaves 5 on row 1. On row 2
  // the backspace steps back over the "b" and "c" takes its place.
  const std::u16string Long(85, u'x');
  ASSERT_EQ(Console.Print(Long + u"\r\nab\bc"), EFI_SUCCESS);
  EXPECT_EQ(Console.HistoryRow(0), std::u16string(80, u'x'));
  EXPECT_EQ(Console.HistoryRow(1), u"xxxxx");
  EXPECT_EQ(Console.HistoryRow(2), u"ac");
  for (UINT32 Row = 0; Row < 3; ++Row) {
    EXPECT_EQ(Console.ScreenRow(Row), Console.HistoryRow(Row));
  }
}

// Length leaves out the line end that the test adds to each line.
struct PagingCase {
  int Lines;
  UINTN Length;
  int Prompts;
};

TEST(ConsoleLogger, PageBreakPromptsOncePerScreenOfRows) {
  // A prompt is due each time 24 rows have been written, one row less than the screen so that the
  // prompt fits. 47 short lines reach that once and 48 twice; 11 lines of 81 characters take 22
  // rows and 12 take 24.
  const PagingCase Cases[] = {
      {23, 5, 0},  {24, 5, 1},  {47, 5, 1},
      {48, 5, 2},  {11, 81, 0}, {12, 81, 1},  // a line wider than the screen takes two rows
      {23, 79, 0},
  };
  for (const PagingCase &Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Lines << " lines of " << Case.Length);
    LoggedConsole Console;
    Console.Shell.PageBreak = TRUE;
    // There are just as many answers as expected prompts; one prompt more would find the queue
    // empty and make Print fail.
    Console.Shell.Answers.assign(size_t(Case.Prompts), LoggerPageContinue);
    for (int Index = 0; Index < Case.Lines; ++Index) {
      ASSERT_EQ(Console.Print(std::u16string(Case.Length, u'a') + u"\r\n"), EFI_SUCCESS);
    }
    EXPECT_EQ(Console.Shell.Prompts, Case.Prompts);
    EXPECT_EQ(Console.Shell.PageBreak, TRUE);
  }
}

TEST(ConsoleLogger, QuitAtThePromptStopsOutputAndSignalsTheBreak) {
  LoggedConsole Console;
  Console.Shell.PageBreak = TRUE;
  Console.Shell.Answers = {LoggerPageQuit};
  // All 30 lines go out in a single call, so the break has to take effect in the middle of a
  // string.
  std::u16string Text;
  for (int Index = 0; Index < 30; ++Index) {
    Text += Numbered(Index) + u"\r\n";
  }
  EXPECT_EQ(Console.Print(Text), EFI_DEVICE_ERROR);
  EXPECT_EQ(Console.ScreenRow(23), u"line 23");
  EXPECT_EQ(Console.ScreenRow(24), kPrompt);
  EXPECT_EQ(gBS->CheckEvent(Console.Shell.Break), EFI_SUCCESS);
  // Output stays refused after the quit, even for a short text that would not cause a prompt.
  EXPECT_EQ(Console.Print(u"more"), EFI_DEVICE_ERROR);
  // The line runner enables output again for the next line.
  Console.Info->OutputEnabled = TRUE;
  Console.Info->LinesSincePause = 0;
  EXPECT_EQ(Console.Print(u"next"), EFI_SUCCESS);
  // No answer at all also ends the output.
  Console.Info->LinesSincePause = 23;
  EXPECT_EQ(Console.Print(u"\r\n"), EFI_DEVICE_ERROR);
}

TEST(ConsoleLogger, PagingBackAndForthRestoresTheLiveScreen) {
  LoggedConsole Console;
  for (int Index = 0; Index < 40; ++Index) {
    // Gives the lines attributes 1 to 14 in turn, so that a repaint with wrong colours shows in
    // the comparison of the grids.
    Console.Logger->SetAttribute(Console.Logger, UINTN(0x01 + Index % 14));
    Console.Print(Numbered(Index));
    Console.Logger->SetAttribute(Console.Logger, 0x07);
    Console.Print(u"\r\n");
  }
  const std::vector<Cell> Live = Console.Grid();
  const UINT32 CursorRow = Console.Screen.cursorRow();
  // 40 lines and the cursor's row make 41 rows, and 41 less 25 is 16.
  ASSERT_EQ(Console.Info->OriginalStartRow, 16u);
  // A page moves 12 rows, half of the 25. Going back from 16 gives 4 and then stops at 0; going
  // forward gives 12 and then stops at 16, where the live screen begins.
  const std::pair<BOOLEAN, UINTN> Steps[] = {{FALSE, 4}, {FALSE, 0}, {FALSE, 0}, {TRUE, 12}, {TRUE, 16}, {TRUE, 16}};
  for (const auto &[Forward, Start] : Steps) {
    ASSERT_EQ(LoggerScrollPage(Forward, Console.Info), EFI_SUCCESS);
    EXPECT_EQ(Console.Info->CurrentStartRow, Start);
    EXPECT_EQ(Console.ScreenRow(0), Numbered(int(Start)));
  }
  EXPECT_EQ(Console.Screen.cell(0, 0).attribute, 0x01 + 16 % 14);
  EXPECT_TRUE(Console.Grid() == Live);
  EXPECT_EQ(Console.Screen.cursorRow(), CursorRow);
  EXPECT_EQ(Console.Screen.cursorColumn(), 0u);
}

TEST(ConsoleLogger, TextAfterAClearStartsTheLiveScreenAndSurvivesScrolling) {
  LoggedConsole Console;
  for (int Index = 0; Index < 30; ++Index) {
    Console.Print(Numbered(Index) + u"\r\n");
  }
  ASSERT_EQ(Console.Logger->ClearScreen(Console.Logger), EFI_SUCCESS);
  ASSERT_EQ(Console.Print(u"top"), EFI_SUCCESS);
  // Clearing moves nothing out of the history above: the new text goes to the row where the live
  // screen starts.
  EXPECT_EQ(Console.HistoryRow(Console.Info->OriginalStartRow), u"top");
  LoggerScrollPage(FALSE, Console.Info);
  // Paging back brings older lines to the top, so the cleared screen did not erase them.
  EXPECT_NE(Console.ScreenRow(0), u"top");
  LoggerScrollPage(TRUE, Console.Info);
  EXPECT_EQ(Console.ScreenRow(0), u"top");
  EXPECT_EQ(Console.ScreenRow(1), u"");
  // The cursor is back behind the three letters of "top", so further output would continue there.
  EXPECT_EQ(Console.Screen.cursorColumn(), 3u);
}

TEST(ConsoleLogger, AfterAResetTheHistoryFollowsTheClearedScreen) {
  // A plain reset keeps the 40 lines above the live screen, which stays at row 16. An extended one
  // starts the history again at row 0.
  const std::pair<BOOLEAN, UINTN> Cases[] = {{FALSE, 16}, {TRUE, 0}};  // extended verification, live start row
  for (const auto &[Extended, Start] : Cases) {
    SCOPED_TRACE(int(Extended));
    LoggedConsole Console;
    for (int Index = 0; Index < 40; ++Index) {
      Console.Print(Numbered(Index) + u"\r\n");
    }
    ASSERT_EQ(Console.Logger->Reset(Console.Logger, Extended), EFI_SUCCESS);
    EXPECT_EQ(Console.Info->OriginalStartRow, Start);
    ASSERT_EQ(Console.Print(u"abc\r\nd"), EFI_SUCCESS);
    EXPECT_EQ(Console.HistoryRow(Start), u"abc");
    EXPECT_EQ(Console.HistoryRow(Start + 1), u"d");
    // Puts the view at the top of the history, as if the user had paged all the way back.
    Console.Info->CurrentStartRow = 0;
    ASSERT_EQ(LoggerScrollPage(TRUE, Console.Info), EFI_SUCCESS);
    // LoggerRepaint draws from CurrentStartRow, so the view is set to the live screen before the
    // call.
    Console.Info->CurrentStartRow = Console.Info->OriginalStartRow;
    ASSERT_EQ(LoggerRepaint(Console.Info), EFI_SUCCESS);
    EXPECT_EQ(Console.ScreenRow(0), u"abc");
    EXPECT_EQ(Console.ScreenRow(1), u"d");
    EXPECT_EQ(Console.Screen.cursorColumn(), 1u);
    EXPECT_EQ(Console.Screen.cursorRow(), 1u);
  }
}

TEST(ConsoleLogger, CtrlSHoldsOutputUntilAnotherKeyWhichItTakes) {
  LoggedConsole Console("{pause 100}{ctrl-s}{pause 100}x{pause 100}z");
  // A notification fires for a matching key and shift state, so the script's Ctrl-S calls
  // CtrlSNotify while a plain "s" would not.
  EFI_KEY_DATA CtrlS = MakeKey(0, u's', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED);
  VOID *Handle = nullptr;
  auto *InputEx = Console.Input->extended();
  ASSERT_EQ(InputEx->RegisterKeyNotify(InputEx, &CtrlS, CtrlSNotify, &Handle), EFI_SUCCESS);
  // The pause is already on when the text is printed; the script's own Ctrl-S then arrives during
  // it, at about 100 ms.
  Console.Shell.Paused = TRUE;
  const UINT64 Before = Console.Machine.GetClock().Now();
  // Printing runs inside the machine's Run, so that time can pass and the script's keys arrive
  // while the logger waits.
  hostfw::RunResult Result = Console.Machine.Run([&] { return Console.Print(u"held"); });
  ASSERT_TRUE(Result.status.has_value());
  EXPECT_EQ(*Result.status, EFI_SUCCESS);
  // Held through the second Ctrl-S until 'x', about 200 ms in.
  const UINT64 WaitedMs = (Console.Machine.GetClock().Now() - Before) / 10000;
  EXPECT_GE(WaitedMs, 200u);
  EXPECT_LT(WaitedMs, 300u);
  EXPECT_EQ(Console.ScreenRow(0), u"held");
  // The second Ctrl-S set the flag again through its notification, and "x" still cleared it.
  EXPECT_EQ(Console.Shell.Paused, FALSE);
  Result = Console.Machine.Run([&] {
    UINTN Index = 0;
    EFI_KEY_DATA Key = {};
    gBS->WaitForEvent(1, &InputEx->WaitForKeyEx, &Index);
    EXPECT_EQ(InputEx->ReadKeyStrokeEx(InputEx, &Key), EFI_SUCCESS);
    EXPECT_EQ(Key.Key.UnicodeChar, u'z');  // 'x' ended the pause and was not passed on
    return EFI_SUCCESS;
  });
  EXPECT_TRUE(Result.status.has_value());
  // Unregistered while the input device still exists; it goes away with Console.
  InputEx->UnregisterKeyNotify(InputEx, Handle);
}

TEST(ConsoleLogger, WithoutConsoleOutputDrawingIsRefused) {
  // The second argument becomes the first field of the links, which tells the logger that there is
  // no console output.
  LoggedConsole Console("", TRUE);
  EXPECT_EQ(Console.Print(u"x"), EFI_UNSUPPORTED);
  EXPECT_EQ(Console.Logger->ClearScreen(Console.Logger), EFI_UNSUPPORTED);
  EXPECT_EQ(Console.Logger->SetCursorPosition(Console.Logger, 1, 1), EFI_UNSUPPORTED);
  // The text was refused before it reached the real screen, not just reported as failed.
  EXPECT_EQ(Console.ScreenRow(0), u"");
}

TEST(ConsoleLogger, AModeChangeRemakesTheHistoryForTheNewSize) {
  LoggedConsole Console;
  Console.Print(u"old\r\n");
  ASSERT_EQ(Console.Logger->SetMode(Console.Logger, 1), EFI_SUCCESS);
  EXPECT_EQ(Console.Info->ScreenColumns, 40u);
  EXPECT_EQ(Console.Info->RowsPerScreen, 10u);
  // The sum is made for 40x10: 42 characters of 2 bytes, 10 rows, 3 screens, which is 2520 bytes.
  EXPECT_EQ(Console.Info->BufferSize, 42u * 2 * 10 * 3);
  // The old text is not carried over into the new buffers.
  EXPECT_EQ(Console.HistoryRow(0), u"");
  // The 45 characters wrap at the new width, 40 on the first row and 5 on the second.
  Console.Print(std::u16string(45, u'y'));
  EXPECT_EQ(Console.ScreenRow(1), u"yyyyy");
  EXPECT_EQ(Console.HistoryRow(1), u"yyyyy");
  // The screen has modes 0 and 1 only; a refused change must leave the history at its present
  // size.
  EXPECT_EQ(Console.Logger->SetMode(Console.Logger, 7), EFI_UNSUPPORTED);
  EXPECT_EQ(Console.Info->ScreenColumns, 40u);
}

}  // namespace
