#include "fileio/spliced_output.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include "fileio/errno_error.h"
#include "fileio/posix_descriptor.h"

namespace bs {

#if defined(__linux__)

namespace {

using posix::open_retrying;

// The answers by which splice says that it cannot work between these files at all.
bool splice_unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EXDEV;
}

std::error_code splice_error() {
  if (splice_unsupported(errno)) return std::make_error_code(std::errc::operation_not_supported);
  return errno_error();
}

// The pipe is filled without blocking (O_NONBLOCK, SPLICE_F_NONBLOCK): when it is full, what it
// holds is moved on into the output file first, so this one thread is both the pipe's writer and
// its reader.
class PipeSplicedOutput final : public SplicedOutput {
 public:
  PipeSplicedOutput(int out, int source, std::array<int, 2> pipe) : out_(out), source_(source), pipe_(pipe) {}
  ~PipeSplicedOutput() override {
    if (out_ >= 0) ::close(out_);
    ::close(source_);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  PipeSplicedOutput(const PipeSplicedOutput&) = delete;
  PipeSplicedOutput& operator=(const PipeSplicedOutput&) = delete;

  std::expected<std::uint64_t, std::error_code> append_source(std::uint64_t from, std::uint64_t size) override {
    if (from > kMaxOffset - size) return std::unexpected(std::make_error_code(std::errc::value_too_large));
    std::uint64_t done = 0;
    while (done < size) {
      auto at = static_cast<loff_t>(from + done);
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kMaxCall));
      const ssize_t got = ::splice(source_, &at, pipe_[1], nullptr, want, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
      if (got < 0) {
        if (auto room = make_room(); !room) return std::unexpected(room.error());
        continue;
      }
      if (got == 0) break;  // the source ends
      pending_ += static_cast<std::uint64_t>(got);
      done += static_cast<std::uint64_t>(got);
    }
    return done;
  }

  std::expected<void, std::error_code> append_zeros(std::uint64_t count) override {
    static constexpr std::array<std::uint8_t, 4096> kZeros{};
    while (count > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeros.size()));
      iovec piece{const_cast<std::uint8_t*>(kZeros.data()), n};
      const ssize_t put = ::vmsplice(pipe_[1], &piece, 1, SPLICE_F_NONBLOCK);
      if (put < 0) {
        if (auto room = make_room(); !room) return room;
        continue;
      }
      pending_ += static_cast<std::uint64_t>(put);
      count -= static_cast<std::uint64_t>(put);
    }
    return {};
  }

  std::expected<void, std::error_code> append_bytes(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const ssize_t put = ::write(pipe_[1], bytes.data(), bytes.size());
      if (put < 0) {
        if (auto room = make_room(); !room) return room;
        continue;
      }
      pending_ += static_cast<std::uint64_t>(put);
      bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return {};
  }

  std::expected<void, std::error_code> close() override {
    if (auto drained = drain(); !drained) return drained;
    const int fd = out_;
    out_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(errno_error());
    return {};
  }

 private:
  static constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<loff_t>::max());
  // One call moves at most this much, so that the offsets never overflow.
  static constexpr std::uint64_t kMaxCall = std::uint64_t{1} << 30;

  // After a failed call into the pipe: a full pipe is emptied into the output; anything else
  // is the error.
  std::expected<void, std::error_code> make_room() {
    if (errno == EINTR) return {};
    if (errno == EAGAIN && pending_ > 0) return drain();
    if (errno == EAGAIN) return std::unexpected(std::make_error_code(std::errc::io_error));  // an empty pipe is never full
    return std::unexpected(splice_error());
  }

  // Moves everything the pipe holds into the output file at its place.
  std::expected<void, std::error_code> drain() {
    while (pending_ > 0) {
      const ssize_t put = ::splice(pipe_[0], nullptr, out_, &position_, pending_, SPLICE_F_MOVE);
      if (put < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(splice_error());
      }
      if (put == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
      pending_ -= static_cast<std::uint64_t>(put);
    }
    return {};
  }

  int out_;
  int source_;
  std::array<int, 2> pipe_;   // read end, write end
  std::uint64_t pending_ = 0;  // bytes in the pipe
  loff_t position_ = 0;        // where the pipe's first byte goes in the output
};

// Reserves the file's space at once without changing its length: the file system can lay it out
// in one piece (measured a little faster), and a full disk shows before anything is written.
// File systems that cannot reserve simply grow the file.
int reserve(int fd, std::uint64_t size) {
  constexpr std::uint64_t kMaxReserve = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (size == 0 || size > kMaxReserve) return 0;
  int result = 0;
  do {
    result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result != 0 && (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)) return 0;
  return result;
}

// A bigger pipe takes more pieces between two moves into the output: 1 MiB (the most an
// ordinary process may ask for) measured 1.6 times as fast as the 64 KiB default. Where the
// system refuses, the default serves.
constexpr int kPipeBytes = 1024 * 1024;

}  // namespace

std::expected<std::unique_ptr<SplicedOutput>, std::error_code> open_spliced_output(const std::filesystem::path& path,
                                                                                    const std::filesystem::path& source,
                                                                                    std::uint64_t size) {
  const int in = open_retrying(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::unexpected(errno_error());
  std::array<int, 2> pipe{-1, -1};
  if (::pipe2(pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    const std::error_code error = errno_error();
    ::close(in);
    return std::unexpected(error);
  }
  (void)::fcntl(pipe[1], F_SETPIPE_SZ, kPipeBytes);
  const int out = open_retrying(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0 || reserve(out, size) != 0) {
    const std::error_code error = errno_error();
    for (const int fd : {in, pipe[0], pipe[1], out}) {
      if (fd >= 0) ::close(fd);
    }
    return std::unexpected(error);
  }
  return std::make_unique<PipeSplicedOutput>(out, in, pipe);
}

#else

std::expected<std::unique_ptr<SplicedOutput>, std::error_code> open_spliced_output(const std::filesystem::path&,
                                                                                    const std::filesystem::path&,
                                                                                    std::uint64_t) {
  return std::unexpected(std::make_error_code(std::errc::operation_not_supported));
}

#endif

}  // namespace bs
