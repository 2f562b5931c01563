#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

namespace tarnvik {

// Samples of any of the station's kinds (the generators' doubles, the monitor's
// floats, the card's 16-bit words) handed on as doubles, a block on the stack at a time.
template <class T, class Consume>
void AsDoubles(std::span<const T> samples, Consume&& consume) noexcept {
  std::array<double, 512> block;
  while (!samples.empty()) {
    const std::size_t n = std::min(samples.size(), block.size());
    for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<double>(samples[i]);
    consume(std::span<const double>(block.data(), n));
    samples = samples.subspan(n);
  }
}

}  // namespace tarnvik
