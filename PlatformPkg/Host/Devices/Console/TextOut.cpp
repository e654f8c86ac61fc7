/*
 * Serves text output calls by changing a ScreenModel and then reporting the outcome in two places:
 * the mode record that callers read through the protocol, and the registered views. Each static
 * entry point checks its pointers, recovers its TextOut with From and calls the model; a refused
 * request returns before anything is reported. State changes end in changed(), while OutputString
 * takes a narrower path through written(), which hands the views the text itself.
 */
#include "Devices/Console/TextOut.h"

#include <string_view>

#include "Devices/Console/Glyphs.h"

namespace hostfw::console {

static_assert(kBoundProtocolLayout<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, TextOut>);

namespace {

std::u16string_view Terminated(const CHAR16 *string) {
  return std::u16string_view(string);
}

}  // namespace

// The protocol is given the addresses of mode_ and of this object, so the object must stay where
// it was built. Only the address of mode_ is used here, as bound_ is initialised before it.
TextOut::TextOut(ScreenModel &screen)
    : bound_{{Reset, OutputString, TestString, QueryMode, SetMode, SetAttribute, ClearScreen, SetCursorPosition,
              EnableCursor, &mode_},
             this},
      screen_(&screen) {
  mode_.MaxMode = INT32(screen_->modes().size());
  changed();
}

void TextOut::setModes(const ConsoleModes &modes) {
  screen_->setModes(modes.modes, modes.start);
  // MaxMode is a count, so valid numbers run from 0 to MaxMode - 1. changed() does not refresh it,
  // so it is set here once the model has its new list.
  mode_.MaxMode = INT32(screen_->modes().size());
  changed();
}

void TextOut::changed() {
  // The values are read back from the model, and the record is complete before the first view is
  // called, so a view never runs against a stale record.
  mode_.Mode = INT32(screen_->mode());
  mode_.Attribute = screen_->attribute();
  mode_.CursorColumn = INT32(screen_->cursorColumn());
  mode_.CursorRow = INT32(screen_->cursorRow());
  mode_.CursorVisible = screen_->cursorVisible();
  for (ConsoleView *view : views_) {
    view->changed(*screen_);
  }
}

// The verification flag is ignored. The views get one changed() after all three steps, not one for
// each.
EFI_STATUS EFIAPI TextOut::Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TextOut &self = From(This);
  self.screen_->setAttribute(ScreenModel::kDefaultAttribute);
  self.screen_->setMode(0);
  self.screen_->enableCursor(true);
  self.changed();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOut::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String) {
  if (This == nullptr || String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TextOut &self = From(This);
  std::u16string_view text = Terminated(String);
  // A character that cannot be shown gives a warning, not an error, so the cursor fields and the
  // views are brought up to date either way.
  bool allShown = self.screen_->write(text);
  self.mode_.CursorColumn = INT32(self.screen_->cursorColumn());
  self.mode_.CursorRow = INT32(self.screen_->cursorRow());
  for (ConsoleView *view : self.views_) {
    view->written(*self.screen_, text);
  }
  return allShown ? EFI_SUCCESS : EFI_WARN_UNKNOWN_GLYPH;
}

EFI_STATUS EFIAPI TextOut::TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String) {
  if (This == nullptr || String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (char16_t c : Terminated(String)) {
    bool control = c == u'\r' || c == u'\n' || c == u'\b' || c == 0xFFF1 || c == 0xFFF2;
    // Control characters are accepted before the glyph width is asked, so a width of 0 refuses
    // only the others. An empty string succeeds.
    if (!control && GlyphWidth(c) == 0) {
      return EFI_UNSUPPORTED;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOut::QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber, UINTN *Columns,
                                     UINTN *Rows) {
  if (This == nullptr || Columns == nullptr || Rows == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const auto &modes = From(This).screen_->modes();
  // With three modes, 2 is the last valid number and 3 is refused, leaving both outputs unwritten.
  if (ModeNumber >= modes.size()) {
    return EFI_UNSUPPORTED;
  }
  *Columns = modes[ModeNumber].columns;
  *Rows = modes[ModeNumber].rows;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOut::SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TextOut &self = From(This);
  if (!self.screen_->setMode(ModeNumber)) {
    return EFI_UNSUPPORTED;
  }
  self.changed();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOut::SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // This must come before the cast to UINT8, which would turn 0x107 into 0x07 and accept it.
  if (Attribute > 0xFF) {
    return EFI_UNSUPPORTED;
  }
  TextOut &self = From(This);
  self.screen_->setAttribute(UINT8(Attribute));
  self.changed();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOut::ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TextOut &self = From(This);
  self.screen_->clear();
  self.changed();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOut::SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TextOut &self = From(This);
  // The limits are tested first because the casts keep only 32 bits: column 0x100000005 would
  // otherwise pass as column 5.
  if (Column > UINT32_MAX || Row > UINT32_MAX || !self.screen_->setCursor(UINT32(Column), UINT32(Row))) {
    return EFI_UNSUPPORTED;
  }
  self.changed();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOut::EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TextOut &self = From(This);
  self.screen_->enableCursor(Visible != 0);
  self.changed();
  return EFI_SUCCESS;
}

}  // namespace hostfw::console
