// The subtractive random number generator behind every random choice.
#pragma once

#include <cstdint>

#include "lib/printable.h"

class Rand : public Printable {
 public:
  Rand();  // seeded from the calendar time
  explicit Rand(std::int32_t seed);
  ~Rand() override;
  Rand(const Rand&) = delete;
  Rand& operator=(const Rand&) = delete;

  void set_seed(std::int32_t seed);
  std::int32_t seed() const { return seed_; }
  std::int32_t next();           // 0 .. 999,999,999
  long double uniform();         // [0, 1)
  std::int16_t pick(std::uint16_t n, std::int16_t bias);
  std::ostream& print(std::ostream& os) const override;

 private:
  std::int16_t inext_ = 0;
  std::int16_t inextp_ = 31;
  std::int32_t* table_;  // 56 entries, element 0 unused
  std::int32_t seed_ = 0;
};
