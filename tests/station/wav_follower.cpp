#include "wav_follower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarnvik::soak {
namespace {

constexpr std::size_t kHeaderBytes = 44;
// Seconds of audio the pipe holds while the harness is busy, so that the station's
// player never waits on it (the most an unprivileged process may ask for).
constexpr int kPipeBytes = 1 << 20;

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

}  // namespace

WavFollower::~WavFollower() {
  if (fd_ >= 0) close(fd_);
}

bool WavFollower::MakePipe() {
  if (mkfifo(path_.c_str(), 0600) != 0) {
    error_ = "cannot make the pipe " + path_ + ": " + std::strerror(errno);
    return false;
  }
  // Not inherited by the station: a writer that holds a reading end of its own pipe
  // would wait for ever once the soak has gone, instead of failing with EPIPE.
  fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = "cannot open the pipe " + path_ + ": " + std::strerror(errno);
    return false;
  }
  pipe_ = true;
  fcntl(fd_, F_SETPIPE_SZ, kPipeBytes);  // best effort: the default still works at low rates
  return true;
}

bool WavFollower::Header(const unsigned char* h) {
  const unsigned format = h[20] | (h[21] << 8), channels = h[22] | (h[23] << 8), bits = h[34] | (h[35] << 8);
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 || std::memcmp(h + 36, "data", 4) != 0 ||
      format != 1 || channels != 1 || bits != 16) {
    error_ = path_ + " is not a 16-bit mono PCM WAV recording";
    return false;
  }
  rate_ = static_cast<int>(Le32(h + 24));
  return true;
}

bool WavFollower::Read(std::vector<std::int16_t>& out, std::size_t most) {
  out.clear();
  return pipe_ ? ReadPipe(out, most) : ReadFile(out, most);
}

bool WavFollower::ReadPipe(std::vector<std::int16_t>& out, std::size_t most) {
  if (ended_) return true;
  const std::size_t want = 2 * most + (rate_ == 0 ? kHeaderBytes : 0);
  while (pending_.size() < want) {
    unsigned char chunk[65536];
    const ssize_t n = read(fd_, chunk, std::min(sizeof chunk, want - pending_.size()));
    if (n > 0) {
      pending_.insert(pending_.end(), chunk, chunk + n);
    } else if (n == 0) {
      // No writer: not yet there before the first header, gone after it.
      ended_ = rate_ != 0 || !pending_.empty();
      break;
    } else if (errno == EAGAIN || errno == EINTR) {
      break;
    } else {
      error_ = "cannot read the pipe " + path_ + ": " + std::strerror(errno);
      return false;
    }
  }
  std::size_t used = 0;
  if (rate_ == 0) {
    if (pending_.size() < kHeaderBytes) return true;
    if (!Header(pending_.data())) return false;
    used = kHeaderBytes;
  }
  const std::size_t samples = (pending_.size() - used) / 2;
  out.resize(samples);
  std::memcpy(out.data(), pending_.data() + used, 2 * samples);  // little-endian, as on this machine
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used + 2 * samples));
  read_ += samples;
  return true;
}

bool WavFollower::ReadFile(std::vector<std::int16_t>& out, std::size_t most) {
  if (fd_ < 0) {
    fd_ = open(path_.c_str(), O_RDONLY);
    if (fd_ < 0) return true;  // not written yet
  }
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    error_ = "cannot stat " + path_;
    return false;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (rate_ == 0) {
    unsigned char h[kHeaderBytes];
    if (size < kHeaderBytes) return true;
    if (pread(fd_, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) {
      error_ = "cannot read the WAV header of " + path_;
      return false;
    }
    if (!Header(h)) return false;
  }
  const std::uint64_t available = (size - kHeaderBytes) / 2 - read_;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(available, most));
  if (n == 0) return true;
  out.resize(n);
  const auto at = static_cast<off_t>(kHeaderBytes + 2 * read_);
  if (pread(fd_, out.data(), 2 * n, at) != static_cast<ssize_t>(2 * n)) {
    out.clear();
    error_ = "cannot read " + path_ + " at byte " + std::to_string(at);
    return false;
  }
  read_ += n;
  return true;
}

}  // namespace tarnvik::soak
