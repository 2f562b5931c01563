// Feeding a receiver allocates nothing: a monitor thread runs sixteen of them on the
// station's output for days. Every allocation of this program is counted while a test
// asks for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "bulletin_synth.h"
#include "receive/fsk_discriminator.h"
#include "receive/mfsk_decoder.h"
#include "receive/olivia_decoder.h"
#include "receive/receiver.h"
#include "receive/rsid_detector.h"
#include "receive/rtty_decoder.h"
#include "receive/tone_detector.h"
#include "received_text.h"
#include "signal/mfsk_passage.h"
#include "signal/olivia_passage.h"
#include "signal/rtty_passage.h"
#include "signal/rtty_shaping.h"

namespace {

// Replaces the global forms of new and delete so that, while `counting` is set, every allocation
// adds one to `allocations`. Both tests have the same shape: signals, detectors and buffers are
// built with the flag down, the flag goes up around the loops being measured and comes down again,
// and only then are results checked, since googletest may itself allocate. Taking the total with
// exchange(0) leaves zero for the next round. The checks on characters and symbols keep a silent
// run, which would also allocate nothing, from passing.
thread_local bool counting = false;
// The flag is per thread but the total is shared: a thread that has not raised its own flag
// allocates uncounted.
std::atomic<long> allocations{0};

}  // namespace

// Every form of new and delete, so that none is left to a sanitizer's own allocator
// and every pair matches.
namespace {

// Failure comes back as null, so the throwing forms (through OrThrow) and the nothrow forms can
// share this.
void* Allocate(std::size_t size) noexcept {
  if (counting) allocations.fetch_add(1);
  // malloc(0) may return null, which OrThrow would turn into bad_alloc, while new must give a
  // valid pointer even for size zero.
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
  if (counting) allocations.fetch_add(1);
  const auto align = static_cast<std::size_t>(alignment);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc asks: 20 bytes at
  // alignment 16 become (20 + 15) / 16 * 16 = 32, and 0 counts as 1 and becomes 16.
  return std::aligned_alloc(align, (std::max<std::size_t>(size, 1) + align - 1) / align * align);
}

void* OrThrow(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new[](std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return OrThrow(AllocateAligned(size, a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return OrThrow(AllocateAligned(size, a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, a);
}
// Out of line: inlined, the compiler would see free() take what `new` gave.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
// free() takes memory from malloc and aligned_alloc alike, so the forms with a size or an
// alignment can ignore them.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace tarnvik {
namespace {

TEST(Feeding, AllocatesNothingInAnyReceiverOrTheDetector) {
  for (const int rate : {8000, 44100}) {
    SCOPED_TRACE(rate);
    std::vector<std::unique_ptr<Receiver>> receivers;
    std::vector<double> mix;
    for (const ModeRow& row : Modes()) {
      // The number of receivers made so far serves as the row index: the stations sit at 500, 800,
      // 1100 Hz and so on, one receiver tuned to each.
      const double hz = 500.0 + 300.0 * static_cast<double>(receivers.size());
      testkit::Channel ch(rate, hz);
      ch.generator.SetHomeMode(row.code);
      ch.Push({CODE_RSID, row.code, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE});
      ch.PushText("CQ CQ DE N0CALL");
      const std::vector<double> y = ch.Render(8.0);
      // resize keeps the sum so far and zero-fills new samples only, so the first station is added
      // to silence and the later ones to the mix.
      mix.resize(y.size());
      for (std::size_t i = 0; i < y.size(); ++i) mix[i] += y[i];
      receivers.push_back(MakeReceiver(row));
      ASSERT_TRUE(receivers.back()->Configure(row, rate, hz, testkit::kCarrierPeak));
    }
    RsidDetector detector;
    ASSERT_TRUE(detector.Configure(rate, 500.0));
    // The receivers are fed floats and the detector doubles. The copy is made here because
    // building it inside the loop would be counted.
    std::vector<float> floats(mix.begin(), mix.end());
    std::array<ReceivedCharacter, 64> characters;
    std::array<RsidFound, 4> bursts;
    std::size_t read = 0, found = 0;

    counting = true;
    // The piece length runs 1, 4, 13, 40, 121, 364, 1093, 3280, 4841, 4524 and on, within 1 to
    // 5000, so feeding is tried with single samples and long blocks alike. `at` moves by the old
    // length before the new one is worked out.
    for (std::size_t at = 0, piece = 1; at < mix.size(); at += piece, piece = piece * 3 % 5000 + 1) {
      // Cuts the last piece at the end of the mix; `at` may then step past the end, which only
      // stops the loop.
      const std::size_t n = std::min(piece, mix.size() - at);
      for (auto& r : receivers) {
        r->Feed(std::span<const float>(floats).subspan(at, n));
        read += r->Take(characters);
      }
      detector.Feed(std::span<const double>(mix).subspan(at, n));
      found += detector.Take(bursts);
    }
    for (auto& r : receivers) {
      // Finishing is measured too, and the Take after it collects what it gave out.
      r->Finish();
      read += r->Take(characters);
    }
    detector.Finish();
    found += detector.Take(bursts);
    counting = false;

    EXPECT_EQ(allocations.exchange(0), 0);
    // A total over all receivers, so ten characters each on average out of the 15 sent.
    EXPECT_GT(read, receivers.size() * 10);
    // Every channel is given CODE_RSID, but the detector is set to 500 Hz, where only the first
    // row's station sits.
    EXPECT_EQ(found, 1u);
  }
}

// The bulletin modes' pieces that run per symbol or per sample, on both sides: the
// passages a modulator draws symbols from, RTTY's envelopes, the tone detectors and the
// decoders. Set-up (tables, rings, the recordings) happens before counting.
TEST(Feeding, AllocatesNothingInTheBulletinModesPieces) {
  // 20 bytes, one of them above 127.
  const std::string text = "CQ CQ DE N0CALL \xE9 73";
  const int rate = 11025;
  const std::vector<double> rtty = testkit::SynthRtty(testkit::RttyStretches(text), rate, 1500.0, true);
  const std::vector<double> mfsk = testkit::SynthMfsk(kMfsk16, testkit::MfskTones(text), rate, 1500.0);
  const std::vector<double> olivia =
      testkit::SynthOlivia(kOlivia16_500, testkit::OliviaSteps(kOlivia16_500, text), rate, 1500.0);
  std::vector<double> step(static_cast<std::size_t>(RttyPulseLength(rate)));
  ASSERT_TRUE(RttyStepResponse(rate, step));
  FskDiscriminator discriminator;
  ASSERT_TRUE(ConfigureForRtty(discriminator, rate, 1500.0));
  ReceivedCharacters out;
  ASSERT_TRUE(out.Allocate(4096));
  RttyPassage rttyPassage;
  MfskPassage mfskPassage;
  OliviaPassage oliviaPassage;
  oliviaPassage.Configure(kOlivia16_500);
  RttyEnvelope envelope;
  envelope.Configure(step);
  RttyDecoder rttyDecoder;
  ToneDetector mfskDetector;
  ToneDetector oliviaDetector;
  ASSERT_TRUE(ConfigureForMfsk(mfskDetector, kMfsk16, rate, 1500.0));
  ASSERT_TRUE(ConfigureForOlivia(oliviaDetector, kOlivia16_500, rate, 1500.0));
  MfskDecoder mfskDecoder;
  OliviaDecoder oliviaDecoder;
  long symbols = 0;

  counting = true;
  std::size_t at = 0;
  // Serves all three passage types. `at` is captured by reference, so it must be set back to 0
  // before each passage; otherwise the next would get only the end and no text.
  const auto feed = [&](auto& passage) {
    while (passage.WantsInput()) {
      if (at < text.size()) {
        passage.PutByte(static_cast<std::uint8_t>(text[at++]));
      } else {
        passage.PutEnd();
      }
    }
  };
  rttyPassage.Start();
  while (!rttyPassage.Done()) {
    feed(rttyPassage);
    const RttyStretch s = rttyPassage.Next();
    // The envelope's value is dropped, as only the calls matter. One step per 50 samples gives a
    // 176-sample stretch four.
    for (int i = 0; i < s.samples8k; i += 50) envelope.Next(s.key == RttyKey::kMark);
    ++symbols;
  }
  at = 0;
  mfskPassage.Start();
  while (!mfskPassage.Done()) {
    feed(mfskPassage);
    // The comparison adds 1 for a real tone and 0 for a negative one.
    symbols += mfskPassage.NextTone() >= 0;
  }
  at = 0;
  oliviaPassage.Start();
  while (!oliviaPassage.Done()) {
    feed(oliviaPassage);
    symbols += oliviaPassage.Next().kind != OliviaStep::Kind::kNone;
  }
  // Unlike the detectors' set-up above, the decoders' Configure and Reset fall inside the counted
  // part, so they must not allocate either.
  rttyDecoder.Configure(rate);
  for (std::size_t n = 0; n < rtty.size(); ++n) rttyDecoder.Step(discriminator.Step(rtty[n]), n, out);
  ToneReading reading;
  mfskDecoder.Reset();
  for (const double x : mfsk) {
    if (mfskDetector.Step(x, reading)) mfskDecoder.Symbol(reading.energy, reading.sample, out);
  }
  mfskDecoder.Finish(out);
  oliviaDecoder.Configure(kOlivia16_500);
  for (const double x : olivia) {
    if (oliviaDetector.Step(x, reading)) oliviaDecoder.Symbol(reading.energy, reading.sample, out);
  }
  counting = false;

  EXPECT_EQ(allocations.exchange(0), 0);
  EXPECT_GT(symbols, 100);
  // All three decoders write to `out`. RTTY gives about 21 characters (no \xE9, but a closing CR
  // LF), MFSK 26 with its framing and Olivia 20, against a bound of 60.
  EXPECT_GT(out.Size(), 3 * text.size());
}

}  // namespace
}  // namespace tarnvik
