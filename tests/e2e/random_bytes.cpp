// Pseudo-random bytes, the same for the same seed on every machine, for files of tables whose
// every byte is arbitrary.
//   random_bytes FILE BYTES SEED
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// splitmix64: fixed by its constants, whatever the standard library's engines do.
std::uint64_t next(std::uint64_t& state) {
  std::uint64_t z = state += 0x9E3779B97F4A7C15;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  return z ^ (z >> 31);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: random_bytes FILE BYTES SEED\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  long long left = std::atoll(argv[2]);
  std::uint64_t state = std::strtoull(argv[3], nullptr, 10);
  std::vector<unsigned char> block(1 << 16);
  while (left > 0) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      std::uint64_t word = next(state);
      for (int b = 0; b < 8; ++b, word >>= 8) block[i + b] = static_cast<unsigned char>(word);
    }
    const auto n = static_cast<std::size_t>(std::min<long long>(left, block.size()));
    if (std::fwrite(block.data(), 1, n, out) != n) break;
    left -= static_cast<long long>(n);
  }
  return std::fclose(out) == 0 && left == 0 ? 0 : 1;
}
