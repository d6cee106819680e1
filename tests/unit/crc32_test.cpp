// The journal's and the history's checksum: zlib's CRC-32, whatever way it is computed.
#include "store/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

std::uint32_t zlibs(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

// Every length about the folding's steps (16, 64) and far past them, from every alignment, from
// a start and continued.
TEST(Crc32Test, IsZlibsForEveryLengthAlignmentAndStart) {
  std::mt19937_64 random(32);
  std::vector<unsigned char> bytes(300000);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  for (int i = 0; i < 20000; ++i) {
    const std::size_t at = random() % 64;
    const std::size_t size = i < 15000 ? static_cast<std::size_t>(i % 300) : random() % 200000;
    const auto start = static_cast<std::uint32_t>(i % 3 == 0 ? 0 : random());
    ASSERT_EQ(crc32Of(start, bytes.data() + at, size), zlibs(start, bytes.data() + at, size))
        << "size " << size << " at " << at;
  }
  const std::vector<unsigned char> zeros(1 << 20, 0), ones(1 << 20, 0xFF);
  EXPECT_EQ(crc32Of(0, zeros.data(), zeros.size()), zlibs(0, zeros.data(), zeros.size()));
  EXPECT_EQ(crc32Of(0, ones.data(), ones.size()), zlibs(0, ones.data(), ones.size()));
  EXPECT_EQ(crc32Of(0, "123456789", 9), 0xCBF43926u);
}

}  // namespace
