#pragma once
// Writers of prebuilt stages (BSF1) and deltas (BSD1), so that tests make their own stages from
// kit packages: the difference of two byte buffers as a delta, an entry with the digests of both
// ends, and the stage file around the entries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stages/prebuilt_delta.h"
#include "stages/prebuilt_stage.h"
#include "testkit/files.h"

namespace bs::testkit {

// One delta operation: a copy of original bytes, or bytes carried in the delta.
struct DeltaOp {
  std::uint8_t code = kDeltaCopy;  // any other byte is written as it is
  std::uint32_t position = 0;  // copy: where in the original
  std::uint32_t length = 0;    // copy: how many bytes; insert: ignored, the size of `bytes` counts
  Bytes bytes;                 // insert: the bytes
};

// A delta from the stored lengths and operations exactly as given (also nonsense ones).
Bytes write_delta(std::uint32_t original_size, std::uint32_t result_size, const std::vector<DeltaOp>& ops);
DeltaOp copy_op(std::uint32_t position, std::uint32_t length);
DeltaOp insert_op(Bytes bytes);

// The difference of two buffers: copies of the original where long runs of it come back in the
// result (found through an index of 8-byte windows), the rest carried as new bytes.
Bytes encode_delta(const Bytes& original, const Bytes& result);

// A part that turns `original` into `result`, with both digests and the encoded delta.
PrebuiltEntry make_prebuilt_entry(std::string target, std::optional<std::string> object, const Bytes& original,
                                  const Bytes& result);

// The stage file. An entry without an object is written with has-object 0 and `object_name_when_absent`
// as its stored object name (the reader drops it).
Bytes write_prebuilt_stage(const PrebuiltStage& stage, std::string_view object_name_when_absent = "");

}  // namespace bs::testkit
