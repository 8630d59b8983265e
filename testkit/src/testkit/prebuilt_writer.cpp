#include "testkit/prebuilt_writer.h"

#include <algorithm>
#include <unordered_map>

#include "sha256/sha256.h"

namespace bs::testkit {
namespace {

void put_u32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_name(Bytes& out, std::string_view name) {
  put_u32(out, static_cast<std::uint32_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
}

std::uint64_t window_at(const Bytes& bytes, std::size_t pos) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(bytes[pos + i]) << (8 * i);
  return value;
}

}  // namespace

Bytes write_delta(std::uint32_t original_size, std::uint32_t result_size, const std::vector<DeltaOp>& ops) {
  Bytes out = bytes_of("BSD1");
  put_u32(out, original_size);
  put_u32(out, result_size);
  for (const DeltaOp& op : ops) {
    out.push_back(op.code);
    if (op.code == kDeltaCopy) {
      put_u32(out, op.position);
      put_u32(out, op.length);
    } else if (op.code == kDeltaInsert) {
      put_u32(out, static_cast<std::uint32_t>(op.bytes.size()));
      out.insert(out.end(), op.bytes.begin(), op.bytes.end());
    }
  }
  return out;
}

DeltaOp copy_op(std::uint32_t position, std::uint32_t length) { return DeltaOp{kDeltaCopy, position, length, {}}; }

DeltaOp insert_op(Bytes bytes) { return DeltaOp{kDeltaInsert, 0, 0, std::move(bytes)}; }

Bytes encode_delta(const Bytes& original, const Bytes& result) {
  constexpr std::size_t kWindow = 8;
  constexpr std::size_t kShortestCopy = 12;  // a copy costs 9 bytes; shorter runs are carried as they are
  std::unordered_map<std::uint64_t, std::size_t> first_seen;
  if (original.size() >= kWindow) {
    for (std::size_t pos = 0; pos + kWindow <= original.size(); ++pos) first_seen.emplace(window_at(original, pos), pos);
  }
  std::vector<DeltaOp> ops;
  Bytes pending;
  const auto flush = [&] {
    if (!pending.empty()) ops.push_back(insert_op(std::move(pending)));
    pending.clear();
  };
  std::size_t pos = 0;
  while (pos < result.size()) {
    std::size_t best_from = 0;
    std::size_t best_length = 0;
    // The same place in the original first (most edits keep positions), then the window index.
    const auto try_from = [&](std::size_t from) {
      std::size_t length = 0;
      while (from + length < original.size() && pos + length < result.size() &&
             original[from + length] == result[pos + length]) {
        ++length;
      }
      if (length > best_length) {
        best_length = length;
        best_from = from;
      }
    };
    if (pos < original.size()) try_from(pos);
    if (best_length < kShortestCopy && pos + kWindow <= result.size()) {
      const auto found = first_seen.find(window_at(result, pos));
      if (found != first_seen.end()) try_from(found->second);
    }
    if (best_length >= kShortestCopy) {
      flush();
      ops.push_back(copy_op(static_cast<std::uint32_t>(best_from), static_cast<std::uint32_t>(best_length)));
      pos += best_length;
    } else {
      pending.push_back(result[pos]);
      ++pos;
    }
  }
  flush();
  return write_delta(static_cast<std::uint32_t>(original.size()), static_cast<std::uint32_t>(result.size()), ops);
}

PrebuiltEntry make_prebuilt_entry(std::string target, std::optional<std::string> object, const Bytes& original,
                                  const Bytes& result) {
  PrebuiltEntry entry;
  entry.target = std::move(target);
  entry.object = std::move(object);
  entry.original_digest = sha256(std::span<const std::uint8_t>(original));
  entry.result_digest = sha256(std::span<const std::uint8_t>(result));
  entry.delta = encode_delta(original, result);
  return entry;
}

Bytes write_prebuilt_stage(const PrebuiltStage& stage, std::string_view object_name_when_absent) {
  Bytes out = bytes_of("BSF1");
  put_name(out, stage.name);
  put_u32(out, static_cast<std::uint32_t>(stage.entries.size()));
  for (const PrebuiltEntry& entry : stage.entries) {
    put_name(out, entry.target);
    out.push_back(entry.object ? 1 : 0);
    put_name(out, entry.object ? std::string_view(*entry.object) : object_name_when_absent);
    out.insert(out.end(), entry.original_digest.begin(), entry.original_digest.end());
    out.insert(out.end(), entry.result_digest.begin(), entry.result_digest.end());
    put_u32(out, static_cast<std::uint32_t>(entry.delta.size()));
    out.insert(out.end(), entry.delta.begin(), entry.delta.end());
  }
  return out;
}

}  // namespace bs::testkit
