// Lays out the one-line JSON reply on standard input for a person to read (testkit/json_pretty.h).
// Usage: bs_json_pretty [--width <n>] [--fold <n>] < reply.json
// Input that is not one JSON value is written out as it came, with exit code 1.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "testkit/json_pretty.h"

int main(int argc, char** argv) {
  bs::testkit::JsonPrettyOptions options;
  auto usage = [&] {
    std::fprintf(stderr, "usage: %s [--width <n>] [--fold <n>] < reply.json\n", argv[0]);
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::size_t* target = arg == "--width" ? &options.width : arg == "--fold" ? &options.fold : nullptr;
    if (!target || i + 1 >= argc) return usage();
    const std::string_view value = argv[++i];
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), *target);
    if (value.empty() || ec != std::errc{} || end != value.data() + value.size()) return usage();
  }
  const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (const auto pretty = bs::testkit::json_pretty(input, options)) {
    std::fwrite(pretty->data(), 1, pretty->size(), stdout);
    return 0;
  }
  std::fwrite(input.data(), 1, input.size(), stdout);
  if (!input.empty() && input.back() != '\n') std::fputc('\n', stdout);
  return 1;
}
