/*
 * Builds the machine's console out of the host's standard input and output, and writes the
 * requested reports at the end. The constructor chooses how output is drawn, install starts the
 * inputs and puts all console protocols on one handle, and finish closes the view and writes the
 * files. Text goes to textOut_, which feeds a terminal renderer or a plain text view and, if asked
 * for, a counter. OpenKeySource supplies the keys, which are opened separately and passed in.
 */
#include "Devices/Setup/ConsoleDevices.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Devices/Console/KeyScript.h"
#include "Devices/Console/PlainTextView.h"
#include "Devices/Console/ScreenDump.h"
#include "Devices/Console/TerminalInput.h"
#include "Devices/DevicePaths/MachinePaths.h"
#include "Protocol/DevicePath.h"
#include "Protocol/SimplePointer.h"

namespace hostfw::devices {

namespace {

void WriteOut(std::string_view bytes) {
  // A write may take only part of the bytes: if 4 of 10 go out, the loop goes on with the
  // remaining 6.
  while (!bytes.empty()) {
    ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written <= 0) {
      return;  // stdout is gone: the screen model still holds everything
    }
    bytes.remove_prefix(size_t(written));
  }
}

// How often a resize of the terminal is looked for, in 100 ns units.
constexpr UINT64 kResizePollPeriod = 100 * 10000;

// The terminal's size, when the console is drawn on a terminal a person works in.
std::optional<console::TextMode> PersonsTerminal(const DeviceOptions &options) {
  // A key script or a screen dump counts as unattended even on a terminal, so the window's size
  // then has no say in the text modes.
  if (::isatty(STDOUT_FILENO) != 1 || options.keys || options.screen) {
    return std::nullopt;
  }
  return console::TerminalSize(STDOUT_FILENO);
}

// The text modes the console starts with: those of the display's boot mode, or of a text screen.
console::ConsoleModes StartModes(bool display, std::optional<console::TextMode> personsTerminal) {
  return console::ModesFor(
      display ? console::GraphicsOutput::kModes[console::GraphicsOutput::kBootMode] : console::kTextScreen,
      personsTerminal);
}

}  // namespace

// The modes are worked out once and passed on, so the list and the starting mode given to screen_
// come from the same result.
ConsoleDevices::ConsoleDevices(const DeviceOptions &options, console::KeySource &keys, bool display)
    : ConsoleDevices(options, keys, display, console::TerminalSize(STDOUT_FILENO),
                     StartModes(display, PersonsTerminal(options))) {}

// The key source is borrowed, so it must outlive this object. The terminal size given here goes to
// the renderer even in a scripted run, unlike personsTerminal_, which is empty then.
ConsoleDevices::ConsoleDevices(const DeviceOptions &options, console::KeySource &keys, bool display,
                               std::optional<console::TextMode> terminal, const console::ConsoleModes &modes)
    : options_(options),
      display_(display),
      personsTerminal_(PersonsTerminal(options)),
      screen_(modes.modes, modes.start),
      keys_(&keys) {
  if (::isatty(STDOUT_FILENO) == 1) {
    auto renderer = std::make_unique<console::AnsiRenderer>(WriteOut, terminal);
    // Taken before ownership moves to view_. It stays null when output is no terminal, and
    // watchResizes goes by that.
    terminal_ = renderer.get();
    view_ = std::move(renderer);
  } else {
    view_ = std::make_unique<console::PlainTextView>(WriteOut);
  }
  textOut_.addView(*view_);
  if (options_.consoleCount) {
    textOut_.addView(count_);
  }
}

ConsoleDevices::~ConsoleDevices() {
  // The timer's callback holds a pointer to this object, so the timer must not outlive it. Closing
  // goes through the machine captured in install, which therefore has to be alive still.
  if (resizeTimer_ != nullptr) {
    closeEvent_(resizeTimer_);
  }
}

// Without a script, keys come from standard input if it is a terminal; otherwise the source is an
// empty script. Null is returned only for a script that cannot be read or parsed, with the reason
// in error.
std::unique_ptr<console::KeySource> OpenKeySource(const DeviceOptions &options, std::string &error) {
  if (!options.keys) {
    if (::isatty(STDIN_FILENO) == 1) {
      return std::make_unique<console::TerminalInput>(STDIN_FILENO);
    }
    return std::make_unique<console::ScriptKeySource>(std::vector<console::ScriptStep>{});  // no keys at all
  }
  std::ifstream file(*options.keys, std::ios::binary);
  if (!file) {
    error = *options.keys + ": the key script cannot be read";
    return nullptr;
  }
  std::ostringstream text;
  text << file.rdbuf();
  console::KeyScript script = console::ParseKeyScript(text.str());
  if (!script.error.empty()) {
    error = *options.keys + ": " + script.error;
    return nullptr;
  }
  return std::make_unique<console::ScriptKeySource>(std::move(script.steps));
}

// Inputs are started first, then the protocols are installed, and the machine is given its
// consoles last, so it does not get a console whose setup failed partway.
EFI_STATUS ConsoleDevices::install(Machine &machine) {
  EFI_BOOT_SERVICES &bs = *machine.BootServices();
  // The devices go with the machine's run: their events are closed directly, past the boot services.
  auto closeEvent = [&machine](EFI_EVENT event) { machine.GetEvents().Close(event); };
  closeEvent_ = closeEvent;
  // Made before the text input, whose onPointer callback uses it to pass on pointer moves.
  pointer_ = std::make_unique<console::Pointer>(bs, closeEvent);
  console::TextInOptions inOptions;
  inOptions.closeEvent = closeEvent;
  inOptions.now = [&machine] { return machine.GetClock().Now() / 10000; };
  inOptions.idleMilliseconds = options_.keysIdleMilliseconds;
  inOptions.onIdleEnd = [&machine] {
    machine.EndRun(RunEnded{RunEndKind::InputEnded, EfiResetShutdown, EFI_SUCCESS, "no more keys"});
  };
  inOptions.onPointer = [this](const console::PointerMove &move) { pointer_->moved(move); };
  textIn_ = std::make_unique<console::TextIn>(bs, *keys_, inOptions);
  if (EFI_STATUS status = pointer_->start(); EFI_ERROR(status)) {
    return status;
  }
  if (EFI_STATUS status = textIn_->start(); EFI_ERROR(status)) {
    return status;
  }
  if (EFI_STATUS status = watchResizes(bs); EFI_ERROR(status)) {
    return status;
  }
  devicePath_ = devicepaths::ConsolePath();
  // The first installation turns this null into a new handle, and the later ones add to it, so
  // input, output and pointer share one device path.
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = bs.InstallMultipleProtocolInterfaces(
      &handle, &gEfiDevicePathProtocolGuid, devicePath_.data(), &gEfiSimpleTextInProtocolGuid, textIn_->simple(),
      &gEfiSimpleTextInputExProtocolGuid, textIn_->extended(), nullptr);
  if (!EFI_ERROR(status)) {
    // With a display, text output is not installed directly; installDisplay connects the graphics
    // console to the handle instead.
    status = display_ ? installDisplay(machine, handle)
                      : bs.InstallProtocolInterface(&handle, &gEfiSimpleTextOutProtocolGuid, EFI_NATIVE_INTERFACE,
                                                    textOut_.protocol());
  }
  if (!EFI_ERROR(status)) {
    status = bs.InstallProtocolInterface(&handle, &gEfiSimplePointerProtocolGuid, EFI_NATIVE_INTERFACE,
                                         pointer_->protocol());
  }
  if (EFI_ERROR(status)) {
    return status;
  }
  machine.SetConsoleIn(handle, textIn_->simple());
  machine.SetConsoleOut(handle, textOut_.protocol());
  // Standard error shares the output protocol, so its text lands on the same screen.
  machine.SetStandardError(handle, textOut_.protocol());
  return EFI_SUCCESS;
}

// The order matters: the graphics console is built on graphics_, and both the graphics protocol
// and the console's driver must be installed before the handle is connected. ConnectController
// fails if no driver takes the handle, and install then fails too.
EFI_STATUS ConsoleDevices::installDisplay(Machine &machine, EFI_HANDLE handle) {
  EFI_BOOT_SERVICES &bs = *machine.BootServices();
  graphics_ = std::make_unique<console::GraphicsOutput>(bs);
  graphicsConsole_ = std::make_unique<console::GraphicsConsole>(bs, *graphics_, textOut_, personsTerminal_);
  EFI_STATUS status = bs.InstallProtocolInterface(&handle, &gEfiGraphicsOutputProtocolGuid, EFI_NATIVE_INTERFACE,
                                                  graphics_->protocol());
  if (!EFI_ERROR(status)) {
    status = graphicsConsole_->install(machine.FirmwareImage());
  }
  if (!EFI_ERROR(status)) {
    status = bs.ConnectController(handle, nullptr, nullptr, FALSE);
  }
  return status;
}

EFI_STATUS ConsoleDevices::watchResizes(EFI_BOOT_SERVICES &bs) {
  if (terminal_ == nullptr) {
    return EFI_SUCCESS;
  }
  // Must exist before the timer runs, because the callback uses it unchecked.
  resizes_ = std::make_unique<console::ResizeWatch>();
  EFI_STATUS status = bs.CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ResizeNotify, this, &resizeTimer_);
  if (!EFI_ERROR(status)) {
    // One millisecond is 10000 units, so the period comes to 1000000 units, or 100 ms. If the
    // timer cannot be set, the event is already in resizeTimer_ and the destructor closes it.
    status = bs.SetTimer(resizeTimer_, TimerPeriodic, kResizePollPeriod);
  }
  return status;
}

// Runs on each timer tick and asks for the terminal's size only after a resize was noticed. If the
// size cannot be had, the renderer keeps the one it knows.
void EFIAPI ConsoleDevices::ResizeNotify(EFI_EVENT, void *context) {
  auto &self = *static_cast<ConsoleDevices *>(context);
  if (!self.resizes_->takeResize()) {
    return;
  }
  if (std::optional<console::TextMode> size = console::TerminalSize(STDOUT_FILENO)) {
    self.terminal_->resized(self.screen_, *size);
  }
}

// The view is finished first, whether or not files are wanted. A failure to write the counts
// returns at once, before the screen file is touched.
bool ConsoleDevices::finish(std::string &error) {
  view_->finish();
  if (options_.consoleCount) {
    std::ofstream counts(*options_.consoleCount, std::ios::trunc);
    counts << "characters " << count_.characters << "\nchanges " << count_.changes << "\n";
    // A file that failed to open leaves the stream in a failed state, so this one check covers
    // opening, writing and flushing.
    if (!counts.flush()) {
      error = *options_.consoleCount + ": the console counts cannot be written";
      return false;
    }
  }
  if (!options_.screen) {
    return true;
  }
  std::ofstream file(*options_.screen, std::ios::binary | std::ios::trunc);
  file << console::DumpScreen(screen_, options_.screenAttributes);
  if (!file.flush()) {
    error = *options_.screen + ": the screen cannot be written";
    return false;
  }
  return true;
}

}  // namespace hostfw::devices
