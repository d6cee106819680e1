// The memo of amounts by their bits: a slot answers only for the very bits it was filled for.
#include "store/bits_memo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

// Two slots, so that bits a single bit apart share one half the time.
TEST(BitsMemo, HoldsOnlyTheBitsItWasFilledFor) {
  BitsMemo<std::uint64_t, 1> memo;
  std::mt19937_64 random(20);
  for (int i = 0; i < 2000; ++i) {
    const std::uint64_t bits = random() | 1;
    bool held = true;
    memo.slot(bits, held) = bits;
    for (int flip = 0; flip < 64; ++flip) {
      const std::uint64_t other = bits ^ std::uint64_t{1} << flip;
      memo.slot(other, held) = other;
      ASSERT_FALSE(held) << bits << " for " << other;
      const std::uint64_t& value = memo.slot(bits, held);
      if (held) {
        ASSERT_EQ(value, bits) << "kept beside another";
      }
      memo.slot(bits, held) = bits;
    }
  }
}

TEST(BitsMemo, KeepsWhatItWasGivenUntilAnotherTakesTheSlot) {
  BitsMemo<int, 4> memo;
  bool held = true;
  memo.slot(0x4000000000000000, held) = 7;
  EXPECT_FALSE(held);
  EXPECT_EQ(memo.slot(0x4000000000000000, held), 7);
  EXPECT_TRUE(held);
}

}  // namespace
