/*
 * Checks the WAV writer and reader, and the null, paced and driven output devices, against real
 * files, named pipes and the clock. Small helpers build signals and raw RIFF bytes by hand, so the
 * expected bytes do not come from the code under test. Playback tests go through Ring, which
 * numbers the buffers it queues and records the sequence and thread of each report; the tests then
 * compare order, thread, timing and, where a file is written, its samples. A paced device plays by
 * itself, while a driven one plays only inside PlayNext, called by the test or by a Renderer
 * thread. Ring must be opened before anything is queued, and the device must outlive it.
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
#include <string>
#include <thread>
#include <vector>

#include "audio/driven_wav_device.h"
#include "audio/paced_device.h"
#include "audio/wav_file.h"

namespace tarnvik {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;
using Clock = std::chrono::steady_clock;

// How long a wait for something that must happen may take before the test gives up.
constexpr auto kPatience = 20s;

// A directory of its own for one test, removed with all it holds. Declare it before the writers
// and devices that use it, so that it is destroyed after they have closed their files. Copying is
// barred because two owners would both remove the same directory.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("tarnvik-devices-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directory(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // The overload that takes an error code does not throw on a file system error; an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened comes back as no bytes, so a comparison with expected content fails
// rather than passes.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Lowest byte first: 44100 is 0xAC44, so four bytes of it are 44 AC 00 00. Bytes beyond the given
// count are dropped.
void AppendLe(Bytes& to, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes LittleEndian(const Samples& samples) {
  Bytes bytes;
  // Going through the unsigned type keeps the two's complement bits: -2 becomes 0xFFFE and is
  // stored as FE FF.
  for (std::int16_t s : samples) AppendLe(bytes, static_cast<std::uint16_t>(s), 2);
  return bytes;
}

// Full-range values with both extremes, so byte order and sign both show.
Samples TestSignal(std::size_t count, std::uint32_t seed) {
  Samples s(count);
  std::uint32_t x = seed;
  for (auto& v : s) {
    // Unsigned arithmetic wraps, so the sequence is the same on each run for a given seed. The
    // next line takes the upper half because the low bits of such a generator repeat after few
    // steps.
    x = x * 1664525u + 1013904223u;
    v = static_cast<std::int16_t>(x >> 16);
  }
  // One sample gets only the negative extreme; from two samples on, both are there.
  if (count > 0) s.front() = -32768;
  if (count > 1) s.back() = 32767;
  return s;
}

// A count beyond the end gives the whole signal, which is what a limit larger than the recording
// should leave in the file.
Samples Prefix(const Samples& s, std::size_t n) {
  return Samples(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(n, s.size())));
}

// The numbers 0 to n - 1, the order in which Ring numbers its buffers and so the order their
// reports must take.
std::vector<std::uintptr_t> Sequence(std::size_t n) {
  std::vector<std::uintptr_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

// RIFF pieces for files the writer would never make.
Bytes Chunk(const char* id, const Bytes& payload) {
  // Exactly four characters are taken, without the terminating zero, so "fmt " needs its trailing
  // space.
  Bytes c(id, id + 4);
  AppendLe(c, static_cast<std::uint32_t>(payload.size()), 4);
  c.insert(c.end(), payload.begin(), payload.end());
  // Chunks start on even offsets. The pad byte is not counted in the size field: a payload of 3
  // bytes is stored with size 3 but takes 8 + 3 + 1 = 12 bytes.
  if (payload.size() % 2 != 0) c.push_back(0);
  return c;
}

Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body = {'W', 'A', 'V', 'E'};
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes riff = {'R', 'I', 'F', 'F'};
  // The RIFF size counts "WAVE" and the chunks but not the 8 bytes of "RIFF" and the size itself.
  AppendLe(riff, static_cast<std::uint32_t>(body.size()), 4);
  riff.insert(riff.end(), body.begin(), body.end());
  return riff;
}

// Derives the block size and byte rate from the other fields, so a test that spoils one property
// leaves the rest consistent. Mono 16 bit at 8000 gives a block of 2 bytes and 16000 bytes a
// second. The result is 16 bytes long plus the zeroed extra ones.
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
  // The sizes follow from the 6 data bytes: 36 + 6 = 42 for RIFF and 6 for data. The rate 22050 is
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
    std::int64_t limit;
    bool finish;  // else the destructor finishes
  };
  // Pieces and limits are in samples, and a limit of -1 means none. With pieces of 333, limit 1234
  // falls 235 samples into the fourth piece, while 666 ends exactly with the second.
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
    const std::size_t written =
        c.limit < 0 ? c.samples : std::min(c.samples, static_cast<std::size_t>(c.limit));
    {
      WavFileWriter writer;
      ASSERT_TRUE(writer.Create(path, 11025, c.limit)) << writer.Error();
      // Positions count samples, hence the factor 2 for bytes. The last piece may be shorter, and
      // with no samples Append is not called at all.
      for (std::size_t at = 0; at < c.samples; at += c.piece) {
        const std::size_t n = std::min(c.piece, c.samples - at);
        ASSERT_TRUE(writer.Append(bytes.data() + 2 * at, 2 * n));
      }
      // The limit cuts what reaches the file, not what is accepted: Append still succeeds beyond
      // it, and the two counters drift apart.
      EXPECT_EQ(writer.SamplesAppended(), static_cast<std::int64_t>(c.samples));
      EXPECT_EQ(writer.SamplesWritten(), static_cast<std::int64_t>(written));
      if (c.finish) {
        EXPECT_TRUE(writer.Finish()) << writer.Error();
      }
    }
    // Looked at only after the writer's scope has ended, since in some cases it is the destructor
    // that completes the file.
    EXPECT_EQ(std::filesystem::file_size(path), 44 + 2 * written);
    int rate = 0;
    Samples read;
    std::string error;
    ASSERT_TRUE(ReadWav(path, rate, read, &error)) << error;
    EXPECT_EQ(rate, 11025);
    EXPECT_EQ(read, Prefix(signal, written));
  }
}

TEST(WavFileWriter, ReportsAFileThatCannotBeCreated) {
  const TempDir dir;
  WavFileWriter writer;
  // The parent directory does not exist, which gives ENOENT.
  EXPECT_FALSE(writer.Create(dir.File("missing/out.wav"), 8000));
  EXPECT_TRUE(writer.Failed());
  EXPECT_EQ(writer.Error(), std::strerror(ENOENT));
  // A writer whose Create failed stays failed and refuses data.
  const Bytes data(8, 0);
  EXPECT_FALSE(writer.Append(data.data(), data.size()));
}

// A reader at the other end of a named pipe takes the recording for as long as the
// station runs: a header that names no size, then every sample, nothing patched.
TEST(WavFileWriter, StreamsIntoANamedPipe) {
  const TempDir dir;
  const std::string path = dir.File("stream.wav");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
  // Opening one end of a named pipe normally blocks until the other end is opened too, so the
  // reader needs a thread of its own. It reads until end of file, which comes once the writer has
  // closed its end.
  auto reader = std::async(std::launch::async, [&] {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  const Samples signal = TestSignal(100003, 7);
  const Bytes bytes = LittleEndian(signal);
  {
    WavFileWriter writer;
    ASSERT_TRUE(writer.Create(path, 8000)) << writer.Error();
    EXPECT_TRUE(writer.IsStream());
    for (std::size_t at = 0; at < bytes.size(); at += 4098)
      ASSERT_TRUE(writer.Append(bytes.data() + at, std::min<std::size_t>(4098, bytes.size() - at)));
    EXPECT_TRUE(writer.Finish()) << writer.Error();
  }
  // Taken after the writer's scope, when the pipe is surely closed; before that the reader could
  // still be waiting for more.
  const Bytes got = reader.get();
  ASSERT_EQ(got.size(), 44 + bytes.size());
  const Bytes unknown = {0xFF, 0xFF, 0xFF, 0xFF};
  // Offset 4 holds the RIFF size and offset 40 the data size. A pipe cannot be rewound to fill
  // them in, so both stay at all ones.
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
  auto reader = std::async(std::launch::async, [&] {
    std::ifstream in(path, std::ios::binary);
    // Takes as many bytes as the header has, then closes the pipe when the lambda ends.
    char first[44];
    in.read(first, sizeof first);
  });
  WavFileWriter writer;
  ASSERT_TRUE(writer.Create(path, 8000)) << writer.Error();
  const Bytes data(1 << 20, 0);
  bool ok = true;
  // Up to 64 MiB in pieces of 1 MiB, far more than a pipe normally holds. Whether the reader has
  // already left or the writer first blocks on a full pipe, some Append must meet the closed end,
  // and the loop stops there.
  for (int i = 0; i < 64 && ok; ++i) ok = writer.Append(data.data(), data.size());
  reader.get();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(writer.Failed());
  EXPECT_EQ(writer.Error(), std::strerror(EPIPE));
}

TEST(ReadWav, SkipsUnknownChunksAndFormatExtensions) {
  const TempDir dir;
  const std::string path = dir.File("chunks.wav");
  // The LIST payload of 3 bytes has a pad byte after it; a reader that forgot it would look for
  // the data chunk one byte early. The format chunk is 18 bytes instead of 16, and one more chunk
  // follows the data.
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
  // Overwrites bytes in a copy of the good file. Offset 3 is the last letter of "RIFF", 8 the
  // start of "WAVE", and 40 the data size, after 12 bytes of RIFF header, 24 of format chunk and
  // the 4 letters "data".
  const auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  Bytes garbage(64);
  // A fixed seed, so the garbage is the same on each run and a failure can be repeated.
  std::mt19937 random(7);
  for (auto& b : garbage) b = static_cast<std::uint8_t>(random());
  Bytes shortFmt = Fmt(1, 1, 8000, 16);
  // 14 bytes end just before the bits per sample field.
  shortFmt.resize(14);

  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The good file has 44 + 200 bytes. Cutting at 30 ends it inside the format chunk; dropping 51
  // leaves 149 data bytes, fewer than the size field promises and not a whole number of samples.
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
    // The file the bad ones are made from must itself be readable, or the rejections below would
    // prove nothing. It also shows that a null error pointer is accepted.
    WriteBytes(path, good);
    int rate = 0;
    Samples samples;
    ASSERT_TRUE(ReadWav(path, rate, samples, nullptr)) << "the unspoilt file";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, c.bytes);
    // Values no good file here would give, so the checks below show that a failed read leaves the
    // caller's rate and samples as they were.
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

// Plays the engine's part as CSound does: three buffers in turn, the device paused at
// open and restarted once the second buffer is queued, a wait for a done report while
// all three are out, and at close a wait for everything before Reset.
class Ring {
 public:
  // What one call of Done saw: the number Queue put in the header, the thread that made the call,
  // and the message.
  struct Report {
    std::uintptr_t sequence;
    std::thread::id thread;
    int message;
  };

  // The size is in samples, the buffers are in bytes. They are not resized again, so the pointers
  // Open puts in the headers stay valid.
  Ring(WaveOut& device, std::size_t bufferSamples) : device_(device) {
    for (auto& d : data_) d.resize(2 * bufferSamples);
  }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;
  // A test that stops early leaves the device open; its last reports must find us.
  ~Ring() { device_.Close(); }

  // Hands a refusal by the device back to the test, with nothing prepared. On success the device
  // is left paused, and the headers are ready for Queue.
  int Open(int sampleRate, int deviceIndex = -1) {
    const int code = device_.Open(deviceIndex, MonoPcm16(sampleRate), &Ring::Done, this);
    if (code != WAVE_OK) return code;
    EXPECT_EQ(device_.Pause(), WAVE_OK);
    for (int i = 0; i < kBuffers; ++i) {
      headers_[i].data = data_[i].data();
      // Prepared at full size; Queue sets the real length for each write, which may be shorter.
      headers_[i].bufferLength = static_cast<int>(data_[i].size());
      EXPECT_EQ(device_.Prepare(headers_[i]), WAVE_OK);
    }
    return WAVE_OK;
  }

  // False when no buffer came back to take them.
  bool Queue(const Samples& samples) {
    // The number of buffers written so far, which is both the sequence of this one and, modulo 3,
    // its slot.
    const std::size_t n = queued_;
    {
      // Fewer than three may be out. With n = 3 this waits for the first report and then reuses
      // slot 0, which is free only because reports come in the order of writing. The lock ends
      // with this scope, before the device is called, as Done takes the same mutex.
      std::unique_lock lock(mutex_);
      if (!done_.wait_for(lock, kPatience, [&] { return n - reports_.size() < kBuffers; })) {
        return false;
      }
    }
    const Bytes bytes = LittleEndian(samples);
    std::vector<std::uint8_t>& data = data_[n % kBuffers];
    // Checked before the copy, which would otherwise run past the end of the buffer.
    if (bytes.size() > data.size()) {
      ADD_FAILURE() << "more samples than a buffer holds";
      return false;
    }
    std::copy(bytes.begin(), bytes.end(), data.begin());
    WaveHeader& header = headers_[n % kBuffers];
    header.bufferLength = static_cast<int>(bytes.size());
    // Comes back in Done, which is how a report is matched to its place in the queue.
    header.user = n;
    ++queued_;
    EXPECT_EQ(device_.Write(header), WAVE_OK);
    // Equality rather than "at least", so the device is restarted only once: a test that pauses it
    // later can go on queueing without waking it.
    if (queued_ == 2) {
      EXPECT_EQ(device_.Restart(), WAVE_OK);
    }
    return true;
  }

  // The count covers all reports since the ring was made, as none are ever removed. Returns false
  // on timeout, which some tests expect, to show that nothing is played.
  bool WaitReports(std::size_t count, std::chrono::milliseconds timeout = kPatience) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, timeout, [&] { return reports_.size() >= count; });
  }

  void Close() {
    // With fewer than two buffers queued the device is still paused from Open, and the wait would
    // run out.
    EXPECT_EQ(device_.Restart(), WAVE_OK);
    // Waiting before Reset lets the queue play to its end; Reset would report the rest unplayed.
    EXPECT_TRUE(WaitReports(queued_));
    EXPECT_EQ(device_.Reset(), WAVE_OK);
    for (WaveHeader& h : headers_) EXPECT_EQ(device_.Unprepare(h), WAVE_OK);
    EXPECT_EQ(device_.Close(), WAVE_OK);
  }

  // Returns a copy made under the lock, so the caller can go through it while the device may still
  // be reporting.
  std::vector<Report> Reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

  std::vector<std::uintptr_t> Order() {
    std::vector<std::uintptr_t> order;
    for (const Report& r : Reports()) order.push_back(r.sequence);
    return order;
  }

 private:
  static constexpr int kBuffers = 3;

  // Static because the device takes a plain function; the instance is the pointer Open passed
  // along. It runs on whichever thread the device reports from, hence the lock around the shared
  // list.
  static void Done(void* instance, int message, WaveHeader* header) {
    auto* ring = static_cast<Ring*>(instance);
    std::lock_guard lock(ring->mutex_);
    ring->reports_.push_back({header->user, std::this_thread::get_id(), message});
    ring->done_.notify_all();
  }

  WaveOut& device_;
  std::vector<std::uint8_t> data_[kBuffers];
  WaveHeader headers_[kBuffers];
  std::size_t queued_ = 0;  // engine thread only
  // Guards reports_, the only member shared between the device's reporting thread and the test.
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<Report> reports_;
};

// Every report a done message, all from the given thread.
void ExpectReportsFrom(const std::vector<Ring::Report>& reports, std::thread::id thread) {
  // Without this an empty list would pass the loop unchecked.
  ASSERT_FALSE(reports.empty());
  for (const Ring::Report& r : reports) {
    EXPECT_EQ(r.message, WAVE_MESSAGE_DONE);
    EXPECT_EQ(r.thread, thread) << "report " << r.sequence;
  }
}

TEST(PacedDevice, PlaysTheQueueInOrderOnItsOwnThreadNoFasterThanRealTime) {
  const TempDir dir;
  const std::string path = dir.File("paced.wav");
  const auto device = MakePacedWavDevice(path);
  Ring ring(*device, 1024);
  const auto begin = Clock::now();
  ASSERT_EQ(ring.Open(8000), WAVE_OK);
  Samples all;
  for (std::uint32_t i = 0; i < 8; ++i) {
    // Seven buffers of 1024 and one of 333 make 7501 samples. Each has its own seed, so a swapped
    // or repeated buffer would show in the file.
    const Samples s = TestSignal(i == 7 ? 333 : 1024, i + 1);
    ASSERT_TRUE(ring.Queue(s));
    all.insert(all.end(), s.begin(), s.end());
  }
  ASSERT_TRUE(ring.WaitReports(8));
  // Taken before Close, so only playing counts. The bound is a lower one, with slack below 0.94 s:
  // a slow machine can only lengthen the time.
  const auto elapsed = Clock::now() - begin;
  ring.Close();

  EXPECT_GE(elapsed, 700ms) << "7501 samples are 0.94 s at 8000 a second";
  EXPECT_EQ(ring.Order(), Sequence(8));
  const auto reports = ring.Reports();
  EXPECT_NE(reports.front().thread, std::this_thread::get_id());
  ExpectReportsFrom(reports, reports.front().thread);
  EXPECT_FALSE(device->FileFailed()) << device->FileError();
  int rate = 0;
  Samples written;
  std::string error;
  ASSERT_TRUE(ReadWav(path, rate, written, &error)) << error;
  EXPECT_EQ(rate, 8000);
  EXPECT_EQ(written, all);
}

TEST(PacedDevice, TimeDoesNotPileUpWhileTheQueueIsDry) {
  const auto device = MakeNullDevice();
  Ring ring(*device, 1600);  // 0.2 s at 8000 a second
  ASSERT_EQ(ring.Open(8000), WAVE_OK);
  ASSERT_TRUE(ring.Queue(Samples(1600)));
  ASSERT_TRUE(ring.Queue(Samples(1600)));
  ASSERT_TRUE(ring.WaitReports(2));
  std::this_thread::sleep_for(500ms);  // the card plays silence meanwhile
  // The clock starts after the idle half second. If the device credited that time to the next
  // buffers, their 0.4 s of sound would be done almost at once.
  const auto begin = Clock::now();
  ASSERT_TRUE(ring.Queue(Samples(1600)));
  ASSERT_TRUE(ring.Queue(Samples(1600)));
  ASSERT_TRUE(ring.WaitReports(4));
  EXPECT_GE(Clock::now() - begin, 300ms) << "two buffers of 0.2 s";
  ring.Close();
}

TEST(PacedDevice, PausedPlaysNothingAndKeepsTheQueue) {
  const auto device = MakeNullDevice();
  Ring ring(*device, 4000);
  ASSERT_EQ(ring.Open(8000), WAVE_OK);
  // 80 samples last 10 ms, so the 300 ms below would be plenty if the device were playing.
  ASSERT_TRUE(ring.Queue(Samples(80)));
  EXPECT_FALSE(ring.WaitReports(1, 300ms)) << "paused since Open";
  ASSERT_TRUE(ring.Queue(Samples(80)));    // restarts
  ASSERT_TRUE(ring.Queue(Samples(4000)));  // 0.5 s, playing once the second is done
  ASSERT_TRUE(ring.WaitReports(2));
  // The long buffer has just begun, as reports 0 and 1 are in. The 800 ms wait below is longer
  // than its whole 0.5 s, so no third report means that the pause holds in mid-buffer.
  ASSERT_EQ(device->Pause(), WAVE_OK);
  ASSERT_TRUE(ring.Queue(Samples(80)));
  ASSERT_TRUE(ring.Queue(Samples(80)));
  EXPECT_FALSE(ring.WaitReports(3, 800ms)) << "paused inside a buffer";
  ASSERT_EQ(device->Restart(), WAVE_OK);
  ASSERT_TRUE(ring.WaitReports(5));
  EXPECT_EQ(ring.Order(), Sequence(5));
  ring.Close();
}

TEST(PacedDevice, ResetReportsEveryQueuedBufferBeforeItReturns) {
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    const auto device = MakeNullDevice();
    // Far longer than the test should take, so no buffer can end by being played out.
    Ring ring(*device, 80000);  // 10 s a buffer
    ASSERT_EQ(ring.Open(8000), WAVE_OK);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ring.Queue(Samples(80000)));
    if (paused) {
      ASSERT_EQ(device->Pause(), WAVE_OK);
    }
    ASSERT_EQ(device->Reset(), WAVE_OK);
    // Read straight after Reset without waiting: all three reports must already be there, although
    // they are made on the device's own thread.
    const auto reports = ring.Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(ring.Order(), Sequence(3));
    EXPECT_NE(reports.front().thread, std::this_thread::get_id());
    ExpectReportsFrom(reports, reports.front().thread);

    if (paused) {
      // The ring is past its second buffer and will not restart the device itself.
      ASSERT_EQ(device->Restart(), WAVE_OK);
    }
    ASSERT_TRUE(ring.Queue(Samples(80)));
    ASSERT_TRUE(ring.WaitReports(4));
    EXPECT_EQ(ring.Order(), Sequence(4));
    ring.Close();
  }
}

// Like MonoPcm16 but for arbitrary values, with the derived fields in agreement, so that only the
// property under test can cause a refusal.
WaveFormat Format(int tag, int channels, int rate, int bits) {
  WaveFormat f;
  f.formatTag = tag;
  f.channels = channels;
  f.samplesPerSecond = rate;
  f.bitsPerSample = bits;
  f.blockAlign = channels * bits / 8;
  f.averageBytesPerSecond = rate * f.blockAlign;
  return f;
}

TEST(FileAndNullDevices, OpenOnlyTheirOneDeviceIn16BitMonoPcm) {
  struct Kind {
    const char* name;
    std::function<std::unique_ptr<WaveOut>(const std::string&)> make;
  };
  const Kind kinds[] = {
      {"null", [](const std::string&) { return MakeNullDevice(); }},
      {"paced WAV",
       [](const std::string& p) -> std::unique_ptr<WaveOut> { return MakePacedWavDevice(p); }},
      {"driven WAV", [](const std::string& p) -> std::unique_ptr<WaveOut> {
         return std::make_unique<DrivenWavDevice>(p, -1);
       }},
  };
  WaveFormat inconsistent = MonoPcm16(8000);
  // 8000 samples of 2 bytes make 16000 bytes a second, so this contradicts the other fields.
  inconsistent.averageBytesPerSecond = 8000;
  struct Case {
    int device;
    WaveFormat format;
    int expected;
  };
  // Both -1 and 0 name the one device. Index 3 with a stereo format expects the device error,
  // which fixes the order of the checks: index first, then format.
  const Case cases[] = {
      {-1, MonoPcm16(8000), WAVE_OK},
      {0, MonoPcm16(44100), WAVE_OK},
      {1, MonoPcm16(8000), WAVE_BAD_DEVICE_ID},
      {-2, MonoPcm16(8000), WAVE_BAD_DEVICE_ID},
      {3, Format(1, 2, 8000, 16), WAVE_BAD_DEVICE_ID},
      {0, Format(1, 2, 8000, 16), WAVE_BAD_FORMAT},
      {0, Format(1, 1, 8000, 8), WAVE_BAD_FORMAT},
      {0, Format(3, 1, 8000, 32), WAVE_BAD_FORMAT},
      {-1, Format(1, 1, 0, 16), WAVE_BAD_FORMAT},
      {-1, inconsistent, WAVE_BAD_FORMAT},
  };
  const TempDir dir;
  for (const Kind& kind : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + " device " + std::to_string(c.device) + " rate " +
                   std::to_string(c.format.samplesPerSecond) + " channels " +
                   std::to_string(c.format.channels) + " bits " +
                   std::to_string(c.format.bitsPerSample));
      // A new device for each case, so that nothing carries over from the one before. A refused
      // Open leaves nothing to close, hence the invalid handle below.
      const auto device = kind.make(dir.File("open.wav"));
      EXPECT_EQ(device->Open(c.device, c.format, nullptr, nullptr), c.expected);
      EXPECT_EQ(device->Close(), c.expected == WAVE_OK ? WAVE_OK : WAVE_INVALID_HANDLE);
    }
  }
}

// A template so that one check serves both concrete device types; it needs only Open, FileFailed
// and FileError.
template <class Device>
void ExpectCannotCreate(Device& device) {
  EXPECT_EQ(device.Open(-1, MonoPcm16(8000), nullptr, nullptr), WAVE_NOT_ENABLED);
  EXPECT_TRUE(device.FileFailed());
  EXPECT_EQ(device.FileError(), std::strerror(ENOENT));
}

TEST(FileAndNullDevices, AFileThatCannotBeCreatedDisablesTheDevice) {
  const TempDir dir;
  const std::string path = dir.File("missing/out.wav");
  {
    SCOPED_TRACE("paced");
    PacedDevice device(path);
    ExpectCannotCreate(device);
  }
  {
    SCOPED_TRACE("driven");
    DrivenWavDevice device(path, -1);
    ExpectCannotCreate(device);
  }
}

TEST(DrivenWavDevice, PlaysOnlyWhenEnoughIsQueuedAndNotPaused) {
  const TempDir dir;
  const std::string path = dir.File("driven.wav");
  DrivenWavDevice device(path, -1);
  Ring ring(device, 100);
  const Samples s0 = TestSignal(100, 1), s1 = TestSignal(100, 2), s2 = TestSignal(100, 3),
                s3 = TestSignal(37, 4);
  ASSERT_EQ(ring.Open(8000), WAVE_OK);
  ASSERT_TRUE(ring.Queue(s0));
  // PlayNext takes the least number of queued buffers it may play from and how long to wait for
  // them. It returns the samples played, or 0 if the wait ran out.
  EXPECT_EQ(device.PlayNext(1, 20ms), 0) << "paused since Open";
  ASSERT_TRUE(ring.Queue(s1));  // restarts
  EXPECT_EQ(device.PlayNext(3, 20ms), 0) << "two queued";
  ASSERT_TRUE(ring.Queue(s2));
  // Three queued: one plays and two remain, so asking for three again gives 0 while asking for two
  // plays the next and leaves one.
  EXPECT_EQ(device.PlayNext(3, 20ms), 100);
  EXPECT_EQ(device.PlayNext(3, 20ms), 0);
  EXPECT_EQ(device.PlayNext(2, 20ms), 100);
  ASSERT_EQ(device.Pause(), WAVE_OK);
  // The fourth buffer, so Ring does not restart the device and the pause stays in force.
  ASSERT_TRUE(ring.Queue(s3));
  EXPECT_EQ(device.PlayNext(1, 20ms), 0) << "paused";
  ASSERT_EQ(device.Restart(), WAVE_OK);
  EXPECT_EQ(device.PlayNext(1, 20ms), 100);
  EXPECT_EQ(device.PlayNext(1, 20ms), 37);
  EXPECT_EQ(device.PlayNext(1, 20ms), 0) << "nothing queued";
  // Three buffers of 100 and one of 37.
  EXPECT_EQ(device.SamplesPlayed(), 337);
  EXPECT_EQ(ring.Order(), Sequence(4));
  // A driven device has no thread of its own: the reports come from inside PlayNext, on the thread
  // that called it.
  ExpectReportsFrom(ring.Reports(), std::this_thread::get_id());
  ring.Close();

  Samples all = s0;
  for (const Samples* s : {&s1, &s2, &s3}) all.insert(all.end(), s->begin(), s->end());
  int rate = 0;
  Samples written;
  std::string error;
  ASSERT_TRUE(ReadWav(path, rate, written, &error)) << error;
  EXPECT_EQ(rate, 8000);
  EXPECT_EQ(written, all);
}

TEST(DrivenWavDevice, AWriteOrAResetEndsAWaitingPlayNext) {
  const TempDir dir;
  DrivenWavDevice device(dir.File("wake.wav"), -1);
  Ring ring(device, 100);
  ASSERT_EQ(ring.Open(8000), WAVE_OK);
  auto driver = std::async(std::launch::async, [&device] {
    std::vector<int> played;
    do {
      // The ten minutes are much longer than kPatience, so the test can pass only if a write or
      // Reset ends the wait, not the timeout.
      played.push_back(device.PlayNext(3, 10min));
    } while (played.back() != 0);
    return std::pair(played, std::this_thread::get_id());
  });
  // Ends the driver's wait should the test stop early; a closed device shrugs it off.
  struct CloseOnExit {
    // Destroyed before the driver's future, whose destructor blocks until the thread has finished.
    DrivenWavDevice& device;
    ~CloseOnExit() { device.Close(); }
  } closer{device};
  // The third write satisfies the driver's minimum. It plays one buffer, finds two left and waits
  // again.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ring.Queue(Samples(100)));
  ASSERT_TRUE(ring.WaitReports(1));
  EXPECT_EQ(device.Reset(), WAVE_OK);  // two queued: the driver is still waiting
  ASSERT_EQ(driver.wait_for(kPatience), std::future_status::ready)
      << "Reset left PlayNext waiting";
  const auto [played, driverThread] = driver.get();
  // 100 samples from the first buffer, then 0 because Reset emptied the queue.
  EXPECT_EQ(played, (std::vector<int>{100, 0}));
  EXPECT_EQ(ring.Order(), Sequence(3));
  const auto reports = ring.Reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].thread, driverThread);
  EXPECT_EQ(reports[1].thread, std::this_thread::get_id()) << "Reset reports on its caller";
  EXPECT_EQ(reports[2].thread, std::this_thread::get_id());
  ring.Close();
}

// The renderer's loop: the engine is played only while it waits with all three
// buffers queued, and down to the last buffer once it closes.
class Renderer {
 public:
  explicit Renderer(DrivenWavDevice& device)
      : thread_([this, &device] {
          while (!stop_) device.PlayNext(closing_ ? 1 : 3, 20ms);
        }) {}
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  // The loop sees the flag once the current PlayNext returns, at the latest after its short
  // timeout. The join means that the device is no longer in use afterwards, so a Renderer must go
  // before its device does.
  ~Renderer() {
    stop_ = true;
    thread_.join();
  }
  // Call it before Ring::Close: while three buffers are demanded, the last two would never play
  // and the wait for their reports would run out.
  void Closing() { closing_ = true; }
  std::thread::id Id() const { return thread_.get_id(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> closing_{false};
  // Declared last, so that both flags are initialised before the thread starts to read them.
  std::thread thread_;
};

TEST(DrivenWavDevice, RendersTheWholeStreamAndWritesExactlyTheLimit) {
  // Ten full buffers and one of 321, hence the eleven reports. Of the limits, 4321 falls inside
  // the fifth buffer, 10321 is the exact length and 20000 lies beyond the end.
  const Samples stream = TestSignal(10 * 1000 + 321, 9);
  for (const std::int64_t limit : {-1, 0, 1, 4321, 10321, 20000}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const TempDir dir;
    const std::string path = dir.File("render.wav");
    DrivenWavDevice device(path, limit);
    Ring ring(device, 1000);
    {
      // Started before the ring opens, so PlayNext may already be called while the device is not
      // yet open.
      Renderer renderer(device);
      ASSERT_EQ(ring.Open(11025), WAVE_OK);
      for (std::size_t at = 0; at < stream.size(); at += 1000) {
        const auto end = std::min(stream.size(), at + 1000);
        if (!ring.Queue(Samples(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                stream.begin() + static_cast<std::ptrdiff_t>(end)))) {
          ADD_FAILURE() << "no buffer came back";
          break;
        }
      }
      renderer.Closing();
      ring.Close();
      // Checked while the renderer lives; once its thread is joined, the id no longer names that
      // thread.
      ExpectReportsFrom(ring.Reports(), renderer.Id());
    }
    EXPECT_EQ(ring.Order(), Sequence(11));
    // The limit applies to the file alone: the whole stream is played and counted even when
    // nothing of it is written.
    EXPECT_EQ(device.SamplesPlayed(), static_cast<std::int64_t>(stream.size()));
    EXPECT_FALSE(device.FileFailed()) << device.FileError();
    int rate = 0;
    Samples written;
    std::string error;
    ASSERT_TRUE(ReadWav(path, rate, written, &error)) << error;
    EXPECT_EQ(rate, 11025);
    EXPECT_EQ(written, Prefix(stream, limit < 0 ? stream.size() : static_cast<std::size_t>(limit)));
  }
}

TEST(DrivenWavDevice, KeepsPlayingWhenTheFileCannotBeWritten) {
  const std::string full = "/dev/full";  // every write fails: a disk that is full
  if (!std::filesystem::exists(full)) GTEST_SKIP() << "no " << full;
  DrivenWavDevice device(full, -1);
  Ring ring(device, 8192);
  {
    Renderer renderer(device);
    ASSERT_EQ(ring.Open(8000), WAVE_OK);
    // The failure shows only when buffered data goes out to the file, so Open still succeeds, and
    // a short recording might not meet the error while playing.
    for (int i = 0; i < 12; ++i) {  // more than the writer buffers
      if (!ring.Queue(TestSignal(8192, 5))) {
        ADD_FAILURE() << "no buffer came back";
        break;
      }
    }
    renderer.Closing();
    ring.Close();
  }
  EXPECT_EQ(ring.Order(), Sequence(12));
  // All the sound is played and reported in order despite the write error, which is seen only
  // through FileFailed and FileError.
  EXPECT_EQ(device.SamplesPlayed(), 12 * 8192);
  EXPECT_TRUE(device.FileFailed());
  EXPECT_EQ(device.FileError(), std::strerror(ENOSPC));
}

}  // namespace
}  // namespace tarnvik
