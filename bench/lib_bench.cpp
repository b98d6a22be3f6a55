// Costs of the foundation types on the hot paths: string copies and pooled
// allocations, and the generator's draws.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "gfx/rand.h"
#include "lib/string.h"

// Each benchmark times one small operation per iteration and hands the result to DoNotOptimize, so
// the compiler cannot drop the work. Objects built inside a loop are also destroyed there, so
// their cleanup is part of the time.
static void BM_StringCopy(benchmark::State& state) {
  String a("1.0.6.2");
  for (auto _ : state) {
    String b(a);
    benchmark::DoNotOptimize(b.text());
  }
}
BENCHMARK(BM_StringCopy);

static void BM_StringFromText(benchmark::State& state) {
  for (auto _ : state) {
    String s("savewin2");
    benchmark::DoNotOptimize(s.text());
  }
}
BENCHMARK(BM_StringFromText);

static void BM_PooledHandle(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<String> s(new String("tr"));
    benchmark::DoNotOptimize(s.get());
  }
}
BENCHMARK(BM_PooledHandle);

// The baseline for BM_PooledHandle: 36 characters exceed the inline buffer, so each pass allocates
// both the string object and its text.
static void BM_StdStringForComparison(benchmark::State& state) {
  for (auto _ : state) {
    auto s = std::make_unique<std::string>("a text beyond the small-string limit");
    benchmark::DoNotOptimize(s.get());
  }
}
BENCHMARK(BM_StdStringForComparison);

static void BM_ScrambleRoundTrip(benchmark::State& state) {
  String key("a key");
  for (auto _ : state) {
    // Rebuilt each pass so that scramble starts from the same text; the construction is therefore
    // timed too.
    String s("password");
    s.scramble(key);
    benchmark::DoNotOptimize(s.unscramble(key));
  }
}
BENCHMARK(BM_ScrambleRoundTrip);

static void BM_RandNext(benchmark::State& state) {
  Rand r(1);
  for (auto _ : state) benchmark::DoNotOptimize(r.next());
}
BENCHMARK(BM_RandNext);

// The fixed seed repeats the same draws for both registered bias values, 1 and 4.
static void BM_RandPick(benchmark::State& state) {
  Rand r(1);
  auto bias = static_cast<std::int16_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(r.pick(1000, bias));
}
BENCHMARK(BM_RandPick)->Arg(1)->Arg(4);
