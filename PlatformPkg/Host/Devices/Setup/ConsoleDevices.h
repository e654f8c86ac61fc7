// The console of a run: the screen with its view (ANSI on a terminal, plain lines otherwise), the
// keys (a script or the terminal) and the pointer, on one handle with the terminal's device path.
// On a terminal, unless keys or the screen are scripted, the console starts in the terminal's size
// and follows the terminal's resizes by drawing itself again. With a display (a machine that boots as firmware
// has one), the handle also carries the display's graphics output, and the text output is a driver of it whose
// text modes follow the graphics mode.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Machine.h"
#include "Devices/Console/AnsiRenderer.h"
#include "Devices/Console/ConsoleCount.h"
#include "Devices/Console/ConsoleView.h"
#include "Devices/Console/GraphicsConsole.h"
#include "Devices/Console/GraphicsOutput.h"
#include "Devices/Console/KeySource.h"
#include "Devices/Console/Pointer.h"
#include "Devices/Console/ScreenModel.h"
#include "Devices/Console/TerminalSize.h"
#include "Devices/Console/TextModes.h"
#include "Devices/Console/TextIn.h"
#include "Devices/Console/TextOut.h"
#include "Devices/Setup/DeviceOptions.h"

namespace hostfw::devices {

// The keys of a whole run: the script (or the terminal) goes on where it was across reboots.
// Empty, with the reason in error, when the key script cannot be read.
std::unique_ptr<console::KeySource> OpenKeySource(const DeviceOptions &options, std::string &error);

class ConsoleDevices {
 public:
  ConsoleDevices(const DeviceOptions &options, console::KeySource &keys, bool display);
  ~ConsoleDevices();
  ConsoleDevices(const ConsoleDevices &) = delete;
  ConsoleDevices &operator=(const ConsoleDevices &) = delete;

  // Installs the protocols and makes them the system table's consoles.
  EFI_STATUS install(Machine &machine);
  // Ends the output and writes the final screen when asked; false, with the reason, when it cannot.
  bool finish(std::string &error);
  const console::ScreenModel &screen() const { return screen_; }

 private:
  ConsoleDevices(const DeviceOptions &options, console::KeySource &keys, bool display,
                 std::optional<console::TextMode> terminal, const console::ConsoleModes &modes);
  // Installs the display and its console driver on handle, which the driver then starts on.
  EFI_STATUS installDisplay(Machine &machine, EFI_HANDLE handle);
  static void EFIAPI ResizeNotify(EFI_EVENT event, void *context);
  EFI_STATUS watchResizes(EFI_BOOT_SERVICES &bs);

  DeviceOptions options_;
  bool display_;
  std::optional<console::TextMode> personsTerminal_;
  console::ScreenModel screen_;
  console::TextOut textOut_{screen_};
  std::unique_ptr<console::ConsoleView> view_;
  console::AnsiRenderer *terminal_ = nullptr;  // view_, when it draws on a terminal
  std::unique_ptr<console::ResizeWatch> resizes_;
  EFI_EVENT resizeTimer_ = nullptr;
  std::function<void(EFI_EVENT)> closeEvent_;
  console::ConsoleCount count_;
  console::KeySource *keys_;
  std::unique_ptr<console::Pointer> pointer_;
  std::unique_ptr<console::TextIn> textIn_;
  std::unique_ptr<console::GraphicsOutput> graphics_;
  std::unique_ptr<console::GraphicsConsole> graphicsConsole_;
  std::vector<uint8_t> devicePath_;
};

}  // namespace hostfw::devices
