#include "platform/file_prefix.h"

namespace bs::platform {

std::error_code read_prefix_bytes(FilePrefix& prefix, std::size_t limit,
                                  const std::function<std::expected<std::size_t, std::error_code>(
                                      std::uint8_t* into, std::size_t size)>& read_some) {
  prefix.kind = FilePrefix::Kind::file;
  prefix.bytes.resize(limit + 1);
  std::size_t done = 0;
  std::error_code failure;
  while (done < prefix.bytes.size()) {
    const auto got = read_some(prefix.bytes.data() + done, prefix.bytes.size() - done);
    if (!got) {
      failure = got.error();
      break;
    }
    if (*got == 0) break;
    done += *got;
  }
  prefix.bytes.resize(done);
  return failure;
}

}  // namespace bs::platform
