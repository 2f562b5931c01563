#include "audio/wav_file.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace tarnvik {
namespace {

// 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data chunk header.
constexpr std::size_t kHeaderBytes = 44;
constexpr std::size_t kBufferBytes = std::size_t{1} << 16;  // even: flushes end on a sample
// The RIFF size field counts 36 header bytes besides the data and is 32 bits wide.
constexpr std::int64_t kMaxSamples = (0xFFFFFFFFLL - 36) / 2;

void PutLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Low half first: 0x11223344 is stored as 44 33 22 11.
void PutLe32(std::uint8_t* p, std::uint32_t v) {
  PutLe16(p, v & 0xFFFF);
  PutLe16(p + 2, v >> 16);
}

std::uint32_t GetLe16(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }

std::uint32_t GetLe32(const std::uint8_t* p) { return GetLe16(p) | (GetLe16(p + 2) << 16); }

void FillHeader(std::uint8_t* h, int sampleRate, std::uint32_t dataBytes) {
  const auto rate = static_cast<std::uint32_t>(sampleRate);
  std::memcpy(h, "RIFF", 4);
  PutLe32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);  // PCM
  PutLe16(h + 22, 1);  // mono
  PutLe32(h + 24, rate);
  PutLe32(h + 28, 2 * rate);
  PutLe16(h + 32, 2);
  PutLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, dataBytes);
}

// errno is not always set by a failing stdio call; the text must still say something.
int LastError() { return errno != 0 ? errno : EIO; }

}  // namespace

// The result is lost here; a caller that must know about a late write or close error calls Finish
// first.
WavFileWriter::~WavFileWriter() { Finish(); }

bool WavFileWriter::Create(const std::string& path, int sampleRate, std::int64_t sampleLimit) {
  Finish();
  failed_ = false;
  error_.clear();
  appended_ = written_ = 0;
  sized_ = 0;
  sampleRate_ = sampleRate;
  onDisk_ = 0;
  stream_ = false;
  limitIsFormats_ = sampleLimit < 0 || sampleLimit > kMaxSamples;
  limit_ = limitIsFormats_ ? kMaxSamples : sampleLimit;
  if (sampleRate <= 0 || sampleRate > 0x7FFFFFFF / 2) {
    Fail(EINVAL);
    return false;
  }
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    Fail(LastError());
    return false;
  }
  // Our own buffer, so a short write tells exactly how much reached the file.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  struct stat st {};
  stream_ = fstat(fileno(file_), &st) == 0 && S_ISFIFO(st.st_mode);
  if (stream_) {
    limit_ = sampleLimit < 0 ? INT64_MAX : sampleLimit;
    limitIsFormats_ = false;
  }
  try {
    buffer_.reserve(kBufferBytes);
  } catch (const std::bad_alloc&) {
    std::fclose(file_);
    file_ = nullptr;
    Fail(ENOMEM);
    return false;
  }
  buffer_.assign(kHeaderBytes, 0);
  FillHeader(buffer_.data(), sampleRate, 0);
  if (stream_) {
    PutLe32(buffer_.data() + 4, 0xFFFFFFFF);
    PutLe32(buffer_.data() + 40, 0xFFFFFFFF);
    return true;
  }
  // On disk at once: a file cut short before its first second is still a WAV file. A
  // header that cannot be written fails the writer as any later write would, and the
  // first Append says so.
  Flush();
  return true;
}

bool WavFileWriter::Append(const std::uint8_t* bytes, std::size_t count) {
  if (file_ == nullptr) return false;
  const auto samples = static_cast<std::int64_t>(count / 2);
  appended_ += samples;
  if (failed_) return false;
  const std::int64_t taken = std::min(samples, limit_ - written_);
  written_ += taken;
  auto left = static_cast<std::size_t>(taken) * 2;
  while (left > 0) {
    const std::size_t n = std::min(left, kBufferBytes - buffer_.size());
    buffer_.insert(buffer_.end(), bytes, bytes + n);
    bytes += n;
    left -= n;
    if (buffer_.size() == kBufferBytes && !Flush()) return false;
  }
  if (taken < samples && limitIsFormats_) {
    Flush();
    Fail(EFBIG);
  }
  // A second more since the sizes were last right: the file on disk says so too.
  if (!stream_ && !failed_ && written_ - sized_ >= sampleRate_) {
    sized_ = written_;
    if (Flush()) {
      PatchSizes();
      errno = 0;
      if (!failed_ && std::fseek(file_, 0, SEEK_END) != 0) Fail(LastError());
    }
  }
  return !failed_;
}

bool WavFileWriter::Flush() {
  if (!buffer_.empty() && !failed_) {
    errno = 0;
    // A pipe whose reader has gone fails the write with EPIPE; it must not end the
    // program with SIGPIPE. The signal is blocked in this thread only and, if raised,
    // taken before it is unblocked.
    sigset_t pipe, before;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    if (stream_) pthread_sigmask(SIG_BLOCK, &pipe, &before);
    const std::size_t done = std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    // Saved before the signal calls below can change errno.
    const int error = LastError();
    if (stream_) {
      const timespec none{};
      // The zero time-out only collects a signal already pending; it never sleeps.
      if (done != buffer_.size() && error == EPIPE) sigtimedwait(&pipe, nullptr, &none);
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    // Counts a partial write too, because PatchSizes relies on the true file length.
    onDisk_ += done;
    if (done != buffer_.size()) Fail(error);
  }
  buffer_.clear();
  return !failed_;
}

void WavFileWriter::PatchSizes() {
  // After a failure too: what reached the disk stays a readable file.
  if (stream_ || onDisk_ < kHeaderBytes) return;
  // A write cut off inside a sample leaves an odd byte, which the size leaves out: 1047 bytes on
  // disk give 1003, stored as 1002.
  const auto dataBytes = static_cast<std::uint32_t>((onDisk_ - kHeaderBytes) & ~std::uint64_t{1});
  std::uint8_t size[4];
  errno = 0;
  PutLe32(size, 36 + dataBytes);
  bool ok = std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
  PutLe32(size, dataBytes);
  ok = ok && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
  if (!ok) Fail(LastError());
}

bool WavFileWriter::Finish() {
  // Repeated calls are harmless and return the outcome of the last file.
  if (file_ == nullptr) return !failed_;
  Flush();
  PatchSizes();
  errno = 0;
  if (std::fclose(file_) != 0) Fail(LastError());
  file_ = nullptr;
  buffer_ = {};
  return !failed_;
}

void WavFileWriter::Fail(int error) {
  // Keeps the root cause: a close that fails after a full disk does not replace the first text.
  if (failed_) return;
  failed_ = true;
  error_ = std::strerror(error);
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool ReadExact(std::FILE* f, void* to, std::size_t n) { return std::fread(to, 1, n, f) == n; }

}  // namespace

// sampleRate and samples change only on success, and error only on failure. The first data chunk
// ends the search.
bool ReadWav(const std::string& path, int& sampleRate, std::vector<std::int16_t>& samples,
             std::string* error) {
  const auto fail = [error](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
  };
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return fail(std::strerror(LastError()));
  std::FILE* f = file.get();
  if (std::fseek(f, 0, SEEK_END) != 0) return fail(std::strerror(LastError()));
  const long end = std::ftell(f);
  if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) return fail(std::strerror(LastError()));
  const auto size = static_cast<std::uint64_t>(end);

  std::uint8_t riff[12];
  if (size < sizeof riff || !ReadExact(f, riff, sizeof riff) ||
      std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return fail("not a RIFF/WAVE file");
  }
  std::uint64_t pos = sizeof riff;
  int rate = 0;
  // Fewer than 8 trailing bytes cannot hold a chunk header and are ignored.
  while (pos + 8 <= size) {
    std::uint8_t chunk[8];
    if (std::fseek(f, static_cast<long>(pos), SEEK_SET) != 0 || !ReadExact(f, chunk, 8)) {
      return fail("cannot read a chunk header");
    }
    // Still at most size, thanks to the loop condition, so the unsigned size - pos below cannot
    // wrap.
    pos += 8;
    const std::uint64_t length = GetLe32(chunk + 4);
    // Sizes come from the file; the file's own length is the bound, so garbage cannot
    // make us allocate gigabytes.
    if (length > size - pos) return fail("a chunk runs past the end of the file");
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // A longer format chunk is accepted; the rest is skipped because each round seeks to pos.
      std::uint8_t fmt[16];
      if (length < sizeof fmt || !ReadExact(f, fmt, sizeof fmt)) {
        return fail("format chunk too short");
      }
      if (GetLe16(fmt) != 1 || GetLe16(fmt + 2) != 1 || GetLe16(fmt + 12) != 2 ||
          GetLe16(fmt + 14) != 16) {
        return fail("not 16-bit mono PCM");
      }
      const std::uint32_t r = GetLe32(fmt + 4);
      if (r == 0 || r > 0x7FFFFFFF) return fail("bad sample rate");
      rate = static_cast<int>(r);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (rate == 0) return fail("data chunk before the format chunk");
      try {
        // Rounds down to whole samples: a length of 7 reads 6 bytes, giving 3 samples.
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(length / 2) * 2);
        if (!ReadExact(f, raw.data(), raw.size())) return fail("cannot read the data chunk");
        std::vector<std::int16_t> out(raw.size() / 2);
        for (std::size_t i = 0; i < out.size(); ++i) {
          // The cast restores the sign: 0xFFFE becomes -2.
          out[i] = static_cast<std::int16_t>(GetLe16(&raw[2 * i]));
        }
        sampleRate = rate;
        samples = std::move(out);
        return true;
      } catch (const std::bad_alloc&) {
        return fail(std::strerror(ENOMEM));
      }
    }
    // A chunk of length 5 advances by 6.
    pos += length + (length & 1);  // chunks are padded to even sizes
  }
  return fail(rate == 0 ? "no format chunk" : "no data chunk");
}

}  // namespace tarnvik
