#include "wav_follower.h"

#include <sys/stat.h>

#include <cstring>

namespace tarnvik::soak {
namespace {

constexpr long kHeaderBytes = 44;

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

}  // namespace

WavFollower::~WavFollower() {
  if (file_) std::fclose(file_);
}

bool WavFollower::OpenAndReadHeader() {
  if (!file_) {
    file_ = std::fopen(path_.c_str(), "rb");
    if (!file_) return true;  // not written yet
  }
  struct stat st {};
  if (fstat(fileno(file_), &st) != 0 || st.st_size < kHeaderBytes) return true;
  unsigned char h[kHeaderBytes];
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fread(h, 1, sizeof h, file_) != sizeof h) {
    error_ = "cannot read the WAV header of " + path_;
    return false;
  }
  const std::uint16_t format = static_cast<std::uint16_t>(h[20] | (h[21] << 8));
  const std::uint16_t channels = static_cast<std::uint16_t>(h[22] | (h[23] << 8));
  const std::uint16_t bits = static_cast<std::uint16_t>(h[34] | (h[35] << 8));
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 || std::memcmp(h + 36, "data", 4) != 0 ||
      format != 1 || channels != 1 || bits != 16) {
    error_ = path_ + " is not a 16-bit mono PCM WAV file";
    return false;
  }
  rate_ = static_cast<int>(Le32(h + 24));
  return true;
}

bool WavFollower::Read(std::vector<std::int16_t>& out, std::size_t most) {
  out.clear();
  if (rate_ == 0) {
    if (!OpenAndReadHeader()) return false;
    if (rate_ == 0) return true;
  }
  struct stat st {};
  if (fstat(fileno(file_), &st) != 0) {
    error_ = "cannot stat " + path_;
    return false;
  }
  const auto bytes = static_cast<std::uint64_t>(st.st_size) - static_cast<std::uint64_t>(kHeaderBytes);
  const std::uint64_t available = bytes / 2 > read_ ? bytes / 2 - read_ : 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(available, most));
  if (n == 0) return true;
  out.resize(n);
  const auto at = static_cast<off_t>(kHeaderBytes + 2 * read_);
  if (fseeko(file_, at, SEEK_SET) != 0 || std::fread(out.data(), 2, n, file_) != n) {
    out.clear();
    error_ = "cannot read " + path_ + " at byte " + std::to_string(at);
    return false;
  }
  read_ += n;  // little-endian samples, as on this machine
  return true;
}

}  // namespace tarnvik::soak
