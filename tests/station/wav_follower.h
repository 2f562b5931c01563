#pragma once

// Reads a 16-bit mono WAV recording while another process writes it, in pieces: from a
// named pipe (the soak's way: nothing piles up on disk, no size limit), or from a file
// as it grows. The header's size fields are not trusted (a file's are patched only when
// the writer finishes, a stream's are 0xFFFFFFFF).

#include <cstdint>
#include <string>
#include <vector>

namespace tarnvik::soak {

class WavFollower {
 public:
  explicit WavFollower(std::string path) : path_(std::move(path)) {}
  WavFollower(const WavFollower&) = delete;
  WavFollower& operator=(const WavFollower&) = delete;
  ~WavFollower();

  // Makes the path a named pipe and opens its reading end, so that the writer's open
  // does not wait. False with Error() set.
  bool MakePipe();
  // At most `most` new samples into out (replacing what it held); false with Error()
  // set when the recording cannot be read or is not the WAV the writer promised.
  bool Read(std::vector<std::int16_t>& out, std::size_t most);
  int SampleRate() const { return rate_; }
  std::uint64_t SamplesRead() const { return read_; }
  bool Ended() const { return ended_; }  // a pipe whose writer closed it
  const std::string& Error() const { return error_; }

 private:
  bool Header(const unsigned char* h);
  bool ReadPipe(std::vector<std::int16_t>& out, std::size_t most);
  bool ReadFile(std::vector<std::int16_t>& out, std::size_t most);

  std::string path_;
  int fd_ = -1;
  bool pipe_ = false;
  bool ended_ = false;
  std::vector<unsigned char> pending_;  // a pipe's bytes short of the header or a sample
  int rate_ = 0;
  std::uint64_t read_ = 0;
  std::string error_;
};

}  // namespace tarnvik::soak
