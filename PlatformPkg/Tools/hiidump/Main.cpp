// hiidump FILE: prints the package lists in FILE (for instance an exported HII database).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "HiiDump.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hiidump FILE\n");
    return 2;
  }
  std::ifstream File(argv[1], std::ios::binary);
  if (!File) {
    std::fprintf(stderr, "hiidump: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> Data((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  const std::string Text = HiiDump::PackageLists(Data.data(), Data.size());
  std::fwrite(Text.data(), 1, Text.size(), stdout);
  return Text.find("error:") == std::string::npos ? 0 : 1;
}
