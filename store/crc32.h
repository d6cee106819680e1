#pragma once
// zlib's CRC-32 (the journal's and the history's checksum), continued from `crc` (0 to begin):
// folded by carry-less multiplication 64 bytes a round where the processor has it, some three
// times zlib's own speed, which an import's 9.4 MB journal notices.
#include <cstddef>
#include <cstdint>

std::uint32_t crc32Of(std::uint32_t crc, const void* data, std::size_t size);
