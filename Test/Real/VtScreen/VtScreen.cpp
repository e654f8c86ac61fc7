// vtscreen ROWS COLUMNS: plays the terminal bytes on standard input into a terminal of that size (libvterm, an
// independent terminal emulator) and prints the screen it ends with, one row a line, trailing spaces dropped.
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

namespace {

void AppendUtf8(std::string &Out, uint32_t Code) {
  if (Code < 0x80) {
    Out += char(Code);
  } else if (Code < 0x800) {
    Out += char(0xC0 | (Code >> 6));
    Out += char(0x80 | (Code & 0x3F));
  } else {
    Out += char(0xE0 | (Code >> 12));
    Out += char(0x80 | ((Code >> 6) & 0x3F));
    Out += char(0x80 | (Code & 0x3F));
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: vtscreen ROWS COLUMNS < bytes\n";
    return 2;
  }
  const int Rows = std::atoi(argv[1]);
  const int Columns = std::atoi(argv[2]);
  std::unique_ptr<VTerm, decltype(&vterm_free)> Terminal(vterm_new(Rows, Columns), vterm_free);
  vterm_set_utf8(Terminal.get(), 1);
  VTermScreen *Screen = vterm_obtain_screen(Terminal.get());
  vterm_screen_reset(Screen, 1);
  const std::string Bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  vterm_input_write(Terminal.get(), Bytes.data(), Bytes.size());
  for (int Row = 0; Row < Rows; ++Row) {
    std::string Line;
    for (int Column = 0; Column < Columns; ++Column) {
      VTermScreenCell Cell;
      vterm_screen_get_cell(Screen, VTermPos{Row, Column}, &Cell);
      AppendUtf8(Line, Cell.chars[0] == 0 ? ' ' : Cell.chars[0]);
    }
    Line.erase(Line.find_last_not_of(' ') + 1);
    std::cout << Line << '\n';
  }
  return 0;
}
