// EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL over the screen model; every change is shown to the views.
#pragma once

#include <vector>

#include "Devices/Common/BoundProtocol.h"
#include "Devices/Console/ConsoleView.h"
#include "Devices/Console/ScreenModel.h"
#include "Devices/Console/TextModes.h"
#include "Protocol/SimpleTextOut.h"

namespace hostfw::console {

// Holds its screen and its views by pointer without owning them, so they must outlive every call
// made through the protocol. The entry points are static because the protocol is a table of plain
// function pointers; From leads from the table back to the object.
class TextOut {
 public:
  explicit TextOut(ScreenModel &screen);
  // A copied protocol would still point at the first object's mode record and at its owner.
  TextOut(const TextOut &) = delete;
  TextOut &operator=(const TextOut &) = delete;

  // The pointer leads into this object and is valid only as long as the object lives.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *protocol() { return &bound_.protocol; }
  // A new view is not told the current state; it hears of the next change. One added twice is
  // called twice.
  void addView(ConsoleView &view) { views_.push_back(&view); }
  const ScreenModel &screen() const { return *screen_; }
  // The screen takes other modes (its resolution changed) and starts in modes.start.
  void setModes(const ConsoleModes &modes);

 private:
  // There is no null check here, so each entry point makes its own first.
  static TextOut &From(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) { return Bound::From(This); }
  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN ExtendedVerification);
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String);
  static EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String);
  static EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber, UINTN *Columns,
                                     UINTN *Rows);
  static EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber);
  static EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute);
  static EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);
  static EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row);
  static EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible);

  // Copies the model's state into the mode record and tells the views.
  void changed();

  using Bound = BoundProtocol<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, TextOut>;
  Bound bound_;
  ScreenModel *screen_;
  // Callers read this record directly, without a call, so it must be refreshed after every change
  // to the model.
  EFI_SIMPLE_TEXT_OUTPUT_MODE mode_{};
  std::vector<ConsoleView *> views_;
};

}  // namespace hostfw::console
