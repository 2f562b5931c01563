#pragma once

// Reads a 16-bit mono WAV file while another process writes it: the header first, then
// whatever the data chunk has grown by since the last look. The size fields are not
// trusted (a writer patches them only when it finishes).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarnvik::soak {

class WavFollower {
 public:
  explicit WavFollower(std::string path) : path_(std::move(path)) {}
  WavFollower(const WavFollower&) = delete;
  WavFollower& operator=(const WavFollower&) = delete;
  ~WavFollower();

  // At most `most` new samples into out (replacing what it held); false with Error()
  // set when the file cannot be read or is not the WAV the writer promised.
  bool Read(std::vector<std::int16_t>& out, std::size_t most);
  int SampleRate() const { return rate_; }
  std::uint64_t SamplesRead() const { return read_; }
  const std::string& Error() const { return error_; }

 private:
  bool OpenAndReadHeader();

  std::string path_;
  std::FILE* file_ = nullptr;
  int rate_ = 0;
  std::uint64_t read_ = 0;
  std::string error_;
};

}  // namespace tarnvik::soak
