// The subtractive random number generator behind every random choice, and
// the biased integer draw built on it.
#pragma once

#include <cstdint>

#include "lib/printable.h"

class Rand : public Printable {
 public:
  Rand();  // seeded from the calendar time
  explicit Rand(std::int32_t seed);
  Rand(const Rand&) = delete;
  Rand& operator=(const Rand&) = delete;

  static constexpr std::int32_t largest = 999'999'999;  // the largest value next() gives

  // Discards the whole state.
  void set_seed(std::int32_t seed);
  // As last given to set_seed, sign included.
  std::int32_t seed() const { return seed_; }
  std::int32_t next();    // 0 .. 999,999,999
  long double uniform();  // [0, 1)
  // 0 .. n-1. bias 0 gives n-1 without a draw; otherwise |bias| nested draws
  // pull the result toward 0 (bias > 0) or toward n-1 (bias < 0).
  std::int16_t pick(std::uint16_t n, std::int16_t bias);
  std::ostream& print(std::ostream& os) const override;

 private:
  std::int16_t inext_ = 0;
  std::int16_t inextp_ = 31;
  std::int32_t table_[56] = {};  // element 0 unused
  std::int32_t seed_ = 0;
};
