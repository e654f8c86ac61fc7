// The bytes Formvista sends to a serial console per keystroke on 80x25, as a serial terminal console encodes its
// calls (UTF-8 text, an escape sequence for each cursor move and attribute): moving the highlight one line and
// paging a form of 500 questions, against one full draw of the screen. At 115 200 baud that is the latency the
// user sees. Formvista, the form browser and the HII services run in one host machine; keys come from a script.
#include <FormBrowserService.h>
#include <HiiServices.h>
#include <Library/HiiPackageBuilder.h>
#include <Protocol/FormBrowser2.h>
#include <Protocol/HiiDatabase.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Core/Machine.h"

namespace {

constexpr UINTN kColumns = 80;
constexpr UINTN kRows = 25;
constexpr UINTN kQuestions = 500;
constexpr EFI_GUID kSetGuid = {0x3e9a1c70, 0x5b2d, 0x4c81, {0x9f, 0x04, 0x6a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}};

// The bytes of one console's calls on a serial terminal.
struct SerialCount {
  // The handlers ignore their This argument and work on gOut, so there can be only one such
  // console.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Protocol;
  EFI_SIMPLE_TEXT_OUTPUT_MODE Mode;
  size_t Bytes;
};
SerialCount gOut{};

// Counts each 16-bit unit by itself: a letter takes 1 byte, a box-drawing character such as 0x2500
// takes 3.
size_t Utf8Size(CHAR16 Character) {
  return Character < 0x80 ? 1 : Character < 0x800 ? 2 : 3;
}
// With a null buffer of size 0, snprintf writes nothing and returns the length the text would
// have. Formats with two conversions ignore C. A move to row 5, column 10 gives 7 bytes.
size_t EscapeSize(const char *Format, int A, int B, int C = 0) {
  return size_t(std::snprintf(nullptr, 0, Format, A, B, C));
}

EFI_STATUS EFIAPI OutReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, BOOLEAN) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, CHAR16 *Text) {
  for (; *Text != 0; ++Text) {
    gOut.Bytes += Utf8Size(*Text);
    // Follows the cursor as well as the bytes, since callers can read it through Mode: past column
    // 79 it wraps to the next row, and the row stops at 24.
    if (++gOut.Mode.CursorColumn >= INT32(kColumns)) {
      gOut.Mode.CursorColumn = 0;
      gOut.Mode.CursorRow = std::min(gOut.Mode.CursorRow + 1, INT32(kRows) - 1);
    }
  }
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutTest(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, CHAR16 *) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutQueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Mode, UINTN *Columns, UINTN *Rows) {
  // Mode 0 is the only one, in step with the MaxMode of 1 set in RunSession.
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
EFI_STATUS EFIAPI OutSetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Attribute) {
  gOut.Mode.Attribute = INT32(Attribute);
  // Bits 0 to 2 are the foreground and 4 to 6 the background. Each colour code has two digits, so
  // the sequence is 10 bytes whatever the colours.
  gOut.Bytes += EscapeSize("\x1b[%d;%d;%dm", 0, 30 + int(Attribute & 7), 40 + int((Attribute >> 4) & 7));
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutClear(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *) {
  gOut.Bytes += std::strlen("\x1b[2J\x1b[H");
  gOut.Mode.CursorColumn = gOut.Mode.CursorRow = 0;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Column, UINTN Row) {
  // UEFI counts columns and rows from 0, the terminal from 1; the shift matters for the length, as
  // column 9 is sent as the two-digit 10.
  gOut.Bytes += EscapeSize("\x1b[%d;%dH", int(Row) + 1, int(Column) + 1);
  gOut.Mode.CursorColumn = INT32(Column);
  gOut.Mode.CursorRow = INT32(Row);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutEnable(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, BOOLEAN Visible) {
  // The sequence that hides the cursor differs only in its last letter, so one string serves for
  // both lengths.
  gOut.Bytes += std::strlen("\x1b[?25h");
  gOut.Mode.CursorVisible = Visible;
  return EFI_SUCCESS;
}

// Keys from a script; the byte count at each read splits the output by the key it answers.
struct ScriptedKeys {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL Protocol;
  std::deque<EFI_INPUT_KEY> Keys;
  std::vector<size_t> BytesAtRead;
  EFI_BOOT_SERVICES *Bs;
};
ScriptedKeys gIn{};

EFI_STATUS EFIAPI InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, BOOLEAN) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI InRead(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, EFI_INPUT_KEY *Key) {
  // Not ready is the normal answer between keys; the browser then waits on WaitForKey.
  if (gIn.Keys.empty()) {
    return EFI_NOT_READY;
  }
  *Key = gIn.Keys.front();
  gIn.Keys.pop_front();
  // Taken before the browser acts on the key, so entry n holds all output before key n, and entry
  // n + 1 adds what key n caused.
  gIn.BytesAtRead.push_back(gOut.Bytes);
  return EFI_SUCCESS;
}
// Runs when the event is waited on or checked. It signals only while keys remain, so the script
// must end with a key that closes the form, or the wait would never finish.
VOID EFIAPI KeyWaited(EFI_EVENT Event, VOID *) {
  if (!gIn.Keys.empty()) {
    gIn.Bs->SignalEvent(Event);
  }
}

// One form of 500 numeric questions the browser keeps itself (no storage).
std::vector<UINT8> FormPackageList() {
  static constexpr HiiBuild::StringEntry kEnglish[] = {
      {1, u"English"}, {2, u"Many questions"}, {3, u"A question"}, {4, u"Value"}};
  static constexpr HiiBuild::StringTable kTable{"en-US", 1, kEnglish};
  static constexpr auto kStrings = HiiBuild::StringPackages<kTable>();
  // Run twice, first to size the package and then to fill it, so it must emit the same opcodes
  // both times.
  auto Emit = [](HiiBuild::FormWriter &W) {
    W.FormSet(kSetGuid, 2, 3);
    W.Form(1, 2);
    for (UINT16 Index = 0; Index < kQuestions; ++Index) {
      // The question ids run from 0x100 to 0x2F3, one for each question.
      W.Numeric({4, 3, UINT16(0x100 + Index)}, EFI_IFR_NUMERIC_SIZE_1, 0, 99, 1);
    }
    // The first End closes the form, the second the form set.
    W.End();
    W.End();
  };
  HiiBuild::ByteWriter Count;
  HiiBuild::FormWriter Sizing(Count);
  Emit(Sizing);
  std::vector<UINT8> Ifr(Count.Size());
  HiiBuild::ByteWriter Out(Ifr.data());
  HiiBuild::FormWriter Writing(Out);
  Emit(Writing);
  // Room for the package list header: the 16-byte GUID, then a 4-byte total length that can only
  // be filled in once all packages are appended.
  std::vector<UINT8> List(20, 0);
  std::memcpy(List.data(), &kSetGuid, sizeof(kSetGuid));
  // A package header packs the length into the low 24 bits and the type into the top 8. The length
  // includes these 4 header bytes.
  const UINT32 Forms = UINT32(4 + Ifr.size()) | (UINT32(EFI_HII_PACKAGE_FORMS) << 24);
  List.insert(List.end(), reinterpret_cast<const UINT8 *>(&Forms), reinterpret_cast<const UINT8 *>(&Forms) + 4);
  List.insert(List.end(), Ifr.begin(), Ifr.end());
  UINT32 StringsSize = 0;
  // The built strings begin with a 4-byte size that counts itself. It is no part of a package, so
  // the copy starts after it.
  std::memcpy(&StringsSize, kStrings.Bytes, 4);
  List.insert(List.end(), kStrings.Bytes + 4, kStrings.Bytes + StringsSize);
  const UINT32 End = 4 | (UINT32(EFI_HII_PACKAGE_END) << 24);
  List.insert(List.end(), reinterpret_cast<const UINT8 *>(&End), reinterpret_cast<const UINT8 *>(&End) + 4);
  const UINT32 Length = UINT32(List.size());
  std::memcpy(List.data() + 16, &Length, 4);
  return List;
}

struct Session {
  // The vectors stay empty when a session fails, which is how two of the benchmarks detect it.
  size_t FullDraw = 0;
  std::vector<size_t> Downs, PageDowns;
};

// Shows the form and presses keys on it, then Esc.
Session RunSession() {
  static hostfw::Machine *Machine = nullptr;
  static EFI_FORM_BROWSER2_PROTOCOL *Browser = nullptr;
  static EFI_HII_HANDLE Forms = nullptr;
  EFI_BOOT_SERVICES *Bs = nullptr;
  // The machine is built on the first call and kept for the later benchmarks, so the form package,
  // consoles and Formvista are set up once per process.
  if (Machine == nullptr) {
    Machine = new hostfw::Machine;
    Bs = Machine->BootServices();
    gOut.Protocol = {OutReset,        OutString, OutTest,   OutQueryMode, OutSetMode,
                     OutSetAttribute, OutClear,  OutCursor, OutEnable,    &gOut.Mode};
    gOut.Mode.MaxMode = 1;
    gIn.Protocol.Reset = InReset;
    gIn.Protocol.ReadKeyStroke = InRead;
    gIn.Bs = Bs;
    Bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, KeyWaited, nullptr, &gIn.Protocol.WaitForKey);
    EFI_HANDLE Console = nullptr;
    Bs->InstallMultipleProtocolInterfaces(&Console, &gEfiSimpleTextOutProtocolGuid, &gOut.Protocol,
                                          &gEfiSimpleTextInProtocolGuid, &gIn.Protocol, nullptr);
    Machine->SetConsoleOut(Console, &gOut.Protocol);
    Machine->SetConsoleIn(Console, &gIn.Protocol);
    EFI_HANDLE Hii = nullptr;
    EFI_HANDLE BrowserHandle = nullptr;
    HiiServicesInstall(Machine->SystemTable(), &Hii);
    FormBrowserInstall(Machine->SystemTable(), &BrowserHandle);
    Bs->HandleProtocol(BrowserHandle, &gEfiFormBrowser2ProtocolGuid, reinterpret_cast<VOID **>(&Browser));
    EFI_HII_DATABASE_PROTOCOL *Database = nullptr;
    Bs->HandleProtocol(Hii, &gEfiHiiDatabaseProtocolGuid, reinterpret_cast<VOID **>(&Database));
    const std::vector<UINT8> List = FormPackageList();
    Database->NewPackageList(Database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()), nullptr,
                             &Forms);
    std::ifstream In(VYX_FORMVISTA_IMAGE, std::ios::binary);
    std::vector<UINT8> Image((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    EFI_HANDLE Engine = nullptr;
    // Started last, when consoles, HII services, browser and form are already in place. A failure
    // to load or start gives an empty Session.
    if (EFI_ERROR(Bs->LoadImage(FALSE, Machine->FirmwareImage(), nullptr, Image.data(), Image.size(), &Engine)) ||
        EFI_ERROR(Bs->StartImage(Engine, nullptr, nullptr))) {
      return {};
    }
  }
  // Pages down and back up, then lines down and back up: each session ends where it began.
  for (UINT16 Scan : {SCAN_PAGE_DOWN, SCAN_PAGE_UP, SCAN_DOWN, SCAN_UP}) {
    for (int Press = 0; Press < 10; ++Press) {
      gIn.Keys.push_back({Scan, 0});
    }
  }
  // Esc leaves the form, which lets SendForm return.
  gIn.Keys.push_back({SCAN_ESC, 0});
  // Both counts restart here, so output from setup or an earlier session is left out.
  gIn.BytesAtRead.clear();
  gOut.Bytes = 0;
  EFI_GUID Guid = kSetGuid;
  Browser->SendForm(Browser, &Forms, 1, &Guid, 0, nullptr, nullptr);
  Session Result;
  const std::vector<size_t> &At = gIn.BytesAtRead;
  // Four groups of ten keys and Esc make 41 reads. With any other number the indexes below would
  // not match the keys.
  if (At.size() != 41) {
    return Result;
  }
  // Everything written before the first key was read is the first draw of the form.
  Result.FullDraw = At[0];
  // Keys 0 to 9 are the page-downs and 20 to 29 the line-downs. For Key = 1, At[1] - At[0] is the
  // first page-down and At[21] - At[20] the first line-down.
  for (size_t Key = 1; Key <= 10; ++Key) {
    Result.PageDowns.push_back(At[Key] - At[Key - 1]);
    Result.Downs.push_back(At[Key + 20] - At[Key + 19]);
  }
  return Result;
}

double Median(std::vector<size_t> Values) {
  std::sort(Values.begin(), Values.end());
  // Of ten sorted values this takes index 5, the upper of the middle two. A median keeps one
  // costly step, such as a scroll, from deciding the figure.
  return Values.empty() ? 0 : double(Values[Values.size() / 2]);
}

// A full redraw of 80x25: every cell's character, a cursor move to each row and an attribute change per row.
constexpr double kFullScreenBytes = double(kRows * (kColumns + 8 + 10));

void HighlightMove_Bytes(benchmark::State &State) {
  Session Result;
  for (auto _ : State) {
    Result = RunSession();
  }
  if (Result.Downs.empty()) {
    State.SkipWithError("the form session did not run");
    return;
  }
  State.counters["bytes"] = Median(Result.Downs);
  // One row is 80 characters, up to 8 bytes of cursor move and 10 of attribute, 98 in all, so five
  // rows allow 490 bytes.
  State.counters["goal"] = 5 * (kColumns + 8 + 10);  // a few lines
}

void PageDown_Bytes(benchmark::State &State) {
  Session Result;
  for (auto _ : State) {
    Result = RunSession();
  }
  if (Result.PageDowns.empty()) {
    State.SkipWithError("the form session did not run");
    return;
  }
  State.counters["bytes"] = Median(Result.PageDowns);
  // One full screen is 25 * 98 = 2450 bytes.
  State.counters["goal"] = kFullScreenBytes;
}

void FullDraw_Bytes(benchmark::State &State) {
  Session Result;
  for (auto _ : State) {
    Result = RunSession();
  }
  State.counters["bytes"] = double(Result.FullDraw);
  // The first draw may cost two full screens, 4900 bytes.
  State.counters["goal"] = 2 * kFullScreenBytes;
}

}  // namespace

// The result is a byte count and not a time, so a single session is enough.
BENCHMARK(HighlightMove_Bytes)->Iterations(1);
BENCHMARK(PageDown_Bytes)->Iterations(1);
BENCHMARK(FullDraw_Bytes)->Iterations(1);
