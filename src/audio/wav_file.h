#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarnvik {

// A 16-bit mono PCM WAVE file being written. Never throws: a failure leaves the
// writer failed with the errno text in Error(), and later appends are only counted.
// The sizes in its header follow the file at least once per second of audio, so a
// program killed while writing leaves a file that reads back to the last second.
// A named pipe is written as a stream: the sizes in its header are 0xFFFFFFFF (not
// known), nothing is patched at the end, and only the caller's limit applies, so a
// reader can take it for as long as the station runs.
class WavFileWriter {
 public:
  WavFileWriter() = default;
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;
  ~WavFileWriter();  // finishes a file still open

  // sampleLimit < 0: no limit. Finishes a file still open first. True when the file is
  // open, its header written or the writer failed in the writing.
  bool Create(const std::string& path, int sampleRate, std::int64_t sampleLimit = -1);
  // Little-endian 16-bit samples as a wave buffer holds them; an odd last byte is not
  // a sample and is dropped. Samples past the limit are counted, not written.
  bool Append(const std::uint8_t* bytes, std::size_t count);
  // Writes out the buffer and patches the RIFF and data sizes; true when the file is
  // complete.
  bool Finish();

  bool IsOpen() const noexcept { return file_ != nullptr; }
  bool IsStream() const noexcept { return stream_; }
  bool Failed() const noexcept { return failed_; }
  const std::string& Error() const noexcept { return error_; }
  std::int64_t SamplesAppended() const noexcept { return appended_; }
  std::int64_t SamplesWritten() const noexcept { return written_; }

 private:
  bool Flush();
  void Fail(int error);
  void PatchSizes();

  std::FILE* file_ = nullptr;
  std::vector<std::uint8_t> buffer_;
  std::int64_t limit_ = 0;
  bool limitIsFormats_ = false;  // the data chunk's own maximum, not the caller's
  bool stream_ = false;          // a pipe: no sizes, no seeking
  std::int64_t appended_ = 0;
  std::int64_t written_ = 0;  // taken into the file, buffered or not
  std::int64_t sampleRate_ = 0;
  std::int64_t sized_ = 0;    // written_ when the header's sizes were last brought up to date
  std::uint64_t onDisk_ = 0;  // bytes the file has accepted, header included
  bool failed_ = false;
  std::string error_;
};

// Reads a 16-bit mono PCM WAVE file. False with the reason in *error (when given),
// leaving sampleRate and samples as they were.
bool ReadWav(const std::string& path, int& sampleRate, std::vector<std::int16_t>& samples,
             std::string* error);

}  // namespace tarnvik
