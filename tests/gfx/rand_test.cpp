#include "gfx/rand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

namespace {

std::vector<std::int32_t> draws(Rand& r, int n) {
  std::vector<std::int32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(r.next());
  return v;
}

std::vector<std::int32_t> draws(std::int32_t seed, int n) {
  Rand r(seed);
  return draws(r, n);
}

}  // namespace

TEST(Rand, FirstValuesOfKnownSeeds) {
  EXPECT_EQ(draws(0, 3), (std::vector<std::int32_t>{533923850, 323008803, 401103978}));
  EXPECT_EQ(draws(1, 3), (std::vector<std::int32_t>{298227348, 715119168, 33021107}));
}

// Seeds whose first reduction goes below zero must be lifted by the modulus
// before the table is built; left negative, the whole sequence differs.
TEST(Rand, FirstValuesOfSeedsThatReduceBelowZero) {
  const struct {
    std::int32_t seed;
    std::vector<std::int32_t> first;
  } cases[] = {
      {161803399, {377913552, 163139438, 759625449}},   // reduces to 999,999,999
      {1161803398, {613610054, 771029073, 127708320}},  // reduces to 0
      {2147483647, {833821056, 979709958, 187793441}},
      {INT32_MIN, {598124554, 371820323, 819710570}},  // as 32-bit wrap-around gives it
  };
  for (const auto& c : cases) EXPECT_EQ(draws(c.seed, 3), c.first) << c.seed;
}

TEST(Rand, SetSeedDiscardsTheOldState) {
  Rand r(1);
  draws(r, 100);
  r.set_seed(0);
  EXPECT_EQ(draws(r, 3), (std::vector<std::int32_t>{533923850, 323008803, 401103978}));
}

TEST(Rand, NegativeSeedGivesTheSameSequenceButReportsItsSign) {
  for (std::int32_t s : {1, 42, 123456789, 2147483647}) {
    Rand plus(s), minus(-s);
    EXPECT_EQ(draws(plus, 200), draws(minus, 200)) << s;
    EXPECT_EQ(plus.seed(), s);
    EXPECT_EQ(minus.seed(), -s);
  }
}

// Seeds whose reductions meet at the ends of 0 .. M-1: a negative remainder
// must be lifted by M, so a seed one past the constant lands on M-1 exactly as
// the seed a whole modulus further does, and one a modulus past the constant
// lands on 0 like the constant itself.
TEST(Rand, LargeSeedsReduceModuloTheModulus) {
  EXPECT_EQ(draws(161803399, 100), draws(1161803399, 100));
  EXPECT_EQ(draws(1161803398, 100), draws(161803398, 100));
  EXPECT_NE(draws(161803399, 100), draws(161803398, 100));
  // The most negative seed has no positive twin in 32 bits, but must still
  // give values in range.
  for (std::int32_t v : draws(INT32_MIN, 1000)) {
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 1000000000);
  }
}

TEST(Rand, NextStaysInRange) {
  for (std::int32_t seed : {0, 7, -99, 161803398, 1161803398, 2147483647}) {
    Rand r(seed);
    for (int i = 0; i < 20000; ++i) {
      std::int32_t v = r.next();
      ASSERT_GE(v, 0);
      ASSERT_LT(v, 1000000000);
    }
  }
}

TEST(Rand, UniformIsNextTimesTheScale) {
  Rand a(5), b(5);
  for (int i = 0; i < 100; ++i) {
    long double u = a.uniform();
    EXPECT_EQ(u, static_cast<long double>(b.next()) * static_cast<long double>(1e-9));
    EXPECT_GE(u, 0.0L);
    EXPECT_LT(u, 1.0L);
  }
}

TEST(Rand, PickWithoutBiasDrawsNothing) {
  Rand a(3), b(3);
  EXPECT_EQ(a.pick(7, 0), 6);
  EXPECT_EQ(a.pick(1, 0), 0);
  EXPECT_EQ(draws(a, 5), draws(b, 5));
}

TEST(Rand, PickConsumesOneValueForEachUnitOfBias) {
  for (std::int16_t bias : {-2, -1, 1, 2, 3, 4, 9}) {
    for (std::uint16_t n : {1, 2, 17, 1000}) {
      Rand a(11), b(11);
      std::int16_t v = a.pick(n, bias);
      EXPECT_GE(v, 0);
      EXPECT_LT(v, n);
      if (n == 1) {
        EXPECT_EQ(v, 0);
      }
      draws(b, bias < 0 ? -bias : bias);
      EXPECT_EQ(a.next(), b.next()) << "n " << n << " bias " << bias;
    }
  }
}

TEST(Rand, PickNestsItsDraws) {
  // Each further draw is taken below the previous result plus one.
  Rand a(2024), b(2024);
  for (int i = 0; i < 500; ++i) {
    std::int16_t got = a.pick(50, 3);
    auto v = static_cast<std::uint16_t>(b.uniform() * 50);
    v = static_cast<std::uint16_t>(b.uniform() * (v + 1));
    v = static_cast<std::uint16_t>(b.uniform() * (v + 1));
    ASSERT_EQ(got, v);
  }
  Rand c(2024), d(2024);
  for (int i = 0; i < 500; ++i) {
    std::int16_t got = c.pick(50, -1);
    ASSERT_EQ(got, 49 - static_cast<int>(d.uniform() * 50));
  }
}

TEST(Rand, BiasPullsTowardOneEnd) {
  struct Case {
    std::int16_t bias;
    double share_of_zero;
  };
  for (Case c : {Case{1, 0.5}, Case{2, 0.75}, Case{-2, 0.25}, Case{3, 0.875}, Case{-3, 0.125}}) {
    Rand r(77);
    const int trials = 40000;
    int zeros = 0;
    for (int i = 0; i < trials; ++i) zeros += r.pick(2, c.bias) == 0;
    EXPECT_NEAR(zeros / double(trials), c.share_of_zero, 0.01) << "bias " << c.bias;
  }
}

TEST(Rand, PrintsItsSeed) {
  std::ostringstream os;
  Rand r(-42);
  r.next();
  os << r;
  EXPECT_EQ(os.str(), "seed -42");
}
