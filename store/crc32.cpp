#include "store/crc32.h"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// zlib's, a uInt at most at a time.
std::uint32_t zlibCrc(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  for (std::size_t at = 0; at < size; at += 1u << 30) {
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(size - at, 1u << 30));
    crc = static_cast<std::uint32_t>(crc32(crc, data + at, chunk));
  }
  return crc;
}

#if defined(__x86_64__)

#define PAYTABLE_CLMUL __attribute__((target("pclmul,sse4.1")))

PAYTABLE_CLMUL __m128i load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// 128 bits folded forward by the distance the constants stand for, and the next 128 added.
PAYTABLE_CLMUL __m128i fold(__m128i x, __m128i constants, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00),
                                     _mm_clmulepi64_si128(x, constants, 0x11)),
                       next);
}

// The folding of the reflected polynomial 0xEDB88320 over `size` bytes (at least 64, a multiple
// of 16) from the register `crc` (zlib's value inverted): four lanes of 128 bits folded by 512
// bits a round, then into one, then reduced to 64 and 32 bits, the last by Barrett's reduction.
// The constants are x^(k) mod P for the distances folded, and P's and its inverse's bits.
PAYTABLE_CLMUL std::uint32_t folded(std::uint32_t crc, const unsigned char* p, std::size_t size) {
  const __m128i by512 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i by128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i by64 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i barrett = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  for (p += 64, size -= 64; size >= 64; p += 64, size -= 64) {
    x1 = fold(x1, by512, load(p));
    x2 = fold(x2, by512, load(p + 16));
    x3 = fold(x3, by512, load(p + 32));
    x4 = fold(x4, by512, load(p + 48));
  }
  x1 = fold(fold(fold(x1, by128, x2), by128, x3), by128, x4);
  for (; size >= 16; p += 16, size -= 16) x1 = fold(x1, by128, load(p));
  __m128i x = _mm_xor_si128(_mm_clmulepi64_si128(x1, by128, 0x10), _mm_srli_si128(x1, 8));
  x = _mm_xor_si128(_mm_srli_si128(x, 4),
                    _mm_clmulepi64_si128(_mm_and_si128(x, low32), by64, 0x00));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool hasClmul() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

#endif

}  // namespace

std::uint32_t crc32Of(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
#if defined(__x86_64__)
  if (size >= 64 && hasClmul()) {
    const std::size_t body = size & ~std::size_t{15};
    crc = ~folded(~crc, bytes, body);
    bytes += body;
    size -= body;
  }
#endif
  return zlibCrc(crc, bytes, size);
}
