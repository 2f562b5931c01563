/*
 * Checks WAV writing and reading and the sinks that play into a file or nowhere, using real files,
 * threads and the steady clock. A repeatable signal goes as bytes into a WavFileWriter, or as
 * blocks into a sink, and ReadWav or a raw byte read then shows what arrived. The byte helpers
 * build their own little-endian data, so the expected values do not come from the code under test.
 * Sinks share one queue rule: playing starts with the second block, and a Write that makes three
 * waiting blocks returns once one has played. The paced sinks play by the clock, whereas
 * DrivenRenderSink plays when PlayNext is called, so its tests need a second thread as soon as a
 * third block is queued.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "audio/driven_render_sink.h"
#include "audio/wav_file_sink.h"
#include "audio/wav_file.h"

namespace tarnvik {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;
using Clock = std::chrono::steady_clock;

// How long a wait for something that must happen may take before the test gives up.
constexpr auto kPatience = 20s;

// A directory for one test, deleted with its contents at the end of the scope. Tests declare it
// before the writers and sinks that use it, so it is destroyed after they have let go of their
// files.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    // Two random numbers in the name keep test programs that run at the same time out of each
    // other's directories.
    path_ = std::filesystem::temp_directory_path() /
            ("tarnvik-devices-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directory(path_);
  }
  // A copy would delete the directory while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // The overload with an error code does not throw for a failed removal; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened gives an empty vector, so a missing file shows up as a failed
// comparison and not as an exception.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Opening for output truncates, so one path can take a series of files without bytes left over
// from a longer one.
void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Appends the low bytes of value, lowest first, and drops the bits above them. With value 22050,
// which is 0x5622, and bytes 4 it appends 22 56 00 00 in hex.
void AppendLe(Bytes& to, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Two bytes a sample, in two's complement: -6 becomes FA FF. The result is twice as long as the
// input, which is why tests index it with 2 * at.
Bytes LittleEndian(const Samples& samples) {
  Bytes bytes;
  for (std::int16_t s : samples) AppendLe(bytes, static_cast<std::uint16_t>(s), 2);
  return bytes;
}

// Full-range values with both extremes, so byte order and sign both show.
Samples TestSignal(std::size_t count, std::uint32_t seed) {
  Samples s(count);
  std::uint32_t x = seed;
  for (auto& v : s) {
    // The unsigned arithmetic wraps, so the same count and seed give the same samples in any run.
    // The sample is taken from the upper 16 bits because the low bits of such a generator repeat
    // after short periods.
    x = x * 1664525u + 1013904223u;
    v = static_cast<std::int16_t>(x >> 16);
  }
  // The extremes replace generated values, so the length stays count. A single sample is -32768;
  // from two samples on, the last is 32767.
  if (count > 0) s.front() = -32768;
  if (count > 1) s.back() = 32767;
  return s;
}

// An n past the end gives the whole signal, so a limit of 20000 on 10321 samples needs no special
// case.
Samples Prefix(const Samples& s, std::size_t n) {
  return Samples(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(n, s.size())));
}

// RIFF pieces for files the writer would never make.
Bytes Chunk(const char* id, const Bytes& payload) {
  // The id must have at least four characters, of which the first four are taken; "fmt " therefore
  // needs its trailing space.
  Bytes c(id, id + 4);
  AppendLe(c, static_cast<std::uint32_t>(payload.size()), 4);
  c.insert(c.end(), payload.begin(), payload.end());
  // RIFF chunks start on even offsets. The size field written above leaves the pad byte out: a
  // payload of 3 bytes has size 3 and takes 8 + 3 + 1 = 12 bytes.
  if (payload.size() % 2 != 0) c.push_back(0);
  return c;
}

Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body = {'W', 'A', 'V', 'E'};
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes riff = {'R', 'I', 'F', 'F'};
  // The size counts "WAVE" and the chunks with their padding, but not the 8 bytes of "RIFF" and
  // the size itself. A 24-byte format chunk and a 208-byte data chunk give 4 + 24 + 208 = 236 in a
  // file of 244 bytes.
  AppendLe(riff, static_cast<std::uint32_t>(body.size()), 4);
  riff.insert(riff.end(), body.begin(), body.end());
  return riff;
}

// The payload of a format chunk, 16 bytes plus extra zeros. The derived fields follow from the
// arguments, so a stereo or 8-bit case is consistent in itself: mono, 16 bits at 8000 gives a
// frame of 2 bytes and 16000 bytes a second.
Bytes Fmt(int tag, int channels, int rate, int bits, std::size_t extra = 0) {
  const int align = channels * bits / 8;
  Bytes f;
  AppendLe(f, static_cast<std::uint32_t>(tag), 2);
  AppendLe(f, static_cast<std::uint32_t>(channels), 2);
  AppendLe(f, static_cast<std::uint32_t>(rate), 4);
  AppendLe(f, static_cast<std::uint32_t>(rate * align), 4);
  AppendLe(f, static_cast<std::uint32_t>(align), 2);
  AppendLe(f, static_cast<std::uint32_t>(bits), 2);
  f.resize(f.size() + extra, 0);
  return f;
}

TEST(WavFileWriter, WritesTheCanonicalHeaderLittleEndian) {
  const TempDir dir;
  const std::string path = dir.File("header.wav");
  WavFileWriter writer;
  ASSERT_TRUE(writer.Create(path, 22050)) << writer.Error();
  const Bytes data = {0x01, 0x00, 0xFE, 0xFF, 0x34, 0x12};
  ASSERT_TRUE(writer.Append(data.data(), data.size()));
  ASSERT_TRUE(writer.Finish()) << writer.Error();
  // The RIFF size is 36 header bytes after the size field plus 6 of data, 42. The rate 22050 is
  // 0x5622 and the byte rate 44100 is 0xAC44, both stored low byte first.
  const Bytes expected = {'R', 'I', 'F', 'F', 42, 0, 0, 0, 'W', 'A', 'V', 'E',
                          'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                          0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0,
                          'd', 'a', 't', 'a', 6, 0, 0, 0,
                          0x01, 0x00, 0xFE, 0xFF, 0x34, 0x12};
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST(WavFileWriter, RoundTripsThroughReadWav) {
  struct Case {
    const char* name;
    std::size_t samples;
    std::size_t piece;
    // In samples; -1 means no limit.
    std::int64_t limit;
    bool finish;  // else the destructor finishes
  };
  const Case cases[] = {
      {"empty", 0, 1, -1, true},
      {"one sample", 1, 1, -1, true},
      {"odd count in odd pieces", 4097, 7, -1, true},
      {"more than the write buffer, left to the destructor", 100003, 4099, -1, false},
      {"limit inside a piece", 5000, 333, 1234, true},
      {"limit on a piece boundary", 999, 333, 666, true},
      {"limit zero", 5000, 5000, 0, true},
      {"limit beyond the end", 10, 3, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string path = dir.File("round.wav");
    const Samples signal = TestSignal(c.samples, static_cast<std::uint32_t>(c.samples));
    const Bytes bytes = LittleEndian(signal);
    // Samples past the limit are accepted but not stored. With limit 1234 and pieces of 333, three
    // pieces fit whole (999) and the fourth gives 235 samples.
    const std::size_t written =
        c.limit < 0 ? c.samples : std::min(c.samples, static_cast<std::size_t>(c.limit));
    {
      // The scope ends before the file is checked, because in the cases without Finish it is the
      // destructor that completes the file.
      WavFileWriter writer;
      ASSERT_TRUE(writer.Create(path, 11025, c.limit)) << writer.Error();
      // The last piece may be shorter: 4097 samples in sevens are 585 pieces and one of 2. With no
      // samples the loop does not run, and the file is the 44-byte header alone.
      for (std::size_t at = 0; at < c.samples; at += c.piece) {
        const std::size_t n = std::min(c.piece, c.samples - at);
        ASSERT_TRUE(writer.Append(bytes.data() + 2 * at, 2 * n));
      }
      // The appended count goes on past the limit while the written count stops there, so the two
      // differ in the cases that are cut.
      EXPECT_EQ(writer.SamplesAppended(), static_cast<std::int64_t>(c.samples));
      EXPECT_EQ(writer.SamplesWritten(), static_cast<std::int64_t>(written));
      if (c.finish) {
        EXPECT_TRUE(writer.Finish()) << writer.Error();
      }
    }
    EXPECT_EQ(std::filesystem::file_size(path), 44 + 2 * written);
    int rate = 0;
    Samples read;
    std::string error;
    ASSERT_TRUE(ReadWav(path, rate, read, &error)) << error;
    EXPECT_EQ(rate, 11025);
    EXPECT_EQ(read, Prefix(signal, written));
  }
}

// The header follows the file while it grows: a program killed while writing leaves a
// file that reads back whole to the last second, as a copy taken at that moment shows.
TEST(WavFileWriter, TheHeaderFollowsTheFileEverySecond) {
  const TempDir dir;
  const std::string path = dir.File("growing.wav");
  // 24500 samples are a little over three seconds, so the last part second becomes readable
  // through Finish and not through a full second.
  const Samples signal = TestSignal(3 * 8000 + 500, 7);
  const Bytes bytes = LittleEndian(signal);
  WavFileWriter writer;
  ASSERT_TRUE(writer.Create(path, 8000)) << writer.Error();
  // Reads the file while the writer still has it open. ReadWav refuses a data size past the end of
  // the file, so success also means the header does not run ahead of the samples on disk.
  auto readNow = [&](std::size_t& samples) {
    int rate = 0;
    Samples read;
    std::string error;
    if (!ReadWav(path, rate, read, &error)) return testing::AssertionFailure() << error;
    samples = read.size();
    if (read != Prefix(signal, read.size())) return testing::AssertionFailure() << "not the samples written";
    return testing::AssertionSuccess();
  };
  // Starts at a value the fresh file must not give, so that the 0 has to come from reading the
  // header.
  std::size_t samples = 1;
  EXPECT_TRUE(readNow(samples));
  EXPECT_EQ(samples, 0u);
  for (std::size_t at = 0; at < signal.size(); at += 1000) {
    const std::size_t n = std::min<std::size_t>(1000, signal.size() - at);
    ASSERT_TRUE(writer.Append(bytes.data() + 2 * at, 2 * n));
    // Whole seconds appended so far, rounded down. After 9000 samples this is 1, and the file must
    // read back with 8000 to 9000 samples.
    const std::size_t seconds = (at + n) / 8000;
    ASSERT_TRUE(readNow(samples)) << "after " << at + n;
    EXPECT_GE(samples, seconds * 8000) << "after " << at + n;
    EXPECT_LE(samples, at + n);
  }
  ASSERT_TRUE(writer.Finish()) << writer.Error();
  ASSERT_TRUE(readNow(samples));
  EXPECT_EQ(samples, signal.size());
  EXPECT_EQ(std::filesystem::file_size(path), 44 + 2 * signal.size());
}

TEST(WavFileWriter, ReportsAFileThatCannotBeCreated) {
  const TempDir dir;
  WavFileWriter writer;
  EXPECT_FALSE(writer.Create(dir.File("missing/out.wav"), 8000));
  EXPECT_TRUE(writer.Failed());
  EXPECT_EQ(writer.Error(), std::strerror(ENOENT));
  // After a failed Create, Append must return false and not pretend to take the data.
  const Bytes data(8, 0);
  EXPECT_FALSE(writer.Append(data.data(), data.size()));
}

// A reader at the other end of a named pipe takes the recording for as long as the
// station runs: a header that names no size, then every sample, nothing patched.
TEST(WavFileWriter, StreamsIntoANamedPipe) {
  const TempDir dir;
  const std::string path = dir.File("stream.wav");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
  // Opening a named pipe normally waits for the other end, so the reader has to be on its own
  // thread before Create is called.
  auto reader = std::async(std::launch::async, [&] {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  const Samples signal = TestSignal(100003, 7);
  const Bytes bytes = LittleEndian(signal);
  {
    // The reader collects bytes until the pipe's writing end is closed. The writer must be gone by
    // the end of this scope, or reader.get() below would wait for good.
    WavFileWriter writer;
    ASSERT_TRUE(writer.Create(path, 8000)) << writer.Error();
    EXPECT_TRUE(writer.IsStream());
    for (std::size_t at = 0; at < bytes.size(); at += 4098)
      ASSERT_TRUE(writer.Append(bytes.data() + at, std::min<std::size_t>(4098, bytes.size() - at)));
    EXPECT_TRUE(writer.Finish()) << writer.Error();
  }
  const Bytes got = reader.get();
  ASSERT_EQ(got.size(), 44 + bytes.size());
  const Bytes unknown = {0xFF, 0xFF, 0xFF, 0xFF};
  // Offset 4 holds the RIFF size and offset 40 the data size. A pipe cannot be rewound to fill
  // them in, so both stay at the largest 32-bit value.
  EXPECT_EQ(Bytes(got.begin() + 4, got.begin() + 8), unknown);
  EXPECT_EQ(Bytes(got.begin() + 40, got.begin() + 44), unknown);
  EXPECT_EQ(Bytes(got.begin() + 44, got.end()), bytes);
}

// The reader going away fails the writer, as a full disk does; it does not end the
// program with SIGPIPE.
TEST(WavFileWriter, AReaderThatGoesFailsTheStream) {
  const TempDir dir;
  const std::string path = dir.File("gone.wav");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
  // Takes just the header's 44 bytes; the stream's destructor then closes the only reading end.
  auto reader = std::async(std::launch::async, [&] {
    std::ifstream in(path, std::ios::binary);
    char first[44];
    in.read(first, sizeof first);
  });
  WavFileWriter writer;
  ASSERT_TRUE(writer.Create(path, 8000)) << writer.Error();
  const Bytes data(1 << 20, 0);
  bool ok = true;
  // Up to 64 MiB go in, far more than a pipe buffers, so Append cannot keep succeeding once nobody
  // reads. The loop stops at the first failure, before another error could replace the one checked
  // below.
  for (int i = 0; i < 64 && ok; ++i) ok = writer.Append(data.data(), data.size());
  reader.get();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(writer.Failed());
  EXPECT_EQ(writer.Error(), std::strerror(EPIPE));
}

TEST(ReadWav, SkipsUnknownChunksAndFormatExtensions) {
  const TempDir dir;
  const std::string path = dir.File("chunks.wav");
  // Covers three things to skip: two extra bytes in the format chunk, a chunk of odd length whose
  // pad byte must be stepped over to find the data, and a chunk after the data.
  WriteBytes(path, Riff({Chunk("fmt ", Fmt(1, 1, 44100, 16, 2)), Chunk("LIST", {1, 2, 3}),
                         Chunk("data", LittleEndian({5, -6, 7})), Chunk("cue ", {9})}));
  int rate = 0;
  Samples samples;
  std::string error;
  ASSERT_TRUE(ReadWav(path, rate, samples, &error)) << error;
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(samples, (Samples{5, -6, 7}));
}

TEST(ReadWav, RejectsWhatIsNotAWholeMonoPcm16File) {
  const Bytes data = Chunk("data", LittleEndian(TestSignal(100, 3)));
  const Bytes fmt = Chunk("fmt ", Fmt(1, 1, 8000, 16));
  const Bytes good = Riff({fmt, data});
  // Overwrites bytes of the valid file at an offset: 3 is the last letter of RIFF, 8 the form type
  // and 40 the data size. The length stays the same, so the change itself is the only thing wrong.
  const auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  Bytes garbage(64);
  // The fixed seed gives the same garbage in each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (auto& b : garbage) b = static_cast<std::uint8_t>(random());
  Bytes shortFmt = Fmt(1, 1, 8000, 16);
  // 14 bytes leave out the last field, the bits per sample.
  shortFmt.resize(14);

  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"garbage", garbage},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 30)},
      {"cut inside the data", Bytes(good.begin(), good.end() - 51)},
      {"data size far past the end", with(40, {0xF0, 0xFF, 0xFF, 0x7F})},
      {"RIFX", with(3, {'X'})},
      {"not WAVE", with(8, {'A', 'V', 'I', ' '})},
      {"stereo", Riff({Chunk("fmt ", Fmt(1, 2, 8000, 16)), data})},
      {"8 bit", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), data})},
      {"float", Riff({Chunk("fmt ", Fmt(3, 1, 8000, 32)), data})},
      {"rate zero", Riff({Chunk("fmt ", Fmt(1, 1, 0, 16)), data})},
      {"format chunk too short", Riff({Chunk("fmt ", shortFmt), data})},
      {"data before the format", Riff({data, fmt})},
      {"no data chunk", Riff({fmt})},
  };
  const TempDir dir;
  const std::string path = dir.File("bad.wav");
  {
    // The control: the unchanged file must read, or the rejections below would prove nothing about
    // the single change in each case. It also shows that the error pointer may be null.
    WriteBytes(path, good);
    int rate = 0;
    Samples samples;
    ASSERT_TRUE(ReadWav(path, rate, samples, nullptr)) << "the unspoilt file";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, c.bytes);
    // Values ReadWav would not leave by chance. They must survive the failure, which shows that a
    // rejected file changes neither output.
    int rate = -1;
    Samples samples = {42};
    std::string error;
    EXPECT_FALSE(ReadWav(path, rate, samples, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(rate, -1);
    EXPECT_EQ(samples, Samples{42});
  }
  int rate = 0;
  Samples samples;
  std::string error;
  EXPECT_FALSE(ReadWav(dir.File("absent.wav"), rate, samples, &error));
  EXPECT_EQ(error, std::strerror(ENOENT));
}

// The view owns nothing. A temporary block given to Write lives until that call's full expression
// ends, so a sink must not keep the view beyond it.
std::span<const std::int16_t> View(const Samples& s) { return {s.data(), s.size()}; }

// Writes blocks as the engine does, on a thread of its own: a Write returns only once
// fewer than three blocks wait to play.
class Writer {
 public:
  explicit Writer(SoundSink& sink) : sink_(sink) {}
  ~Writer() { Join(); }
  // The earlier thread is joined first, because assigning to a running std::thread ends the
  // program. The block moves into the lambda, which keeps the samples alive for as long as the
  // call on the other thread needs them.
  void Write(Samples block) {
    Join();
    thread_ = std::thread([this, block = std::move(block)] { result_ = sink_.Write(View(block)); });
  }
  // result_ is written on the other thread and read after the join, so it needs no lock. Calling
  // it again returns the same result, and before the first Write it gives kNone.
  AudioFailure Join() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  SoundSink& sink_;
  std::thread thread_;
  AudioFailure result_ = AudioFailure::kNone;
};

TEST(WavFileSink, PlaysTheQueueInOrderNoFasterThanRealTime) {
  const TempDir dir;
  const std::string path = dir.File("paced.wav");
  WavFileSink sink(path);
  const auto begin = Clock::now();
  ASSERT_EQ(sink.Open(-1, 8000, 1024), AudioFailure::kNone);
  Samples all;
  for (std::uint32_t i = 0; i < 8; ++i) {
    // Seven blocks of 1024 and one of 333 make 7501 samples; the short last block must be played
    // too.
    const Samples s = TestSignal(i == 7 ? 333 : 1024, i + 1);
    ASSERT_EQ(sink.Write(View(s)), AudioFailure::kNone);
    all.insert(all.end(), s.begin(), s.end());
  }
  ASSERT_EQ(sink.Drain(), AudioFailure::kNone);
  const auto elapsed = Clock::now() - begin;
  sink.Close();

  // The bound is below the nominal time to leave room for how the sink paces its blocks. There is
  // no upper bound, since a busy machine may take longer.
  EXPECT_GE(elapsed, 700ms) << "7501 samples are 0.94 s at 8000 a second";
  EXPECT_FALSE(sink.FileFailed()) << sink.FileError();
  int rate = 0;
  Samples written;
  std::string error;
  ASSERT_TRUE(ReadWav(path, rate, written, &error)) << error;
  EXPECT_EQ(rate, 8000);
  EXPECT_EQ(written, all);
}

TEST(WavFileSink, TimeDoesNotPileUpWhileTheQueueIsDry) {
  const auto sink = MakeNullSink();
  ASSERT_EQ(sink->Open(-1, 8000, 1600), AudioFailure::kNone);  // 0.2 s a block
  ASSERT_EQ(sink->Write(View(Samples(1600))), AudioFailure::kNone);
  ASSERT_EQ(sink->Write(View(Samples(1600))), AudioFailure::kNone);
  ASSERT_EQ(sink->Drain(), AudioFailure::kNone);
  EXPECT_EQ(sink->Underflows(), 1u) << "played all it had";
  // Were playing time counted on through the pause, the next two blocks would already be overdue
  // and play at once, and the check below would fail.
  std::this_thread::sleep_for(500ms);  // the card plays silence meanwhile
  const auto begin = Clock::now();
  ASSERT_EQ(sink->Write(View(Samples(1600))), AudioFailure::kNone);
  ASSERT_EQ(sink->Write(View(Samples(1600))), AudioFailure::kNone);
  ASSERT_EQ(sink->Drain(), AudioFailure::kNone);
  EXPECT_GE(Clock::now() - begin, 300ms) << "two blocks of 0.2 s";
  sink->Close();
}

TEST(WavFileSink, TheFirstBlockWaitsForTheSecond) {
  const auto sink = MakeNullSink();
  ASSERT_EQ(sink->Open(-1, 8000, 80), AudioFailure::kNone);  // 10 ms a block
  ASSERT_EQ(sink->Write(View(Samples(80))), AudioFailure::kNone);
  // Time for thirty blocks of this length, so a first block played without waiting would have run
  // out by now and been counted as an underflow.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(sink->Underflows(), 0u) << "one block played alone, and the card ran dry";
  ASSERT_EQ(sink->Write(View(Samples(80))), AudioFailure::kNone);
  ASSERT_EQ(sink->Drain(), AudioFailure::kNone);
  EXPECT_EQ(sink->Underflows(), 1u);
  sink->Close();
}

// Close waits for what is queued and nothing more: after a card that stopped taking
// blocks, nothing is.
TEST(WavFileSink, AStalledWriteTimesOutAndCloseDropsTheRest) {
  const auto sink = MakeNullSink();
  ASSERT_EQ(sink->Open(-1, 8000, 80000), AudioFailure::kNone);  // 10 s a block
  ASSERT_EQ(sink->Write(View(Samples(80000))), AudioFailure::kNone);
  ASSERT_EQ(sink->Write(View(Samples(80000))), AudioFailure::kNone);
  // The first two writes return because fewer than three blocks wait. This one makes three, and
  // the first block needs 10 s, so the call can end only by its timeout.
  EXPECT_EQ(sink->Write(View(Samples(80000))), AudioFailure::kTimedOut) << "no block plays within 2 s";
  const auto begin = Clock::now();
  sink->Close();
  EXPECT_LT(Clock::now() - begin, 5s) << "Close played out 20 s of blocks after the failure";
}

TEST(FileAndNullSinks, OpenOnlyTheirOneDevice) {
  struct Kind {
    const char* name;
    // Makes a new sink for each case, so no state carries over; the null sink has no use for the
    // path.
    std::function<std::unique_ptr<SoundSink>(const std::string&)> make;
  };
  const Kind kinds[] = {
      {"null", [](const std::string&) { return MakeNullSink(); }},
      {"paced WAV", [](const std::string& p) -> std::unique_ptr<SoundSink> { return std::make_unique<WavFileSink>(p); }},
      {"driven WAV",
       [](const std::string& p) -> std::unique_ptr<SoundSink> { return std::make_unique<DrivenRenderSink>(p, -1); }},
  };
  struct Case {
    int device;
    int rate;
    AudioFailure expected;
  };
  // Devices -1 and 0 both open. Device 3 with rate 0 is wrong twice and must report the device, so
  // the device is judged before the rate.
  const Case cases[] = {
      {-1, 8000, AudioFailure::kNone},          {0, 44100, AudioFailure::kNone},
      {1, 8000, AudioFailure::kNoSuchDevice},   {-2, 8000, AudioFailure::kNoSuchDevice},
      {3, 0, AudioFailure::kNoSuchDevice},      {-1, 0, AudioFailure::kUnknown},
      {0, -8000, AudioFailure::kUnknown},
  };
  const TempDir dir;
  for (const Kind& kind : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + " device " + std::to_string(c.device) + " rate " + std::to_string(c.rate));
      const auto sink = kind.make(dir.File("open.wav"));
      EXPECT_EQ(sink->Open(c.device, c.rate, 100), c.expected);
      if (c.expected == AudioFailure::kNone) {
        // A second Open on an open sink is refused, even with the same arguments.
        EXPECT_EQ(sink->Open(c.device, c.rate, 100), AudioFailure::kDeviceInUse);
      } else {
        EXPECT_EQ(sink->Write(View(Samples(100))), AudioFailure::kNotOpen);
      }
      // Close is called twice, and also after an Open that failed, so it must cope with a sink
      // that is not open.
      sink->Close();
      sink->Close();
    }
  }
}

template <class Sink>
void ExpectCannotCreate(Sink& sink) {
  // Open gives only the general kCannotEnable; the system's reason is kept in FileError.
  EXPECT_EQ(sink.Open(-1, 8000, 100), AudioFailure::kCannotEnable);
  EXPECT_TRUE(sink.FileFailed());
  EXPECT_EQ(sink.FileError(), std::strerror(ENOENT));
}

TEST(FileAndNullSinks, AFileThatCannotBeCreatedDisablesTheSink) {
  const TempDir dir;
  const std::string path = dir.File("missing/out.wav");
  {
    SCOPED_TRACE("paced");
    std::vector<std::string> told;
    WavFileSink sink(path, [&](const std::string& error) { told.push_back(error); });
    ExpectCannotCreate(sink);
    // Comparing the whole vector also proves that the callback ran exactly once.
    EXPECT_EQ(told, std::vector<std::string>{std::strerror(ENOENT)});
  }
  {
    SCOPED_TRACE("driven");
    DrivenRenderSink sink(path, -1);
    ExpectCannotCreate(sink);
  }
}

TEST(DrivenRenderSink, PlaysOnlyWhenEnoughIsQueued) {
  const TempDir dir;
  const std::string path = dir.File("driven.wav");
  DrivenRenderSink sink(path, -1);
  const Samples s0 = TestSignal(100, 1), s1 = TestSignal(100, 2), s2 = TestSignal(100, 3),
                s3 = TestSignal(37, 4);
  ASSERT_EQ(sink.Open(-1, 8000, 100), AudioFailure::kNone);
  ASSERT_EQ(sink.Write(View(s0)), AudioFailure::kNone);
  // PlayNext takes the number of blocks that must be queued and the longest wait, and returns the
  // samples played, or 0 if the wait runs out.
  EXPECT_EQ(sink.PlayNext(1, 20ms), 0) << "one block waits for the second";
  ASSERT_EQ(sink.Write(View(s1)), AudioFailure::kNone);
  EXPECT_EQ(sink.PlayNext(3, 20ms), 0) << "two queued";
  EXPECT_FALSE(sink.WaitUntilPlayable(3, 20ms));
  // The third Write waits for a block to play, and this thread is the one that plays. Made here
  // directly, it could not be answered, hence the second thread.
  Writer writer(sink);
  writer.Write(s2);  // returns once a block has played
  EXPECT_TRUE(sink.WaitUntilPlayable(3, kPatience));
  EXPECT_EQ(sink.PlayNext(3, kPatience), 100);
  EXPECT_EQ(writer.Join(), AudioFailure::kNone);
  EXPECT_EQ(sink.PlayNext(3, 20ms), 0);
  // Two blocks are left after the first has played: too few for a demand of three, enough for a
  // demand of two.
  EXPECT_EQ(sink.PlayNext(2, 20ms), 100);
  ASSERT_EQ(sink.Write(View(s3)), AudioFailure::kNone);
  // s2 and s3 are queued here. Unlike at the start, the last block alone is then enough for a
  // demand of 1, because playing has begun.
  EXPECT_EQ(sink.PlayNext(1, 20ms), 100);
  EXPECT_EQ(sink.PlayNext(1, 20ms), 37);
  EXPECT_EQ(sink.PlayNext(1, 20ms), 0) << "nothing queued";
  // Three blocks of 100 and one of 37.
  EXPECT_EQ(sink.SamplesPlayed(), 337);
  EXPECT_EQ(sink.Underflows(), 1u);
  sink.Close();

  Samples all = s0;
  for (const Samples* s : {&s1, &s2, &s3}) all.insert(all.end(), s->begin(), s->end());
  int rate = 0;
  Samples written;
  std::string error;
  ASSERT_TRUE(ReadWav(path, rate, written, &error)) << error;
  EXPECT_EQ(rate, 8000);
  EXPECT_EQ(written, all);
}

// Once the engine drains, a driver that asks for three blocks plays the last ones all
// the same, and a Close ends its wait.
TEST(DrivenRenderSink, ADrainAndACloseEndAWaitingPlayNext) {
  const TempDir dir;
  DrivenRenderSink sink(dir.File("wake.wav"), -1);
  ASSERT_EQ(sink.Open(-1, 8000, 100), AudioFailure::kNone);
  auto driver = std::async(std::launch::async, [&sink] {
    std::vector<int> played;
    do {
      // The wait is far longer than the test's patience, so a block that plays with fewer than
      // three queued must have been released by the drain, and the final 0 by Close.
      played.push_back(sink.PlayNext(3, 10min));
    } while (played.back() != 0);
    return played;
  });
  // Ends the driver's wait should the test stop early.
  struct CloseOnExit {
    DrivenRenderSink& sink;
    // Declared after the driver and so destroyed first. The future of std::async waits in its
    // destructor for the thread to end, which would not happen soon if the sink were still open.
    ~CloseOnExit() { sink.Close(); }
  } closer{sink};
  // With the third block queued the driver plays the first and this Write returns; the other two
  // stay until Drain.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(sink.Write(View(Samples(100))), AudioFailure::kNone);
  EXPECT_EQ(sink.Drain(), AudioFailure::kNone) << "the driver left two blocks unplayed";
  sink.Close();
  ASSERT_EQ(driver.wait_for(kPatience), std::future_status::ready) << "Close left PlayNext waiting";
  EXPECT_EQ(driver.get(), (std::vector<int>{100, 100, 100, 0}));
  EXPECT_EQ(sink.SamplesPlayed(), 300);
}

// The renderer's loop: the engine is played only while it waits with all three blocks
// queued, and down to the last block once it closes.
class Renderer {
 public:
  // The short wait bounds how long the loop takes to look at stop_ and closing_ again when nothing
  // can be played.
  explicit Renderer(DrivenRenderSink& sink)
      : thread_([this, &sink] {
          while (!stop_) sink.PlayNext(closing_ ? 1 : 3, 20ms);
        }) {}
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  // Joining here keeps the thread from touching the sink afterwards, so a Renderer must be
  // destroyed before its sink; the tests give it an inner scope.
  ~Renderer() {
    stop_ = true;
    thread_.join();
  }
  // From the loop's next turn one queued block is enough, so the end of the stream is not held
  // back for want of three.
  void Closing() { closing_ = true; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> closing_{false};
  // Must stay the last member: members are initialised in order of declaration, and the thread
  // reads both flags as soon as it starts.
  std::thread thread_;
};

TEST(DrivenRenderSink, RendersTheWholeStreamAndWritesExactlyTheLimit) {
  const Samples stream = TestSignal(10 * 1000 + 321, 9);
  // The stream has 10321 samples in blocks of 1000. 4321 cuts inside the fifth block, 10321 is
  // exactly the end and 20000 lies beyond it.
  for (const std::int64_t limit : {-1, 0, 1, 4321, 10321, 20000}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const TempDir dir;
    const std::string path = dir.File("render.wav");
    DrivenRenderSink sink(path, limit);
    {
      // Started before Open and stopped after Close, so PlayNext may also be called while the sink
      // is not open.
      Renderer renderer(sink);
      ASSERT_EQ(sink.Open(-1, 11025, 1000), AudioFailure::kNone);
      for (std::size_t at = 0; at < stream.size(); at += 1000) {
        const auto end = std::min(stream.size(), at + 1000);
        const Samples block(stream.begin() + static_cast<std::ptrdiff_t>(at),
                            stream.begin() + static_cast<std::ptrdiff_t>(end));
        ASSERT_EQ(sink.Write(View(block)), AudioFailure::kNone) << "no block played";
      }
      renderer.Closing();
      EXPECT_EQ(sink.Drain(), AudioFailure::kNone);
      sink.Close();
    }
    // The limit cuts the file and not the playing: the count covers the whole stream even when the
    // limit is 0.
    EXPECT_EQ(sink.SamplesPlayed(), static_cast<std::int64_t>(stream.size()));
    EXPECT_FALSE(sink.FileFailed()) << sink.FileError();
    int rate = 0;
    Samples written;
    std::string error;
    ASSERT_TRUE(ReadWav(path, rate, written, &error)) << error;
    EXPECT_EQ(rate, 11025);
    EXPECT_EQ(written, Prefix(stream, limit < 0 ? stream.size() : static_cast<std::size_t>(limit)));
  }
}

TEST(DrivenRenderSink, KeepsPlayingWhenTheFileCannotBeWritten) {
  const std::string full = "/dev/full";  // every write fails: a disk that is full
  if (!std::filesystem::exists(full)) GTEST_SKIP() << "no " << full;
  DrivenRenderSink sink(full, -1);
  {
    Renderer renderer(sink);
    // Opening must succeed, since the device itself opens; the error comes when data is written
    // out.
    ASSERT_EQ(sink.Open(-1, 8000, 8192), AudioFailure::kNone);
    for (int i = 0; i < 12; ++i) {  // more than the writer buffers
      // Write goes on reporting success, because the failure concerns the file and is told through
      // FileFailed and FileError alone.
      ASSERT_EQ(sink.Write(View(TestSignal(8192, 5))), AudioFailure::kNone) << "no block played";
    }
    renderer.Closing();
    // No Drain comes first here, so the count of 98304 below also shows that Close lets the queued
    // blocks play.
    sink.Close();
  }
  EXPECT_EQ(sink.SamplesPlayed(), 12 * 8192);
  EXPECT_TRUE(sink.FileFailed());
  EXPECT_EQ(sink.FileError(), std::strerror(ENOSPC));
}

}  // namespace
}  // namespace tarnvik
