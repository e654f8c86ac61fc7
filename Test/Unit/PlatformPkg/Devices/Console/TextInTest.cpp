// The console input device on a machine of the host core: keys from a script arrive in virtual
// time during the boot services, and key notifications run at TPL_NOTIFY.
#include <gtest/gtest.h>

#include <vector>

#include "Core/Machine.h"
#include "Devices/Console/KeySource.h"
#include "Devices/Console/Keys.h"
#include "Devices/Console/Pointer.h"
#include "Devices/Console/TextIn.h"

namespace hostfw::console {
namespace {

// One call of the key callback: a copy of the key and the task priority level the callback ran at.
struct Notified {
  EFI_KEY_DATA key;
  EFI_TPL tpl;
};
// Global because the callback gets only the key data, with no context pointer to reach the
// fixture. It outlives each test, so start() empties it.
std::vector<Notified> gNotified;

EFI_STATUS EFIAPI RecordKey(EFI_KEY_DATA *KeyData) {
  EFI_BOOT_SERVICES *bs = Machine::Current().BootServices();
  // RaiseTPL returns the level it replaces, which is how the current one is read. TPL_HIGH_LEVEL
  // is used because raising to a level below the current one is not allowed, and this one is valid
  // from anywhere.
  EFI_TPL tpl = bs->RaiseTPL(TPL_HIGH_LEVEL);
  bs->RestoreTPL(tpl);
  gNotified.push_back(Notified{*KeyData, tpl});
  return EFI_SUCCESS;
}

class TextInTest : public testing::Test {
 protected:
  // Builds the devices for a script. The pointer is created before the text input, because the
  // input's onPointer callback dereferences it as soon as a scripted move is polled.
  void start(const char *script) {
    KeyScript parsed = ParseKeyScript(script);
    ASSERT_EQ(parsed.error, "");
    source = std::make_unique<ScriptKeySource>(parsed.steps);
    TextInOptions options;
    // The clock counts in units of 100 ns, so 10000 of them make the millisecond that the idle
    // time is given in.
    options.now = [this] { return machine.GetClock().Now() / 10000; };
    options.idleMilliseconds = 500;
    options.onIdleEnd = [this] {
      machine.EndRun(RunEnded{RunEndKind::InputEnded, EfiResetShutdown, EFI_SUCCESS, "the key script is spent"});
    };
    options.onPointer = [this](const PointerMove &move) { pointer->moved(move); };
    pointer = std::make_unique<Pointer>(*bs);
    ASSERT_EQ(pointer->start(), EFI_SUCCESS);
    textIn = std::make_unique<TextIn>(*bs, *source, options);
    ASSERT_EQ(textIn->start(), EFI_SUCCESS);
    gNotified.clear();
  }
  // The text input goes first, since its callback uses the pointer, and both go while the machine
  // and its boot services still exist.
  void TearDown() override {
    textIn.reset();
    pointer.reset();
  }
  // Reads a key that must already be there. A failed read is reported but does not stop the test,
  // and the caller then gets zeroed key data.
  EFI_KEY_DATA readEx() {
    EFI_KEY_DATA key{};
    EXPECT_EQ(textIn->extended()->ReadKeyStrokeEx(textIn->extended(), &key), EFI_SUCCESS);
    return key;
  }

  Machine machine;
  EFI_BOOT_SERVICES *bs = machine.BootServices();
  std::unique_ptr<ScriptKeySource> source;
  std::unique_ptr<Pointer> pointer;
  std::unique_ptr<TextIn> textIn;
};

// The modifier bits count only together with the valid bit, so both are part of an expected key.
constexpr UINT32 kLeftCtrl = EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED;

TEST_F(TextInTest, KeysComeInOrderThenNotReady) {
  start("a{up}{ctrl-s}");
  EXPECT_EQ(readEx(), MakeKey(0, u'a'));
  EXPECT_EQ(readEx(), MakeKey(SCAN_UP, 0));
  EFI_INPUT_KEY key{};
  ASSERT_EQ(textIn->simple()->ReadKeyStroke(textIn->simple(), &key), EFI_SUCCESS);
  EXPECT_EQ(key.UnicodeChar, 0x13);  // without shift state, Ctrl-S is the control character
  EXPECT_EQ(textIn->simple()->ReadKeyStroke(textIn->simple(), &key), EFI_NOT_READY);
}

TEST_F(TextInTest, NotificationRunsAtNotifyLevelWhenTheKeyArrives) {
  // a and b are due at once and Ctrl-C only after 100 ms, which leaves time to register the
  // callbacks before the key arrives.
  start("ab{pause 100}{ctrl-c}x");
  EFI_KEY_DATA ctrlC = MakeKey(0, u'c', kLeftCtrl);
  EFI_KEY_DATA rightCtrlC = MakeKey(0, u'c', EFI_SHIFT_STATE_VALID | EFI_RIGHT_CONTROL_PRESSED);
  VOID *handle = nullptr;
  VOID *other = nullptr;
  auto *ex = textIn->extended();
  ASSERT_EQ(ex->RegisterKeyNotify(ex, &ctrlC, RecordKey, &handle), EFI_SUCCESS);
  // The same letter with the other Ctrl key is a different key. If it matched as well, the
  // scripted Ctrl-C would be recorded twice.
  ASSERT_EQ(ex->RegisterKeyNotify(ex, &rightCtrlC, RecordKey, &other), EFI_SUCCESS);
  VOID *again = nullptr;
  ASSERT_EQ(ex->RegisterKeyNotify(ex, &ctrlC, RecordKey, &again), EFI_SUCCESS);
  EXPECT_EQ(again, handle);  // the same registration

  // Stall takes microseconds: 50 ms falls short of the 100 ms pause, and the next 60 ms bring the
  // total to 110 ms, past it.
  bs->Stall(50 * 1000);
  EXPECT_TRUE(gNotified.empty());
  bs->Stall(60 * 1000);
  ASSERT_EQ(gNotified.size(), 1u);
  EXPECT_EQ(gNotified[0].key, ctrlC);
  EXPECT_EQ(gNotified[0].tpl, TPL_NOTIFY);
  EXPECT_EQ(readEx(), MakeKey(0, u'a'));  // a notification does not take the key away
  EXPECT_EQ(readEx(), MakeKey(0, u'b'));
  EXPECT_EQ(readEx(), ctrlC);

  EXPECT_EQ(ex->UnregisterKeyNotify(ex, handle), EFI_SUCCESS);
  // Registering the same key and callback twice gave one registration, so a single removal ends it
  // and the handle is no longer valid.
  EXPECT_EQ(ex->UnregisterKeyNotify(ex, handle), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ex->UnregisterKeyNotify(ex, other), EFI_SUCCESS);
}

TEST_F(TextInTest, WaitForKeyWaitsInVirtualTime) {
  start("{pause 2000}q");
  // Starts at a value the wait cannot return for a single event, so the 0 checked below must have
  // been written by WaitForEvent.
  UINTN index = 99;
  EFI_EVENT wait = textIn->extended()->WaitForKeyEx;
  EXPECT_EQ(bs->CheckEvent(wait), EFI_NOT_READY);
  ASSERT_EQ(bs->WaitForEvent(1, &wait, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(readEx(), MakeKey(0, u'q'));
}

TEST_F(TextInTest, RunEndsWhenTheScriptIsSpentAndTheConsoleIdle) {
  start("z");
  // The script is spent once z is read, so 500 ms of idle waiting calls onIdleEnd. EndRun then
  // leaves the body from inside WaitForEvent, and Run returns with ended set.
  RunResult result = machine.Run([&] {
    EXPECT_EQ(readEx(), MakeKey(0, u'z'));
    UINTN index = 0;
    EFI_EVENT wait = textIn->simple()->WaitForKey;
    bs->WaitForEvent(1, &wait, &index);  // no key will ever come
    ADD_FAILURE() << "the wait returned";
    return EFI_SUCCESS;
  });
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(result.ended->kind, RunEndKind::InputEnded);
}

TEST_F(TextInTest, BusyImageIsNotEndedForNotAskingForKeys) {
  start("");
  RunResult result = machine.Run([&] {
    bs->Stall(5 * 1000 * 1000);  // five seconds of work, longer than the idle time, without a key read
    EFI_KEY_DATA key{};
    EXPECT_EQ(textIn->extended()->ReadKeyStrokeEx(textIn->extended(), &key), EFI_NOT_READY);
    // 100 turns of 10 ms make 1000 ms, twice the idle time of 500 ms, so the run must end inside
    // the loop.
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(textIn->extended()->ReadKeyStrokeEx(textIn->extended(), &key), EFI_NOT_READY);
      bs->Stall(10 * 1000);  // a polling loop: now it asks, and the idle time runs out
    }
    ADD_FAILURE() << "the run went on";
    return EFI_SUCCESS;
  });
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(result.ended->kind, RunEndKind::InputEnded);
  // 5000 ms of work plus 500 ms of idling: had the idle time counted during the stall, the run
  // would have ended near 500 ms.
  EXPECT_GE(machine.GetClock().Now() / 10000, 5000u + 500u);
}

TEST_F(TextInTest, RefusalsAndState) {
  start("");
  auto *ex = textIn->extended();
  EXPECT_EQ(ex->ReadKeyStrokeEx(ex, nullptr), EFI_INVALID_PARAMETER);
  EFI_KEY_TOGGLE_STATE state = EFI_NUM_LOCK_ACTIVE;
  EXPECT_EQ(ex->SetState(ex, &state), EFI_UNSUPPORTED);  // without the valid bit
  state = EFI_TOGGLE_STATE_VALID | EFI_CAPS_LOCK_ACTIVE;
  EXPECT_EQ(ex->SetState(ex, &state), EFI_SUCCESS);
  EFI_KEY_DATA key = MakeKey(0, u'x');
  VOID *handle = nullptr;
  EXPECT_EQ(ex->RegisterKeyNotify(ex, &key, nullptr, &handle), EFI_INVALID_PARAMETER);
  // The address of a key is not a handle that RegisterKeyNotify gave out, so it is refused.
  EXPECT_EQ(ex->UnregisterKeyNotify(ex, &key), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ex->Reset(ex, FALSE), EFI_SUCCESS);
}

TEST_F(TextInTest, PointerMovesAddUpUntilRead) {
  start("{mouse 3 -2}{mouse 1 1 left}");
  EFI_SIMPLE_POINTER_PROTOCOL *mouse = pointer->protocol();
  EFI_SIMPLE_POINTER_STATE state{};
  EXPECT_EQ(mouse->GetState(mouse, &state), EFI_NOT_READY);  // nothing polled yet
  bs->Stall(20 * 1000);
  ASSERT_EQ(mouse->GetState(mouse, &state), EFI_SUCCESS);
  // The moves are summed per axis: 3 + 1 = 4 and -2 + 1 = -1. The button state is that of the last
  // move.
  EXPECT_EQ(state.RelativeMovementX, 4);
  EXPECT_EQ(state.RelativeMovementY, -1);
  EXPECT_TRUE(state.LeftButton);
  // Reading the state uses up the movement, so a second read without a new move finds nothing.
  EXPECT_EQ(mouse->GetState(mouse, &state), EFI_NOT_READY);
}

}  // namespace
}  // namespace hostfw::console
