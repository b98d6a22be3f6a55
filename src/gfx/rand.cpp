// The subtractive generator. Large seeds are reduced exactly as below, which
// differs from some published versions, and the traces depend on it.
#include "gfx/rand.h"

#include <ctime>
#include <ostream>

namespace {

constexpr std::int32_t modulus = 1000000000;
constexpr std::int32_t seed_constant = 161803398;
// Held as a double and only then widened: the deviates depend on it.
constexpr double scale = 1e-9;

}  // namespace

Rand::Rand() { set_seed(static_cast<std::int32_t>(std::time(nullptr))); }

Rand::Rand(std::int32_t seed) { set_seed(seed); }

void Rand::set_seed(std::int32_t s) {
  seed_ = s;
  // |INT32_MIN| does not fit; its reduction is done in 64 bits and lands
  // where the 32-bit wrap-around would have put it.
  std::int64_t magnitude = s < 0 ? -static_cast<std::int64_t>(s) : s;
  std::int32_t mj = static_cast<std::int32_t>((seed_constant - magnitude) % modulus);
  if (mj < 0) mj += modulus;
  table_[55] = mj;
  std::int32_t mk = 1;
  for (int i = 1; i <= 54; ++i) {
    int ii = (21 * i) % 55;
    table_[ii] = mk;
    mk = mj - mk;
    if (mk < 0) mk += modulus;
    mj = table_[ii];
  }
  for (int k = 0; k < 4; ++k) {
    for (int i = 1; i <= 55; ++i) {
      table_[i] -= table_[1 + (i + 30) % 55];
      if (table_[i] < 0) table_[i] += modulus;
    }
  }
  inext_ = 0;
  inextp_ = 31;
}

std::int32_t Rand::next() {
  if (++inext_ == 56) inext_ = 1;
  if (++inextp_ == 56) inextp_ = 1;
  std::int32_t mj = table_[inext_] - table_[inextp_];
  if (mj < 0) mj += modulus;
  table_[inext_] = mj;
  return mj;
}

long double Rand::uniform() { return static_cast<long double>(next()) * static_cast<long double>(scale); }

std::int16_t Rand::pick(std::uint16_t n, std::int16_t bias) {
  if (bias == 0) return static_cast<std::int16_t>(n - 1);
  auto v = static_cast<std::uint16_t>(uniform() * n);
  int draws = bias < 0 ? -bias : bias;
  for (int i = 1; i < draws; ++i)
    v = static_cast<std::uint16_t>(uniform() * static_cast<std::uint16_t>(v + 1));
  return static_cast<std::int16_t>(bias > 0 ? v : n - 1 - v);
}

std::ostream& Rand::print(std::ostream& os) const { return os << "seed " << seed_; }
