// Lists the entries of a content container (System\dynamic-pc.umd), one line each in directory
// order: the entry's size in bytes, a tab, its name, a tab, the SHA-256 of its bytes in lower-case
// hex (empty when they cannot be read).
// Usage: bs_umd_entries <container>
#include <cstdio>

#include "sha256/sha256.h"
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
  for (const bs::UmdEntry& entry : archive->entries) {
    const auto bytes = bs::read_umd_entry(*archive, entry);
    const std::string digest = bytes ? bs::sha256_hex(*bytes) : std::string();
    std::printf("%u\t%s\t%s\n", entry.size, entry.name.c_str(), digest.c_str());
  }
  return 0;
}
