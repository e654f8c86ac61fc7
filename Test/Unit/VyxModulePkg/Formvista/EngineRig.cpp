/*
 * Runs the Formvista image inside a host machine and plays the console it talks to: output lands
 * in a grid of cells and key reads take from a queue. The protocol members are plain functions
 * that find the rig through one static pointer, so only the latest rig is served. The constructor
 * builds the console, the HII services and the optional language and extension before it starts
 * the image, then looks up the protocols the engine installs. A test queues its keys first, calls
 * those protocols, and reads the rows and attributes afterwards.
 */
#include "EngineRig.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace FormvistaTest {
namespace {

EngineRig &Rig() {
  return *EngineRig::gCurrent;
}

EFI_STATUS EFIAPI OutReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, BOOLEAN) {
  return EFI_SUCCESS;
}
// Each character takes one cell and moves the cursor: after column 79 of row 3 comes column 0 of
// row 4. On the last row the cursor goes back to column 0 of the same row, as nothing scrolls
// here.
EFI_STATUS EFIAPI OutString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, CHAR16 *Text) {
  EngineRig &R = Rig();
  for (; *Text != 0; ++Text) {
    UINTN Column = UINTN(R.Mode.CursorColumn);
    UINTN Row = UINTN(R.Mode.CursorRow);
    if (Row == kRows - 1 && Column == kColumns - 1) {
      ADD_FAILURE() << "the last cell was written: a real console scrolls";
    }
    R.Glyphs[Row][Column] = *Text;
    R.Attributes[Row][Column] = UINT8(R.Mode.Attribute);
    R.mWritten = true;
    if (++Column == kColumns) {
      Column = 0;
      Row = Row + 1 < kRows ? Row + 1 : Row;
    }
    R.Mode.CursorColumn = INT32(Column);
    R.Mode.CursorRow = INT32(Row);
  }
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutTest(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, CHAR16 *) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutQueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Mode, UINTN *Columns, UINTN *Rows) {
  if (Mode != 0) {
    return EFI_UNSUPPORTED;
  }
  *Columns = kColumns;
  *Rows = kRows;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutSetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Mode) {
  return Mode == 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI OutAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Attribute) {
  Rig().Mode.Attribute = INT32(Attribute);
  return EFI_SUCCESS;
}
// Clears with the current attribute, so a caller that wants another background sets the attribute
// first. It counts as a write, like text does.
EFI_STATUS EFIAPI OutClear(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *) {
  EngineRig &R = Rig();
  for (UINTN Row = 0; Row < kRows; ++Row) {
    for (UINTN Column = 0; Column < kColumns; ++Column) {
      R.Glyphs[Row][Column] = u' ';
      R.Attributes[Row][Column] = UINT8(R.Mode.Attribute);
    }
  }
  R.Mode.CursorColumn = R.Mode.CursorRow = 0;
  R.mWritten = true;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Column, UINTN Row) {
  // A refused position leaves the cursor where it was. This bound also keeps the indices used by
  // OutString inside the cell arrays.
  if (Column >= kColumns || Row >= kRows) {
    return EFI_UNSUPPORTED;
  }
  Rig().Mode.CursorColumn = INT32(Column);
  Rig().Mode.CursorRow = INT32(Row);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutEnable(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, BOOLEAN Visible) {
  Rig().Mode.CursorVisible = Visible;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, BOOLEAN) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI InRead(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, EFI_INPUT_KEY *Key) {
  EngineRig &R = Rig();
  if (R.Keys.empty()) {
    return EFI_NOT_READY;
  }
  *Key = R.Keys.front();
  R.Keys.pop_front();
  return EFI_SUCCESS;
}
// A test that runs out of keys would wait for ever: it stops the test program instead.
VOID EFIAPI KeyWaited(EFI_EVENT Event, VOID *) {
  if (Rig().Keys.empty()) {
    std::fprintf(stderr, "the engine waits for a key the test did not type\n");
    std::abort();
  }
  // A wait event's notify function runs while somebody waits on or checks the event. Signalling it
  // from here is what ends the wait.
  Rig().Bs()->SignalEvent(Event);
}

// The help text is copied, so the record does not depend on the caller's string. A null help is
// recorded as empty text.
EFI_STATUS EFIAPI RecordHotKey(EFI_INPUT_KEY *Key, UINT32 Action, UINT16 DefaultId, EFI_STRING Help) {
  EngineRig::gHotKeys.push_back({Key->ScanCode, Action, DefaultId, Help == nullptr ? u"" : std::u16string(Help)});
  return EFI_SUCCESS;
}

}  // namespace

EngineRig::EngineRig(Options Given) {
  // Set before anything else, because OutClear below already reaches the rig through this pointer.
  gCurrent = this;
  // The list is static and would otherwise still hold the hot keys of an earlier rig.
  gHotKeys.clear();
  EFI_BOOT_SERVICES *Services = Bs();
  Out = {OutReset, OutString, OutTest, OutQueryMode, OutSetMode, OutAttribute, OutClear, OutCursor, OutEnable, &Mode};
  Mode.MaxMode = 1;
  Mode.Attribute = 0x07;
  OutClear(&Out);
  // Forgets the clear just made, so AnyCellWritten reports only what the engine draws.
  mWritten = false;
  In.Reset = InReset;
  In.ReadKeyStroke = InRead;
  Services->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, KeyWaited, nullptr, &In.WaitForKey);
  EFI_HANDLE Console = nullptr;
  Services->InstallMultipleProtocolInterfaces(&Console, &gEfiSimpleTextOutProtocolGuid, &Out,
                                              &gEfiSimpleTextInProtocolGuid, &In, nullptr);
  mMachine.SetConsoleOut(Console, &Out);
  mMachine.SetConsoleIn(Console, &In);
  EFI_HANDLE Hii = nullptr;
  HiiServicesInstall(mMachine.SystemTable(), &Hii);
  Services->HandleProtocol(Hii, &gEfiHiiDatabaseProtocolGuid, reinterpret_cast<VOID **>(&mDatabase));
  // The variable must exist before the image starts, because the hot key help is chosen during the
  // start. The size counts the closing zero: "fr-FR" takes 6 bytes.
  if (Given.PlatformLanguage != nullptr) {
    mMachine.RuntimeServices()->SetVariable(const_cast<CHAR16 *>(u"PlatformLang"), &gEfiGlobalVariableGuid,
                                            EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                                            std::char_traits<char>::length(Given.PlatformLanguage) + 1,
                                            const_cast<char *>(Given.PlatformLanguage));
  }
  if (Given.Extension) {
    mExtension.AddHotKey = RecordHotKey;
    EFI_HANDLE Handle = nullptr;
    Services->InstallMultipleProtocolInterfaces(&Handle, &gFormBrowserExtensionProtocolGuid, &mExtension, nullptr);
  }
  std::ifstream File(VYX_FORMVISTA_IMAGE, std::ios::binary);
  std::vector<UINT8> Bytes((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  // A failed load leaves the start status at EFI_NOT_STARTED and the protocol pointers null, which
  // the tests check.
  if (EFI_ERROR(Services->LoadImage(FALSE, mMachine.FirmwareImage(), nullptr, Bytes.data(), Bytes.size(), &mImage))) {
    return;
  }
  mStartStatus = Services->StartImage(mImage, nullptr, nullptr);
  Services->LocateProtocol(&gFormDisplayProtocolGuid, nullptr, reinterpret_cast<VOID **>(&mDisplay));
  Services->LocateProtocol(&gEfiHiiPopupProtocolGuid, nullptr, reinterpret_cast<VOID **>(&mPopup));
}

EngineRig::~EngineRig() {
  gCurrent = nullptr;
}

void EngineRig::Type(std::initializer_list<EFI_INPUT_KEY> Given) {
  Keys.insert(Keys.end(), Given);
}
void EngineRig::Type(const std::u16string &Text) {
  for (char16_t Character : Text) {
    Keys.push_back({0, Character});
  }
}

std::u16string EngineRig::Row(UINTN Row) const {
  std::u16string Text(Glyphs[Row], kColumns);
  // For a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole text is erased.
  // Callers that cut a piece with substr need the row to reach that column, or it throws.
  Text.erase(Text.find_last_not_of(u' ') + 1);
  return Text;
}
UINT8 EngineRig::Attribute(UINTN Column, UINTN Row) const {
  return Attributes[Row][Column];
}

// Turns a block of string packages into a package list and registers it. The block's leading
// 4-byte size, which counts itself, is replaced by a 20-byte list header: a 16-byte GUID and the
// total length.
EFI_HII_HANDLE EngineRig::Publish(const UINT8 *StringPackages) {
  UINT32 Size = 0;
  std::memcpy(&Size, StringPackages, 4);
  std::vector<UINT8> List(20, 0);
  // A counter in the first GUID byte gives successive lists different GUIDs.
  List[0] = ++mNextList;
  List.insert(List.end(), StringPackages + 4, StringPackages + Size);
  // A package header keeps its length in the low 24 bits and its type in the top 8. The end
  // package is a bare header of 4 bytes.
  const UINT32 End = 4 | (UINT32(EFI_HII_PACKAGE_END) << 24);
  List.insert(List.end(), reinterpret_cast<const UINT8 *>(&End), reinterpret_cast<const UINT8 *>(&End) + 4);
  const UINT32 Length = UINT32(List.size());
  // The length is filled in last, once the packages and the end mark are in the list.
  std::memcpy(List.data() + 16, &Length, 4);
  EFI_HII_HANDLE Handle = nullptr;
  mDatabase->NewPackageList(mDatabase, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()), nullptr,
                            &Handle);
  return Handle;
}

}  // namespace FormvistaTest
