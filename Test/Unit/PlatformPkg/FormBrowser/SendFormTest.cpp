// SendForm and the browser extension on a machine with the HII services, a driver's configuration access and
// a display engine that plays a script instead of a user.
#include <FormBrowserService.h>
#include <HiiServices.h>
#include <Library/HiiPackageBuilder.h>
#include <Protocol/DevicePath.h>
#include <Protocol/FormDisplay.h>
#include <Protocol/HiiConfigRouting.h>
#include <Protocol/HiiDatabase.h>
#include <Protocol/HiiString.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Machine.h"

namespace {

using Emitter = std::function<void(HiiBuild::FormWriter &)>;
using Step = std::function<void(FORM_DISPLAY_FORM_DATA *, FORM_DISPLAY_USER_INPUT *)>;

constexpr EFI_GUID kSetGuid = {0x8d3c2b1a, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
constexpr EFI_GUID kStoreGuid = {0x8d3c2b1b, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

// The forms refer to these ids: 2 for titles, 3 for help and 4 for prompts. Id 5 is the name of a
// value in the name/value storage, so its text ends up in the configuration strings.
constexpr HiiBuild::StringEntry kEnglish[] = {
    {1, u"English"}, {2, u"Title"}, {3, u"Help"}, {4, u"Item"}, {5, u"Speed"}};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", 1, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

// The first pass measures and the second writes. The second writer is given only a pointer and no
// size, so an Emit whose output changed between the passes could overrun the vector.
std::vector<UINT8> Ifr(const Emitter &Emit) {
  HiiBuild::ByteWriter Count;
  HiiBuild::FormWriter Sizing(Count);
  Emit(Sizing);
  std::vector<UINT8> Bytes(Count.Size());
  HiiBuild::ByteWriter Out(Bytes.data());
  HiiBuild::FormWriter Writing(Out);
  Emit(Writing);
  return Bytes;
}

void Append32(std::vector<UINT8> &Bytes, UINT32 Value) {
  Bytes.insert(Bytes.end(), reinterpret_cast<UINT8 *>(&Value), reinterpret_cast<UINT8 *>(&Value) + 4);
}

// Each list gets a GUID of its own: the database holds one list of a GUID per driver.
std::vector<UINT8> ListOf(const std::vector<UINT8> &OpCodes) {
  // The counter becomes the first byte of the list's GUID and lives for the whole run, so lists of
  // different tests differ too. Being one byte, it repeats after 256 lists.
  static UINT8 Serial = 0;
  std::vector<UINT8> List(16, 0x5A);
  List[0] = ++Serial;
  // Holds the place of the list's length, which is written at offset 16 once the size is known.
  Append32(List, 0);
  Append32(List, UINT32(4 + OpCodes.size()) | (UINT32(EFI_HII_PACKAGE_FORMS) << 24));
  List.insert(List.end(), OpCodes.begin(), OpCodes.end());
  UINT32 StringsSize = 0;
  std::memcpy(&StringsSize, kStrings.Bytes, 4);
  // The built strings start with a 4-byte total that counts itself. It has no place in a package
  // list, so the copy begins after it and ends at that total.
  List.insert(List.end(), kStrings.Bytes + 4, kStrings.Bytes + StringsSize);
  Append32(List, 4 | (UINT32(EFI_HII_PACKAGE_END) << 24));
  const UINT32 Length = UINT32(List.size());
  std::memcpy(List.data() + 16, &Length, 4);
  return List;
}

// Main form: a check box (reset required), a string, a ref to form 2; form 2 refers back to form 1.
void TwoForms(HiiBuild::FormWriter &W) {
  // In the 20 bytes of storage the check box has byte 0 and the string bytes 2 to 17, 8 characters
  // of two bytes. Tests pick statements by position, so on form 1 the check box is 0, the string 1
  // and the reference 2.
  W.FormSet(kSetGuid, 2, 3);
  W.VarStore(kStoreGuid, 1, 20, "Store");
  W.Form(1, 2);
  W.CheckBox({4, 3, 0x10, 1, 0, EFI_IFR_FLAG_RESET_REQUIRED});
  W.String({4, 3, 0x11, 1, 2}, 0, 8);
  W.Ref({4, 3, 0x12}, 2);
  W.End();
  W.Form(2, 2);
  W.Ref({4, 3, 0x13}, 1);
  W.End();
  W.End();
}

// TwoForms with an action on each form whose callback asks to submit and leave the form.
void TwoFormsWithExits(HiiBuild::FormWriter &W) {
  // Without the string, the positions on form 1 are check box 0, reference 1 and action 2. The
  // check box asks for no callback and no reset; the actions have no storage, so they only trigger
  // their callback.
  W.FormSet(kSetGuid, 2, 3);
  W.VarStore(kStoreGuid, 1, 20, "Store");
  W.Form(1, 2);
  W.CheckBox({4, 3, 0x10, 1, 0});
  W.Ref({4, 3, 0x12}, 2);
  W.Action({4, 3, 0x20, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK});
  W.End();
  W.Form(2, 2);
  W.Action({4, 3, 0x21, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK});
  W.End();
  W.End();
}

// A string question at offset 2 and a password at offset 10, both asking for callbacks.
void CallbackForm(HiiBuild::FormWriter &W) {
  W.FormSet(kSetGuid, 2, 3);
  W.VarStore(kStoreGuid, 1, 20, "Store");
  W.Form(1, 2);
  // Four characters take 8 bytes, so the string fills bytes 2 to 9 and the password starts right
  // behind it at 10.
  W.String({4, 3, 0x22, 1, 2, EFI_IFR_FLAG_CALLBACK}, 0, 4);
  W.Password({4, 3, 0x21, 1, 10, EFI_IFR_FLAG_CALLBACK}, 0, 4);
  W.End();
  W.End();
}

EFI_STATUS EFIAPI SubmitAndExit(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, EFI_BROWSER_ACTION Action, EFI_QUESTION_ID,
                                UINT8, EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *Request) {
  // Only a completed change is answered with the request; any other action is declined and leaves
  // Request untouched.
  if (Action != EFI_BROWSER_ACTION_CHANGED) {
    return EFI_UNSUPPORTED;
  }
  *Request = EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT;
  return EFI_SUCCESS;
}

// One callback as the driver saw it: a string value's text read from the database while the call ran.
struct Heard {
  EFI_BROWSER_ACTION Action;
  EFI_QUESTION_ID Question;
  // Zero when the callback came without a string value.
  EFI_STRING_ID Id;
  std::u16string Text;
};

// Holds the state of the driver that the tests play. The access functions reach it through gDriver
// and ignore their protocol argument.
struct Driver {
  EFI_HII_CONFIG_ACCESS_PROTOCOL Access;
  // As large as the 20-byte storage that the forms declare, and the source and target of its
  // configuration strings.
  UINT8 Data[20];
  // An error here makes Extract refuse each request with that status.
  EFI_STATUS ExtractStatus;
  // Receives each configuration that is submitted, and also a note for each name/value request.
  // Requests for a block are not noted, so a test over a block storage counts submissions alone.
  std::vector<std::u16string> Routed;
  std::vector<Heard> Calls;  // changes only
  // When this is empty the callback answers EFI_UNSUPPORTED, as a driver without a callback for
  // the question would.
  std::function<EFI_STATUS(const Heard &)> Answer;
};
Driver *gDriver = nullptr;
EFI_BOOT_SERVICES *sMachineBs = nullptr;
EFI_HII_CONFIG_ROUTING_PROTOCOL *gRouting = nullptr;
EFI_HII_STRING_PROTOCOL *gStrings = nullptr;
// The package list whose strings TextOf reads. Tests that look at callback texts must set it
// before they send the form.
EFI_HII_HANDLE gShown = nullptr;

std::u16string TextOf(EFI_STRING_ID Id) {
  if (Id == 0) {
    return u"(none)";
  }
  // Room for 63 characters and the terminator; a longer text makes GetString fail and shows as
  // missing.
  CHAR16 Buffer[64] = {};
  UINTN Size = sizeof(Buffer);
  return EFI_ERROR(gStrings->GetString(gStrings, "en-US", gShown, Id, Buffer, &Size, nullptr)) ? u"(missing)" : Buffer;
}

EFI_STATUS EFIAPI DriverCallback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, EFI_BROWSER_ACTION Action,
                                 EFI_QUESTION_ID Question, UINT8 Type, EFI_IFR_TYPE_VALUE *Value,
                                 EFI_BROWSER_ACTION_REQUEST *) {
  // Other actions, such as opening a form, are declined before they are recorded, so the tests
  // compare changes only.
  if (Action != EFI_BROWSER_ACTION_CHANGING && Action != EFI_BROWSER_ACTION_CHANGED) {
    return EFI_UNSUPPORTED;
  }
  // The value is a union, so its string member means something only when the type says string;
  // otherwise 0 marks the call as having none.
  const EFI_STRING_ID Id = Type == EFI_IFR_TYPE_STRING ? Value->string : 0;
  // The text has to be read during the call, because the string may be emptied as soon as the
  // callback returns.
  gDriver->Calls.push_back({Action, Question, Id, TextOf(Id)});
  return gDriver->Answer ? gDriver->Answer(gDriver->Calls.back()) : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI Extract(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const EFI_STRING Request, EFI_STRING *Progress,
                          EFI_STRING *Results) {
  if (EFI_ERROR(gDriver->ExtractStatus)) {
    *Progress = Request;
    // Progress was set to the start of the request, which tells the caller that none of it was
    // handled.
    return gDriver->ExtractStatus;
  }
  const std::u16string Asked(Request);
  // A request for a block storage lists offsets and widths, while one for a name/value storage
  // lists names, so a missing OFFSET tells them apart.
  if (Asked.find(u"&OFFSET=") == std::u16string::npos) {
    // A name/value storage: its one name, with the value the driver keeps for it.
    const std::u16string Answer = Asked + u"=2a";
    // The text from the last ampersand on is the one name asked for, so a request ending in
    // "&Speed" is noted as "asked &Speed".
    gDriver->Routed.push_back(u"asked " + Asked.substr(Asked.rfind(u'&')));
    VOID *Buffer = nullptr;
    // The caller frees the results, so they must come from the pool. The size counts the
    // terminator and two bytes for each character.
    sMachineBs->AllocatePool(EfiBootServicesData, (Answer.size() + 1) * 2, &Buffer);
    std::memcpy(Buffer, Answer.c_str(), (Answer.size() + 1) * 2);
    *Results = static_cast<EFI_STRING>(Buffer);
    *Progress = Request + Asked.size();
    return EFI_SUCCESS;
  }
  // The routing protocol picks the requested offsets out of Data and builds the answer, setting
  // Results and Progress itself.
  return gRouting->BlockToConfig(gRouting, Request, gDriver->Data, sizeof(gDriver->Data), Results, Progress);
}
EFI_STATUS EFIAPI Route(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const EFI_STRING Configuration, EFI_STRING *Progress) {
  // Noted before the conversion, so a configuration that fails to convert still shows up in the
  // tests.
  gDriver->Routed.push_back(Configuration);
  UINTN Size = sizeof(gDriver->Data);
  // Writes the submitted values into Data, where the tests and the next Extract find them.
  return gRouting->ConfigToBlock(gRouting, Configuration, gDriver->Data, &Size, Progress);
}

std::vector<Step> gScript;
size_t gCalls = 0;
// Stands in for the user: each drawing of a form runs the next step of the script. When the script
// is used up it leaves the form, so an unexpected extra drawing ends the session instead of
// looping, and shows in gCalls.
EFI_STATUS EFIAPI PlayRunForm(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
  const size_t Call = gCalls++;
  if (Call < gScript.size()) {
    gScript[Call](Form, Input);
  } else {
    Input->Action = BROWSER_ACTION_FORM_EXIT;
  }
  return EFI_SUCCESS;
}
VOID EFIAPI PlayEndDisplay(VOID) {}
// Should the browser ask about unsaved changes, they are dropped, so nothing reaches the driver
// unless a script submits it.
UINTN EFIAPI PlayAskSaveChanges(VOID) {
  return BROWSER_ACTION_DISCARD;
}

// The list is circular and its head is no statement. In a list of three, index 2 gives the last
// entry, while index 3 arrives back at the head and gives null. Tests use that null to prove where
// a form ends.
FORM_DISPLAY_STATEMENT *Nth(EFI_LIST_ENTRY *List, size_t Index) {
  EFI_LIST_ENTRY *Link = List->ForwardLink;
  while (Index-- > 0 && Link != List) {
    Link = Link->ForwardLink;
  }
  // The link lies inside the statement, so its offset is subtracted to get back to the start.
  return Link == List ? nullptr
                      : reinterpret_cast<FORM_DISPLAY_STATEMENT *>(reinterpret_cast<UINT8 *>(Link) -
                                                                   OFFSET_OF(FORM_DISPLAY_STATEMENT, Link));
}

void Choose(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input, size_t Index) {
  // Leaves the action alone, so the step stands for picking a statement; a position past the end
  // chooses null.
  Input->ChosenStatement = Nth(&Form->StatementList, Index);
}

class SendFormTest : public testing::Test {
 protected:
  // One machine serves the whole suite, so state kept by the browser, such as hot keys and the
  // need for a reset, carries over from test to test. SetUp resets only the script and the driver.
  static void SetUpTestSuite() {
    sMachine = std::make_unique<hostfw::Machine>();
    EFI_BOOT_SERVICES *Bs = sMachine->BootServices();
    sMachineBs = Bs;
    EFI_HANDLE Hii = nullptr;
    ASSERT_EQ(HiiServicesInstall(sMachine->SystemTable(), &Hii), EFI_SUCCESS);
    ASSERT_EQ(Bs->HandleProtocol(Hii, &gEfiHiiDatabaseProtocolGuid, reinterpret_cast<VOID **>(&sDatabase)),
              EFI_SUCCESS);
    ASSERT_EQ(Bs->HandleProtocol(Hii, &gEfiHiiConfigRoutingProtocolGuid, reinterpret_cast<VOID **>(&gRouting)),
              EFI_SUCCESS);
    ASSERT_EQ(Bs->HandleProtocol(Hii, &gEfiHiiStringProtocolGuid, reinterpret_cast<VOID **>(&gStrings)), EFI_SUCCESS);
    EFI_HANDLE Browser = nullptr;
    ASSERT_EQ(FormBrowserInstall(sMachine->SystemTable(), &Browser), EFI_SUCCESS);
    ASSERT_EQ(Bs->HandleProtocol(Browser, &gEfiFormBrowser2ProtocolGuid, reinterpret_cast<VOID **>(&sBrowser)),
              EFI_SUCCESS);
    ASSERT_EQ(Bs->HandleProtocol(Browser, &gFormBrowserExtensionProtocolGuid, reinterpret_cast<VOID **>(&sExtension)),
              EFI_SUCCESS);
    // The display engine gets a handle of its own, and has to be installed before the first form
    // is sent.
    EFI_HANDLE Display = nullptr;
    ASSERT_EQ(Bs->InstallMultipleProtocolInterfaces(&Display, &gFormDisplayProtocolGuid, &sDisplay, nullptr),
              EFI_SUCCESS);
    // The order is that of the protocol's members: extract, route, callback.
    sDriver.Access = {Extract, Route, DriverCallback};
    gDriver = &sDriver;
    // The access protocol shares its handle with a device path, because configuration strings name
    // a driver by its path. Publish gives the same handle as the owner of each list.
    ASSERT_EQ(Bs->InstallMultipleProtocolInterfaces(&sDriverHandle, &gEfiDevicePathProtocolGuid, sPath,
                                                    &gEfiHiiConfigAccessProtocolGuid, &sDriver.Access, nullptr),
              EFI_SUCCESS);
  }
  static void TearDownTestSuite() { sMachine.reset(); }

  void SetUp() override {
    // One test also calls SetUp itself between its cases, so it must be fit to run repeatedly. It
    // leaves mPublished alone, or the earlier lists would never be removed.
    gScript.clear();
    gCalls = 0;
    std::memset(sDriver.Data, 0, sizeof(sDriver.Data));
    sDriver.ExtractStatus = EFI_SUCCESS;
    sDriver.Routed.clear();
    // One test puts another callback here. The installed interface is this very structure, so the
    // change takes effect at once and must be undone.
    sDriver.Access.Callback = DriverCallback;
    sDriver.Calls.clear();
    sDriver.Answer = nullptr;
  }
  void TearDown() override {
    // Nearly all lists carry the same form set GUID, so leftovers would offer later tests a form
    // set they did not publish.
    for (EFI_HII_HANDLE Handle : mPublished) {
      sDatabase->RemovePackageList(sDatabase, Handle);
    }
  }

  EFI_HII_HANDLE Publish(const std::vector<UINT8> &List) {
    EFI_HII_HANDLE Handle = nullptr;
    // EXPECT is used because gtest's ASSERT macros need a function returning void. Callers pass
    // temporary lists, so the database must not depend on the bytes after the call.
    EXPECT_EQ(sDatabase->NewPackageList(sDatabase, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()),
                                        sDriverHandle, &Handle),
              EFI_SUCCESS);
    mPublished.push_back(Handle);
    return Handle;
  }
  EFI_STATUS Send(EFI_HII_HANDLE Handle, const EFI_GUID &Guid = kSetGuid,
                  EFI_BROWSER_ACTION_REQUEST *Request = nullptr) {
    // SendForm takes a pointer to a GUID that is not const, so it gets a copy.
    EFI_GUID Wanted = Guid;
    // Offers the browser just one handle; form id 0 asks for the form set's first form.
    return sBrowser->SendForm(sBrowser, &Handle, 1, &Wanted, 0, nullptr, Request);
  }

  static inline std::unique_ptr<hostfw::Machine> sMachine;
  static inline EFI_HII_DATABASE_PROTOCOL *sDatabase = nullptr;
  static inline EFI_FORM_BROWSER2_PROTOCOL *sBrowser = nullptr;
  static inline FORM_BROWSER_EXTENSION_PROTOCOL *sExtension = nullptr;
  static inline FORM_DISPLAY_PROTOCOL sDisplay = {PlayRunForm, PlayEndDisplay, PlayAskSaveChanges};
  static inline Driver sDriver{};
  static inline EFI_HANDLE sDriverHandle = nullptr;
  static inline UINT8 sPath[24] = {0x01, 0x04, 0x14, 0x00, 0x11, 0x22, 0x33, 0x44, 0,    0,    0,    0,
                                   0,    0,    0,    0,    0,    0,    0,    0,    0x7f, 0xff, 0x04, 0x00};
  std::vector<EFI_HII_HANDLE> mPublished;
};

TEST_F(SendFormTest, HandsTheFormWithItsFormSetOpCodeAndRoomyTextsToTheEngine) {
  // Byte 2 is where the string question starts, so this letter must travel through Extract into
  // the statement's value.
  sDriver.Data[2] = 'x';
  gScript = {[](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
    EXPECT_EQ(Form->Signature, FORM_DISPLAY_FORM_DATA_SIGNATURE);
    EXPECT_EQ(Form->FormId, 1);
    EXPECT_EQ(Nth(&Form->FormSetStatementList, 0)->OpCode->OpCode, EFI_IFR_FORM_SET_OP);
    FORM_DISPLAY_STATEMENT *Text = Nth(&Form->StatementList, 1);
    ASSERT_NE(Text, nullptr);
    EXPECT_EQ(Text->Signature, FORM_DISPLAY_STATEMENT_SIGNATURE);
    // The stored text is one letter, yet the buffer must hold the question's full 8 characters of
    // two bytes, so that an engine can edit in place.
    EXPECT_GE(Text->StoredValue.BufferLen, 2 * 8);
    EXPECT_EQ(reinterpret_cast<CHAR16 *>(Text->StoredValue.Buffer)[0], u'x');
    EXPECT_EQ(Nth(&Form->StatementList, 3), nullptr);
    Input->Action = BROWSER_ACTION_FORM_EXIT;
  }};
  EXPECT_EQ(Send(Publish(ListOf(Ifr(TwoForms)))), EFI_SUCCESS);
  EXPECT_EQ(gCalls, 1u);
}

TEST_F(SendFormTest, RefusesBadPackagesAndMissingFormSetsWithoutDrawing) {
  std::vector<UINT8> Truncated = Ifr(TwoForms);
  // Each End takes two bytes, so this removes the form set's End and half of form 2's.
  Truncated.resize(Truncated.size() - 3);
  EXPECT_EQ(Send(Publish(ListOf(Truncated))), EFI_INVALID_PARAMETER);
  std::vector<UINT8> Unknown = Ifr(TwoForms);
  // The form set op-code takes 23 bytes, so this overwrites the op-code of the storage declaration
  // after it.
  Unknown[23] = 0x7E;
  EXPECT_EQ(Send(Publish(ListOf(Unknown))), EFI_INVALID_PARAMETER);
  const EFI_GUID Other = {0x1234, 0, 0, {}};
  EXPECT_EQ(Send(Publish(ListOf(Ifr(TwoForms))), Other), EFI_NOT_FOUND);
  // None of the three attempts may get as far as calling the engine.
  EXPECT_EQ(gCalls, 0u);
}

TEST_F(SendFormTest, AStorageItsDriverRefusesFailsTheFormSet) {
  sDriver.ExtractStatus = EFI_DEVICE_ERROR;
  EXPECT_EQ(Send(Publish(ListOf(Ifr(TwoForms)))), EFI_DEVICE_ERROR);
  EXPECT_EQ(gCalls, 0u);
}

TEST_F(SendFormTest, ReferencesThatLoopReturnToTheFormInsteadOfPilingUp) {
  // Form 1 -> 2 -> 1 -> 2 ... a hundred times, then one Esc leaves from form 1.
  for (int Round = 0; Round < 100; ++Round) {
    gScript.push_back([](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
      Choose(Form, Input, Form->FormId == 1 ? 2 : 0);
    });
  }
  gScript.push_back([](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
    EXPECT_EQ(Form->FormId, 1);
    Input->Action = BROWSER_ACTION_FORM_EXIT;
  });
  EXPECT_EQ(Send(Publish(ListOf(Ifr(TwoForms)))), EFI_SUCCESS);
  // A hundred references and one exit. Had the references piled up, that exit would only have
  // uncovered form 2, and the engine would have been called again.
  EXPECT_EQ(gCalls, 101u);
}

TEST_F(SendFormTest, SubmitRoutesTheBlockAndAResetRequiredChangeIsRemembered) {
  // The need for a reset stays set for the rest of the suite, so no test that runs earlier may
  // submit a change to a question that requires one.
  EXPECT_FALSE(sExtension->NeedsReset());
  gScript = {[](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
               Choose(Form, Input, 0);
               Input->NewValue.Type = EFI_IFR_TYPE_BOOLEAN;
               Input->NewValue.Value.b = TRUE;
             },
             [](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
               EXPECT_TRUE(Form->SettingChanged);
               // The browser's values, as element strings without a header.
               CHAR16 Results[256];
               UINTN Size = sizeof(Results);
               // TRUE asks for the values to be read out. It works here because the call is made
               // while the form is open.
               EXPECT_EQ(sBrowser->BrowserCallback(sBrowser, &Size, Results, TRUE, nullptr, nullptr), EFI_SUCCESS);
               EXPECT_EQ(std::u16string(Results).substr(0, 7), u"OFFSET=");
               Input->Action = BROWSER_ACTION_SUBMIT | BROWSER_ACTION_EXIT;
             }};
  EXPECT_EQ(Send(Publish(ListOf(Ifr(TwoForms)))), EFI_SUCCESS);
  EXPECT_EQ(sDriver.Data[0], 1);
  // Reading the block is not noted, so the one entry is the submission.
  ASSERT_EQ(sDriver.Routed.size(), 1u);
  EXPECT_NE(sDriver.Routed[0].find(u"&OFFSET="), std::u16string::npos);
  EXPECT_TRUE(sExtension->NeedsReset());
  UINTN Size = 0;
  // The session is over, so there are no values left to hand out.
  EXPECT_EQ(sBrowser->BrowserCallback(sBrowser, &Size, nullptr, TRUE, nullptr, nullptr), EFI_NOT_FOUND);
}

TEST_F(SendFormTest, HotKeysAreCopiedAndListedOnEveryForm) {
  EFI_INPUT_KEY Key = {0x14, 0};
  std::u16string Help = u"F10=Save";
  ASSERT_EQ(sExtension->AddHotKey(&Key, BROWSER_ACTION_SUBMIT, 0, Help.data()), EFI_SUCCESS);
  // The caller's text and key are overwritten after registration, so the script below sees the old
  // ones only if the extension made copies.
  Help.assign(Help.size(), u'#');
  Key.ScanCode = 0;
  gScript = {[](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
    ASSERT_NE(Form->HotKeyList.ForwardLink, &Form->HotKeyList);
    // The list links the records by a member inside them, so its offset is subtracted to reach the
    // record.
    const BROWSER_HOT_KEY_RECORD *Record = reinterpret_cast<BROWSER_HOT_KEY_RECORD *>(
        reinterpret_cast<UINT8 *>(Form->HotKeyList.ForwardLink) - OFFSET_OF(BROWSER_HOT_KEY_RECORD, Link));
    EXPECT_EQ(Record->Signature, BROWSER_HOT_KEY_RECORD_SIGNATURE);
    EXPECT_EQ(Record->KeyData->ScanCode, 0x14);
    EXPECT_EQ(std::u16string(Record->HelpString), u"F10=Save");
    Input->Action = BROWSER_ACTION_FORM_EXIT;
  }};
  EXPECT_EQ(Send(Publish(ListOf(Ifr(TwoForms)))), EFI_SUCCESS);
  // The key has to match the registered one again for it to be found. Removing it also keeps it
  // out of later tests, since the browser outlives this one.
  Key.ScanCode = 0x14;
  EXPECT_EQ(sExtension->AddHotKey(&Key, BROWSER_ACTION_UNREGISTER, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(sExtension->AddHotKey(&Key, BROWSER_ACTION_UNREGISTER, 0, nullptr), EFI_NOT_FOUND);
}

}  // namespace

namespace {

constexpr EFI_GUID kOtherSetGuid = {0x8d3c2b1c, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

void RefersAcross(HiiBuild::FormWriter &W) {
  W.FormSet(kSetGuid, 2, 3);
  W.Form(1, 2);
  // The reference names form 7 and the other set's GUID; question 0 singles out no question there.
  W.RefFormSet({4, 3, 0x30}, 7, 0, kOtherSetGuid);
  W.End();
  W.End();
}
void OtherSet(HiiBuild::FormWriter &W) {
  W.FormSet(kOtherSetGuid, 2, 3);
  W.Form(7, 2);
  W.Text(4);
  W.End();
  W.End();
}

// A reference to a form set of another package list shows it in a session of its own, then comes back.
TEST_F(SendFormTest, AReferenceReachesAFormSetOfAnotherPackageList) {
  // Published but never passed to Send, so only the reference can lead to it.
  Publish(ListOf(Ifr(OtherSet)));
  gScript = {[](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) { Choose(Form, Input, 0); },
             [](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
               EXPECT_EQ(std::memcmp(&Form->FormSetGuid, &kOtherSetGuid, sizeof(EFI_GUID)), 0);
               EXPECT_EQ(Form->FormId, 7);
               // The first session is still open beneath the one for the other form set, which
               // makes two.
               EXPECT_EQ(sExtension->GetNesting(), 2u);
               Input->Action = BROWSER_ACTION_FORM_EXIT;
             },
             [](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
               EXPECT_EQ(std::memcmp(&Form->FormSetGuid, &kSetGuid, sizeof(EFI_GUID)), 0);
               // Coming back from the other form set must not be reported as an error.
               EXPECT_EQ(Form->ReportStatus, 0u);
               Input->Action = BROWSER_ACTION_FORM_EXIT;
             }};
  EXPECT_EQ(Send(Publish(ListOf(Ifr(RefersAcross)))), EFI_SUCCESS);
  EXPECT_EQ(gCalls, 3u);
}

// A form over a name/value storage: the question names its value by the string "Speed".
void NamedForm(HiiBuild::FormWriter &W) {
  W.FormSet(kSetGuid, 2, 3);
  W.VarStoreNameValue(3, kStoreGuid);
  W.Form(1, 2);
  // For a name/value storage the last number is not an offset but the string id of the name, here
  // 5.
  W.Numeric({4, 3, 0x20, 3, 5}, EFI_IFR_NUMERIC_SIZE_1, 0, 0xFF);
  W.End();
  W.End();
}

TEST_F(SendFormTest, NameValueStoragesAreReadAndWrittenByName) {
  gScript = {[](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
               // Extract answers the request with "=2a", and the browser must have read that as
               // hexadecimal.
               EXPECT_EQ(Nth(&Form->StatementList, 0)->StoredValue.Value.u8, 0x2a);
               Choose(Form, Input, 0);
               Input->NewValue.Type = EFI_IFR_TYPE_NUM_SIZE_8;
               Input->NewValue.Value.u8 = 0x30;
             },
             [](FORM_DISPLAY_FORM_DATA *, FORM_DISPLAY_USER_INPUT *Input) {
               Input->Action = BROWSER_ACTION_SUBMIT | BROWSER_ACTION_EXIT;
             }};
  EXPECT_EQ(Send(Publish(ListOf(Ifr(NamedForm)))), EFI_SUCCESS);
  // The first entry is the note of the request, the second the submitted configuration.
  ASSERT_EQ(sDriver.Routed.size(), 2u);
  EXPECT_EQ(sDriver.Routed[0], u"asked &Speed");
  EXPECT_NE(sDriver.Routed[1].find(u"&Speed=30"), std::u16string::npos)
      << std::string(sDriver.Routed[1].begin(), sDriver.Routed[1].end());
}

// Form 1 of TwoForms with one more check box, as a driver rebuilds its form from a callback.
void TwoFormsGrown(HiiBuild::FormWriter &W) {
  W.FormSet(kSetGuid, 2, 3);
  W.VarStore(kStoreGuid, 1, 20, "Store");
  W.Form(1, 2);
  W.CheckBox({4, 3, 0x10, 1, 0, EFI_IFR_FLAG_RESET_REQUIRED});
  W.String({4, 3, 0x11, 1, 2}, 0, 8);
  W.Ref({4, 3, 0x12}, 2);
  // Takes byte 1, which was free between the check box and the string. Placed after the reference,
  // it becomes statement 3 of form 1, where TwoForms has none.
  W.CheckBox({4, 3, 0x14, 1, 1});
  W.End();
  W.Form(2, 2);
  W.Ref({4, 3, 0x13}, 1);
  W.End();
  W.End();
}

TEST_F(SendFormTest, AFormSetItsDriverRebuildsIsShownAgainWithItsValues) {
  // Static, so that the script step can use it without a capture.
  static EFI_HII_HANDLE Handle = nullptr;
  Handle = Publish(ListOf(Ifr(TwoForms)));
  gScript = {[](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
               Choose(Form, Input, 0);
               Input->NewValue.Type = EFI_IFR_TYPE_BOOLEAN;
               Input->NewValue.Value.b = TRUE;
               // The list's packages are replaced, as a driver's form update at a label does.
               const std::vector<UINT8> Grown = ListOf(Ifr(TwoFormsGrown));
               EXPECT_EQ(sDatabase->UpdatePackageList(
                             sDatabase, Handle, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(Grown.data())),
                         EFI_SUCCESS);
             },
             [](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
               ASSERT_NE(Nth(&Form->StatementList, 3), nullptr);
               EXPECT_EQ(Nth(&Form->StatementList, 3)->OpCode->OpCode, EFI_IFR_CHECKBOX_OP);
               EXPECT_TRUE(Nth(&Form->StatementList, 0)->StoredValue.Value.b);  // the change before it stays
               EXPECT_TRUE(Form->SettingChanged);
               Input->Action = BROWSER_ACTION_DISCARD | BROWSER_ACTION_EXIT;
             }};
  EXPECT_EQ(Send(Handle), EFI_SUCCESS);
  EXPECT_EQ(gCalls, 2u);
  // The kept change lived only in the browser; after the discard the driver's byte is still 0.
  EXPECT_EQ(sDriver.Data[0], 0);
}

TEST_F(SendFormTest, SubmitAndExitLeavesTheFormForTheOneBeforeItAndOnlyTheFirstFormLeavesTheSession) {
  // Set before the session starts; the next SetUp puts the usual callback back.
  sDriver.Access.Callback = SubmitAndExit;
  gScript = {[](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
               Choose(Form, Input, 0);
               Input->NewValue.Type = EFI_IFR_TYPE_BOOLEAN;
               Input->NewValue.Value.b = TRUE;
             },
             [](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) { Choose(Form, Input, 1); },
             [](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
               EXPECT_EQ(Form->FormId, 2);
               // The action's callback asks to submit and exit. On form 2 that must submit the
               // check box changed on form 1 and return there, not end the session.
               Choose(Form, Input, 0);
             },
             [](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
               EXPECT_EQ(Form->FormId, 1);
               EXPECT_EQ(sDriver.Data[0], 1);  // submitted on the way back
               // The same request on the first form ends the session, so the script needs no fifth
               // step.
               Choose(Form, Input, 2);
             }};
  EXPECT_EQ(Send(Publish(ListOf(Ifr(TwoFormsWithExits)))), EFI_SUCCESS);
  EXPECT_EQ(gCalls, 4u);
  // The second submission finds nothing changed since the first, so the driver gets only one
  // configuration.
  EXPECT_EQ(sDriver.Routed.size(), 1u);
}

// The engine's typed text as it hands a string or password over.
void Typed(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input, size_t Index, const char16_t *Text) {
  Choose(Form, Input, Index);
  // Four characters and the terminator, the most that the questions of CallbackForm accept, so
  // Text must not be longer.
  static CHAR16 Buffer[5];
  std::memset(Buffer, 0, sizeof(Buffer));
  std::memcpy(Buffer, Text, std::char_traits<char16_t>::length(Text) * 2);
  Input->NewValue.Type = EFI_IFR_TYPE_STRING;
  // The length counts the four characters without the terminator: 8 bytes, while the buffer holds
  // 10.
  Input->NewValue.BufferLen = 8;
  VOID *Copy = nullptr;
  // The value is handed over in a pool buffer, which this function does not free.
  sMachineBs->AllocatePool(EfiBootServicesData, sizeof(Buffer), &Copy);
  std::memcpy(Copy, Buffer, sizeof(Buffer));
  Input->NewValue.Buffer = static_cast<UINT8 *>(Copy);
}

TEST_F(SendFormTest, AValueItsDriverRefusesIsTakenBack) {
  struct Case {
    EFI_BROWSER_ACTION Refusing;  // the action whose callback fails
    EFI_STATUS Status;
    char16_t Shown;  // the text's first character on the next drawing
  };
  const Case Cases[] = {
      {EFI_BROWSER_ACTION_CHANGING, EFI_ACCESS_DENIED, u'x'},
      {EFI_BROWSER_ACTION_CHANGED, EFI_INVALID_PARAMETER, u'x'},
      {EFI_BROWSER_ACTION_CHANGED, EFI_UNSUPPORTED, u'y'},  // no callback for it: the value stays
  };
  for (const Case &C : Cases) {
    // gtest runs SetUp once for the whole test, so each case calls it to start with a fresh
    // script, call count and driver.
    SetUp();
    sDriver.Data[2] = 'x';
    // A static copy lets the script's steps and the answer read the case without captures.
    static Case Now;
    Now = C;
    // Only the action under test is refused; the other succeeds, so the outcome depends on that
    // refusal alone.
    sDriver.Answer = [](const Heard &Call) { return Call.Action == Now.Refusing ? Now.Status : EFI_SUCCESS; };
    gScript = {[](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) { Typed(Form, Input, 0, u"y"); },
               [](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
                 EXPECT_EQ(reinterpret_cast<CHAR16 *>(Nth(&Form->StatementList, 0)->StoredValue.Buffer)[0], Now.Shown);
                 // A value taken back leaves nothing to save, so the form counts as changed only
                 // when the new text stayed.
                 EXPECT_EQ(Form->SettingChanged, Now.Shown == u'y');
                 Input->Action = BROWSER_ACTION_DISCARD | BROWSER_ACTION_EXIT;
               }};
    // Lists of earlier cases stay published until the test ends, but Send is given this handle, so
    // they do not interfere.
    gShown = Publish(ListOf(Ifr(CallbackForm)));
    EXPECT_EQ(Send(gShown), EFI_SUCCESS);
    EXPECT_EQ(gCalls, 2u);
  }
}

TEST_F(SendFormTest, APasswordWithACallbackIsCheckedAndSetByItsDriverThroughStringsThatAreEmptiedAfter) {
  sDriver.Answer = [](const Heard &Call) {
    // A password is set, "old1"; any other text is wrong until it was given.
    static bool Verified = false;
    // Both a call without a string and an empty text start over. The empty text also asks whether
    // a password exists, and EFI_ALREADY_STARTED says that one does.
    if (Call.Id == 0 || Call.Text == u"") {
      Verified = false;
      return Call.Id == 0 ? EFI_SUCCESS : EFI_ALREADY_STARTED;
    }
    // Until the old password was given, each text is checked against it: "bad1" is refused and
    // "old1" accepted. After that any text passes as the new password, so "new1" succeeds both
    // while changing and once changed.
    if (!Verified) {
      Verified = Call.Text == u"old1";
      return Verified ? EFI_SUCCESS : EFI_NOT_READY;
    }
    return EFI_SUCCESS;
  };
  gScript = {[](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
               FORM_DISPLAY_STATEMENT *Password = Nth(&Form->StatementList, 1);
               ASSERT_NE(Password->CheckPassword, nullptr);
               CHAR16 Empty[] = u"", Wrong[] = u"bad1", Old[] = u"old1";
               EXPECT_EQ(Password->CheckPassword(Form, Password, Empty), EFI_ALREADY_STARTED);
               EXPECT_EQ(Password->CheckPassword(Form, Password, Wrong), EFI_NOT_READY);
               EXPECT_EQ(Password->CheckPassword(Form, Password, Old), EFI_SUCCESS);
               Typed(Form, Input, 1, u"new1");
             },
             [](FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
               FORM_DISPLAY_STATEMENT *Password = Nth(&Form->StatementList, 1);
               // Null text ends the exchange: the driver is called without a string, forgets the
               // verification and answers success.
               EXPECT_EQ(Password->CheckPassword(Form, Password, nullptr), EFI_SUCCESS);
               Input->Action = BROWSER_ACTION_SUBMIT | BROWSER_ACTION_EXIT;
             }};
  gShown = Publish(ListOf(Ifr(CallbackForm)));
  EXPECT_EQ(Send(gShown), EFI_SUCCESS);
  // Three checks from the first step, two calls for the typed password, and the closing call
  // without a string.
  const std::vector<std::pair<EFI_BROWSER_ACTION, std::u16string>> Expected = {
      {EFI_BROWSER_ACTION_CHANGING, u""},     {EFI_BROWSER_ACTION_CHANGING, u"bad1"},
      {EFI_BROWSER_ACTION_CHANGING, u"old1"}, {EFI_BROWSER_ACTION_CHANGING, u"new1"},
      {EFI_BROWSER_ACTION_CHANGED, u"new1"},  {EFI_BROWSER_ACTION_CHANGING, u"(none)"}};
  ASSERT_EQ(sDriver.Calls.size(), Expected.size());
  for (size_t Index = 0; Index < Expected.size(); ++Index) {
    EXPECT_EQ(sDriver.Calls[Index].Action, Expected[Index].first) << Index;
    EXPECT_EQ(sDriver.Calls[Index].Question, 0x21) << Index;
    EXPECT_EQ(sDriver.Calls[Index].Text, Expected[Index].second) << Index;
    // The list is still published here, so the ids can be read again. Each must now give an empty
    // text and not a missing one, so no password stays behind in the database.
    EXPECT_EQ(TextOf(sDriver.Calls[Index].Id), sDriver.Calls[Index].Id == 0 ? u"(none)" : u"") << Index;
  }
  // Compares the four characters, 8 bytes, at the password's offset of 10.
  EXPECT_EQ(std::memcmp(sDriver.Data + 10, u"new1", 8), 0);  // and the browser stored it as before
}

}  // namespace
