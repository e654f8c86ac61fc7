// Prompts answered by scripted keys: what is echoed and what answer comes back.
#include <string>

#include "ShellFixture.h"

namespace {

class PromptTest : public ShellFixture {
 protected:
  // The break event is closed before the base teardown runs; a test that never created one leaves
  // the pointer null and skips this.
  void TearDown() override {
    if (Shell.ExecutionBreak != nullptr) {
      gBS->CloseEvent(Shell.ExecutionBreak);
    }
    ShellFixture::TearDown();
  }
};

TEST_F(PromptTest, KeyedKindsEchoAndAnswer) {
  struct Case {
    SHELL_PROMPT_KIND Kind;
    std::string Keys;
    // Keys that are no answer are echoed and the prompt goes on waiting, as the X in "Xn", but
    // {esc} and {up} echo nothing. Enter echoes its own \r before the closing \r\n, and the
    // any-key prompt does not echo the key.
    std::u16string Echo;
    SHELL_PROMPT_ANSWER Answer;
  } const Cases[] = {
      {ShellPromptYesNo, "Xn", u"Xn\r\n", ShellAnswerNo},
      {ShellPromptYesNo, "cY", u"cY\r\n", ShellAnswerYes},
      {ShellPromptYesNoCancel, "C", u"C\r\n", ShellAnswerCancel},
      {ShellPromptYesNoAllCancel, "{esc}{up}a", u"a\r\n", ShellAnswerAll},
      {ShellPromptQuitContinue, "q", u"q\r\n", ShellAnswerQuit},
      {ShellPromptQuitContinue, "x", u"x\r\n", ShellAnswerContinue},
      {ShellPromptEnterToContinue, "ab\n", u"ab\r\r\n", ShellAnswerContinue},
      {ShellPromptAnyKeyToContinue, "z", u"\r\n", ShellAnswerContinue},
  };
  for (const Case &C : Cases) {
    TypeKeys(C.Keys);
    // The answer comes back in a pool block that the caller frees, so each round starts from null
    // and frees its own.
    VOID *Response = nullptr;
    ASSERT_EQ(ShellPromptForAnswer(C.Kind, u"? ", &Response), EFI_SUCCESS) << C.Keys;
    EXPECT_EQ(TakeOutput(), u"? " + C.Echo) << C.Keys;
    ASSERT_NE(Response, nullptr);
    EXPECT_EQ(*static_cast<SHELL_PROMPT_ANSWER *>(Response), C.Answer) << C.Keys;
    PoolFree(Response);
  }
}

TEST_F(PromptTest, FreeTextCollectsCharactersUntilEnter) {
  TypeKeys("ab\b\n");
  VOID *Response = nullptr;
  ASSERT_EQ(ShellPromptForAnswer(ShellPromptFreeText, nullptr, &Response), EFI_SUCCESS);
  ASSERT_NE(Response, nullptr);
  // Backspace is collected like other characters and erases nothing, while the Enter that ends the
  // text is left out.
  EXPECT_EQ(std::u16string(static_cast<CHAR16 *>(Response)), u"ab\b");
  PoolFree(Response);
  TakeOutput();
  TypeKeys("\n");
  Response = nullptr;
  EXPECT_EQ(ShellPromptForAnswer(ShellPromptFreeText, nullptr, &Response), EFI_SUCCESS);
  // Enter alone succeeds without allocating, so a caller must check for null before reading the
  // text.
  EXPECT_EQ(Response, nullptr);
}

TEST_F(PromptTest, CtrlCBeforeTheKeyAborts) {
  ASSERT_EQ(gBS->CreateEvent(0, 0, nullptr, nullptr, &Shell.ExecutionBreak), EFI_SUCCESS);
  // The break is signalled before the prompt starts, so it must win even though a valid "y" is
  // already waiting.
  ASSERT_EQ(gBS->SignalEvent(Shell.ExecutionBreak), EFI_SUCCESS);
  TypeKeys("y");
  VOID *Response = nullptr;
  EXPECT_EQ(ShellPromptForAnswer(ShellPromptYesNo, nullptr, &Response), EFI_ABORTED);
  // An aborted prompt still hands back an allocated answer, which has to be freed like any other.
  ASSERT_NE(Response, nullptr);
  EXPECT_EQ(*static_cast<SHELL_PROMPT_ANSWER *>(Response), ShellAnswerNone);
  EXPECT_EQ(TakeOutput(), u"\r\n");
  PoolFree(Response);
}

}  // namespace
