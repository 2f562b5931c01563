#include "olivia_passage.h"

#include <span>

namespace tarnvik {

void OliviaPassage::Configure(const OliviaShape& shape) noexcept {
  shape_ = shape;
  m_ = shape.BitsPerSymbol();
  part_ = Part::kDone;
}

void OliviaPassage::Start() noexcept {
  part_ = Part::kEdgeIn;
  count_ = 0;
  pending_ = -1;
  ending_ = false;
  NewBlock();
  // The common transmitter's first block is NUL, the first character, NULs: a receiver
  // still finding the signal's time and tones in it loses one character at most.
  firstBlock_ = true;
  characters_[0] = 0;
  filled_ = 1;
}

void OliviaPassage::NewBlock() noexcept {
  characters_.fill(0);
  filled_ = 0;
  real_ = sealed_ = firstBlock_ = false;
  count_ = 0;
  if (pending_ >= 0) {
    const auto c = static_cast<std::uint8_t>(pending_);
    pending_ = -1;
    Place(c);
  }
}

void OliviaPassage::Place(std::uint8_t c) noexcept {
  characters_[static_cast<std::size_t>(filled_++)] = c;
  real_ = true;
  if (filled_ == m_) Pad();
}

void OliviaPassage::Pad() noexcept {
  if (sealed_) return;
  filled_ = m_;
  OliviaEncodeBlock(std::span<const std::uint8_t>(characters_.data(), static_cast<std::size_t>(m_)), words_);
  sealed_ = true;
}

bool OliviaPassage::WantsInput() const noexcept {
  return (part_ == Part::kEdgeIn || part_ == Part::kBlocks) && !ending_ && !sealed_ && pending_ < 0;
}

int OliviaPassage::PutByte(std::uint8_t byte) noexcept {
  if (!WantsInput() || byte == 127) return -1;
  if (byte > 127) {
    pending_ = byte & 127;
    Place(127);
    if (!sealed_ && pending_ >= 0) {
      const auto c = static_cast<std::uint8_t>(pending_);
      pending_ = -1;
      Place(c);
    }
  } else {
    Place(byte);
  }
  // The first block ends after the first byte, both halves of an escaped one: a NUL
  // right after the escape would read as byte 128.
  if (firstBlock_) Pad();
  return byte;
}

void OliviaPassage::PutIdle() noexcept {
  if (WantsInput()) Pad();
}

void OliviaPassage::PutEnd() noexcept {
  if (part_ == Part::kDone || ending_) return;
  ending_ = true;
  if (real_) Pad();
}

bool OliviaPassage::Done() const noexcept { return part_ == Part::kDone; }

OliviaStep OliviaPassage::Next() noexcept {
  using Kind = OliviaStep::Kind;
  switch (part_) {
    case Part::kEdgeIn:
    case Part::kEdgeOut:
      if (count_ < kOliviaEdgeTones) {
        return {Kind::kEdgeTone, count_++ % 2, kOliviaEdgeToneSamples8k};
      }
      count_ = 0;
      if (part_ == Part::kEdgeOut) {
        part_ = Part::kSilence;
        return {Kind::kSilence, 0, kOliviaFinalSilenceSamples8k};
      }
      part_ = Part::kBlocks;
      return Next();
    case Part::kBlocks:
      if (!sealed_) {
        if (ending_ && !real_ && pending_ < 0) {
          part_ = Part::kTail;
          return {Kind::kSilence, 0, shape_.HopSamples8k()};
        }
        // A caller that gave nothing when asked gets the idle it would have given.
        Pad();
      }
      {
        const int tone = OliviaTone(words_[static_cast<std::size_t>(count_)]);
        if (++count_ == kOliviaBlockSymbols) NewBlock();
        return {Kind::kBurst, tone, shape_.HopSamples8k()};
      }
    case Part::kTail:
      part_ = Part::kEdgeOut;
      count_ = 0;
      return Next();
    case Part::kSilence:
      part_ = Part::kDone;
      return {};
    case Part::kDone:
      break;
  }
  return {};
}

}  // namespace tarnvik
