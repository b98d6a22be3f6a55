// Byte permutes across a whole 64-byte vector (x86's AVX-512 VBMI): a table
// of 256 bytes looked up for 64 indexes at once. The display's palette
// lookups take them where the processor has them.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstdint>

#define ORVALE_BYTE_PERMUTES 1
#define ORVALE_PERMUTES_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace plat {

inline bool byte_permutes() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi");
  return has;
}

// A table of 256 bytes, as four vectors of 64.
struct ByteTable {
  __m512i quarter[4];
};

ORVALE_PERMUTES_TARGET inline ByteTable load_byte_table(const std::uint8_t* bytes) {
  ByteTable t;
  for (int q = 0; q < 4; ++q) t.quarter[q] = _mm512_loadu_si512(bytes + 64 * q);
  return t;
}

// table[index] for each of the 64 bytes of `index`.
ORVALE_PERMUTES_TARGET inline __m512i look_up(const ByteTable& table, __m512i index) {
  const __m512i low = _mm512_permutex2var_epi8(table.quarter[0], index, table.quarter[1]);
  const __m512i high = _mm512_permutex2var_epi8(table.quarter[2], index, table.quarter[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

}  // namespace plat
#endif
