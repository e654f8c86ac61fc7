// pcdgen DESCRIPTION --pei-database FILE --pei-image FILE --dxe-image FILE [--header FILE]
#include "PcdImages.h"

#include <fstream>
#include <iostream>
#include <iterator>

namespace {

// Flushing before the check makes one test cover every step: a failed open leaves the stream in
// error, the write then does nothing, and a write still sitting in the buffer is forced out while
// its failure can be reported.
void WriteFile(const std::string &Path, const std::string &Bytes) {
  std::ofstream Out(Path, std::ios::binary);
  Out.write(Bytes.data(), std::streamsize(Bytes.size()));
  if (!Out.flush()) {
    throw std::runtime_error("cannot write " + Path);
  }
}

std::string AsText(const std::vector<uint8_t> &Bytes) {
  return std::string(Bytes.begin(), Bytes.end());
}

}  // namespace

int main(int ArgCount, char **Args) {
  try {
    // ArgCount includes the program's name, so a complete call is even: name, description, then
    // pairs. Four means one option with its file; five would leave the last option without a file
    // for Args[Index + 1].
    if (ArgCount < 2 || ArgCount % 2 != 0) {
      throw std::runtime_error(
          "usage: pcdgen DESCRIPTION --pei-database FILE --pei-image FILE --dxe-image FILE [--header FILE]");
    }
    std::ifstream In(Args[1], std::ios::binary);
    if (!In) {
      throw std::runtime_error(std::string("cannot read ") + Args[1]);
    }
    // Both databases are built before an output is opened, so a faulty description leaves existing
    // files untouched.
    pcdgen::Images Built = pcdgen::BuildImages(
        pcdgen::ParseDescription(std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>())));
    for (int Index = 2; Index < ArgCount; Index += 2) {
      std::string Option = Args[Index];
      if (Option == "--pei-database") {
        WriteFile(Args[Index + 1], AsText(Built.PeiDatabase));
      } else if (Option == "--pei-image") {
        WriteFile(Args[Index + 1], AsText(Built.PeiImage));
      } else if (Option == "--dxe-image") {
        WriteFile(Args[Index + 1], AsText(Built.DxeImage));
      } else if (Option == "--header") {
        WriteFile(Args[Index + 1], pcdgen::TokenNumberHeader(Built));
      } else {
        throw std::runtime_error("unknown option " + Option);
      }
    }
    return 0;
  } catch (const std::exception &Error) {
    std::cerr << "pcdgen: " << Error.what() << "\n";
    return 1;
  }
}
