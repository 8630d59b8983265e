/*
 * Fills both openers with functions that return errors, so no output object is ever handed out.
 */
#include "testkit/failing_container_writer.h"

#include "testkit/files.h"

namespace bs::testkit {

UmdOutputOpeners failing_container_writer(std::error_code error) {
  UmdOutputOpeners output;
  output.spliced = [](const std::filesystem::path&, const std::filesystem::path&,
                      std::uint64_t) -> std::expected<std::unique_ptr<SplicedOutput>, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::operation_not_supported));
  };
  output.buffered = [error](const std::filesystem::path& path)
      -> std::expected<std::unique_ptr<OutputFile>, std::error_code> {
    // The partial file is written before the error is returned, so the caller has a leftover to
    // deal with.
    write_text(path, "the start of a container");
    return std::unexpected(error);
  };
  return output;
}

}  // namespace bs::testkit
