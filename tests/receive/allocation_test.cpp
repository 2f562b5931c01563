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

#include "receive/receiver.h"
#include "receive/rsid_detector.h"
#include "received_text.h"

namespace {

thread_local bool counting = false;
std::atomic<long> allocations{0};

}  // namespace

// Every form of new and delete, so that none is left to a sanitizer's own allocator
// and every pair matches.
namespace {

void* Allocate(std::size_t size) noexcept {
  if (counting) allocations.fetch_add(1);
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
  if (counting) allocations.fetch_add(1);
  const auto align = static_cast<std::size_t>(alignment);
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
      const double hz = 500.0 + 300.0 * static_cast<double>(receivers.size());
      testkit::Channel ch(rate, hz);
      ch.generator.SetHomeMode(row.code);
      ch.Push({CODE_RSID, row.code, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE});
      ch.PushText("CQ CQ DE N0CALL");
      const std::vector<double> y = ch.Render(8.0);
      mix.resize(y.size());
      for (std::size_t i = 0; i < y.size(); ++i) mix[i] += y[i];
      receivers.push_back(MakeReceiver(row));
      ASSERT_TRUE(receivers.back()->Configure(row, rate, hz, testkit::kCarrierPeak));
    }
    RsidDetector detector;
    ASSERT_TRUE(detector.Configure(rate, 500.0));
    std::vector<float> floats(mix.begin(), mix.end());
    std::array<ReceivedCharacter, 64> characters;
    std::array<RsidFound, 4> bursts;
    std::size_t read = 0, found = 0;

    counting = true;
    for (std::size_t at = 0, piece = 1; at < mix.size(); at += piece, piece = piece * 3 % 5000 + 1) {
      const std::size_t n = std::min(piece, mix.size() - at);
      for (auto& r : receivers) {
        r->Feed(std::span<const float>(floats).subspan(at, n));
        read += r->Take(characters);
      }
      detector.Feed(std::span<const double>(mix).subspan(at, n));
      found += detector.Take(bursts);
    }
    for (auto& r : receivers) {
      r->Finish();
      read += r->Take(characters);
    }
    detector.Finish();
    found += detector.Take(bursts);
    counting = false;

    EXPECT_EQ(allocations.exchange(0), 0);
    EXPECT_GT(read, receivers.size() * 10);
    EXPECT_EQ(found, 1u);
  }
}

}  // namespace
}  // namespace tarnvik
