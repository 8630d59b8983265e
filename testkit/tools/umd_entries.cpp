// Lists the entries of a content container (System\dynamic-pc.umd), one line each in directory
// order: the entry's size in bytes, a tab, its name.
// Usage: bs_umd_entries <container>
#include <cstdio>

#include "umd/umd_archive.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <container>\n", argc > 0 ? argv[0] : "bs_umd_entries");
    return 2;
  }
  const auto archive = bs::read_umd_directory(argv[1]);
  if (!archive) {
    std::fprintf(stderr, "%s: %s\n", argv[1], bs::display_archive_error(archive.error()).c_str());
    return 1;
  }
  for (const bs::UmdEntry& entry : archive->entries) std::printf("%u\t%s\n", entry.size, entry.name.c_str());
  return 0;
}
