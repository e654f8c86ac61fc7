// The console's text screen: a grid of cells with attributes and a cursor, following the UEFI
// console's rules (immediate wrap, a scroll when the bottom-right cell is written or a line feed
// leaves the last row).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace hostfw::console {

struct TextMode {
  uint32_t columns;
  uint32_t rows;
};

struct Cell {
  char16_t glyph = u' ';
  uint8_t attribute = 0x07;
  bool continuation = false;  // the right half of a wide glyph in the cell to the left

  bool operator==(const Cell &) const = default;
};

class ScreenModel {
 public:
  static constexpr uint8_t kDefaultAttribute = 0x07;  // light gray on black

  // Starts in mode start, which must be one of modes.
  explicit ScreenModel(std::vector<TextMode> modes, size_t start = 0);

  const std::vector<TextMode> &modes() const { return modes_; }
  size_t mode() const { return mode_; }
  uint32_t columns() const { return modes_[mode_].columns; }
  uint32_t rows() const { return modes_[mode_].rows; }
  const Cell &cell(uint32_t column, uint32_t row) const { return cells_[row * columns() + column]; }

  uint32_t cursorColumn() const { return column_; }
  uint32_t cursorRow() const { return row_; }
  // How many rows have scrolled off the top so far: with it, a row keeps one number while text moves up.
  uint64_t scrolledRows() const { return scrolled_; }
  bool cursorVisible() const { return cursorVisible_; }
  uint8_t attribute() const { return attribute_; }

  // Switching to a mode clears the screen. False for a mode that does not exist.
  bool setMode(size_t mode);
  // Another set of modes, as a new screen resolution gives; starts in start, which must be one of them.
  void setModes(std::vector<TextMode> modes, size_t start);
  void setAttribute(uint8_t attribute) { attribute_ = attribute; }
  // False when the position lies outside the current mode.
  bool setCursor(uint32_t column, uint32_t row);
  void enableCursor(bool visible) { cursorVisible_ = visible; }
  void clear();
  // Writes text with CR, LF and BS as controls; false when some character had no glyph (it is skipped).
  bool write(std::u16string_view text);

 private:
  Cell &at(uint32_t column, uint32_t row) { return cells_[row * columns() + column]; }
  void put(char16_t glyph, int width);
  void lineFeed();
  void scrollUp();
  Cell blank() const { return Cell{u' ', attribute_, false}; }

  std::vector<TextMode> modes_;
  size_t mode_ = 0;
  std::vector<Cell> cells_;
  uint32_t column_ = 0;
  uint32_t row_ = 0;
  uint64_t scrolled_ = 0;
  bool cursorVisible_ = true;
  uint8_t attribute_ = kDefaultAttribute;
};

}  // namespace hostfw::console
