// Writes the course's about file from a UTF-8 text, in the scrambled hexadecimal form the popup's
// about page reads back. Usage: make_about <text file> <about file>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "demo/tools/about_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_about <text file> <about file>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make_about: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << EncodeAboutText(text);
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_about: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
