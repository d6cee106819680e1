#pragma once
// A small direct-mapped memo of what is made of an amount, by all 64 of its bits: a file's
// tables hold the same amounts again and again (the first bracket's 0.01, the rates, the
// bounds). A miss costs one slot's compare and fill. A slot's key starts as 0, the bits of +0,
// which no caller looks up.
#include <array>
#include <cstdint>

template <typename Value, int kSlotBits>
class BitsMemo {
 public:
  // The slot of these bits, and whether it holds them already; the caller fills one that does not.
  Value& slot(std::uint64_t bits, bool& held) {
    Slot& slot = slots_[(bits * 0x9E3779B97F4A7C15) >> (64 - kSlotBits)];
    held = slot.bits == bits;
    slot.bits = bits;
    return slot.value;
  }

 private:
  struct Slot {
    std::uint64_t bits = 0;
    Value value{};
  };
  std::array<Slot, std::size_t{1} << kSlotBits> slots_{};
};
