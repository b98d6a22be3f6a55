// The start transition: which effects get one, the wipe and the fade through
// the palette with their timed waits, and the clearing that always follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "effects/reflections.h"
#include "effects_fixture.h"
#include "gfx/rand.h"

namespace {

using effects_test::ClockBackend;
using effects_test::EffectsTest;

// Runs a hook at every wait, after the clock has moved on.
class HookBackend : public ClockBackend {
 public:
  void wait(std::uint64_t until_us) override {
    ClockBackend::wait(until_us);
    if (on_wait) on_wait();
  }
  std::function<void()> on_wait;
};

enum class Kind { none, clear_only, wipe, fade };

class TransitionTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    auto b = std::make_unique<HookBackend>();
    hook = b.get();
    clock = b.get();
    plat::set_backend(std::move(b));
  }

  void TearDown() override {
    plat::Msg msg;
    while (plat::peek_message(&msg, 0, 0, 0, plat::PM_REMOVE)) {
    }
    EffectsTest::TearDown();
  }

  // A display of another kind: the paint context and window of the last one
  // go first.
  void fresh_screen(int w, int h, int bits) {
    dc.reset();
    if (window.hwnd != 0) plat::destroy_window(window.hwnd);
    window.hwnd = 0;
    make_screen(w, h, bits);
  }

  // An effect and a twin with the same generator, which tells what the
  // transition of the effect is going to draw.
  std::unique_ptr<Reflections> effect(std::int32_t seed, std::unique_ptr<Reflections>* twin = nullptr) {
    app.rand.set_seed(seed);
    auto e = std::make_unique<Reflections>();
    e->dc = dc.get();
    if (twin != nullptr) {
      app.rand.set_seed(seed);
      *twin = std::make_unique<Reflections>();
    }
    return e;
  }

  // What the twin's generator says the transition does; it draws the values.
  static Kind planned(Reflections& twin) {
    if (twin.rand.uniform() >= 0.2) return Kind::none;
    if (!screen.palette->palette_device) return Kind::clear_only;
    return twin.rand.uniform() < 0.5 ? Kind::wipe : Kind::fade;
  }

  // The first seed from which an effect's transition is of the given kind.
  std::int32_t seed_for(Kind kind) {
    for (std::int32_t seed = 1;; ++seed) {
      std::unique_ptr<Reflections> twin;
      effect(seed, &twin);
      if (planned(*twin) == kind) return seed;
    }
  }

  // Entry 0 white and drawn across the left half of the screen, so that a
  // clearing shows; the other entries as the palette was made.
  void paint_pattern() {
    clear();
    Palette& p = *screen.palette;
    p.set_entry(0, effects_test::white, p.use_palette != 0);
    Brush brush(Colour(p.colour_at(0)));
    const plat::Rect left{0, 0, plat::display().width() / 2, plat::display().height()};
    plat::fill_rect(dc->hdc, left, brush.handle);
  }

  bool screen_is_one_colour() const {
    for (int y = 0; y < plat::display().height(); ++y)
      for (int x = 0; x < plat::display().width(); ++x)
        if (pixel(x, y) != pixel(0, 0)) return false;
    return true;
  }

  // Every entry holds the colour of the last generation again.
  static bool palette_restored() {
    const Palette& p = *screen.palette;
    for (int j = 0; j < p.num_colours; ++j) {
      const plat::PaletteEntry& e = p.entry(j);
      if ((plat::rgb(e.red, e.green, e.blue) & 0xFFFFFF) != (p.colours[j] & 0xFFFFFF)) return false;
    }
    return true;
  }

  // The last entry black (the background) and all others one colour.
  static void two_tone_palette(int r, int g, int b) {
    Palette& p = *screen.palette;
    for (int i = 0; i < p.num_colours - 1; ++i)
      p.set_entry(std::int16_t(i), Colour(plat::rgb(r, g, b)), true);
    p.set_entry(std::int16_t(p.num_colours - 1), Colour(plat::rgb(0, 0, 0)), true);
  }

  static bool entry_is(int i, int r, int g, int b) {
    const plat::PaletteEntry& e = screen.palette->entry(i);
    return e.red == r && e.green == g && e.blue == b;
  }

  void post_input() { plat::post_message(window.hwnd, plat::WM_USER, 0, 0); }

  HookBackend* hook = nullptr;
};

// The first two effects of a run never clear the screen and leave the
// generator alone; from the third on about one in five starts with a
// transition, and only a palette device draws a second value for its kind.
TEST_F(TransitionTest, OnlyLaterEffectsStartWithATransition) {
  for (int bits : {8, 24, 4}) {
    fresh_screen(24, 16, bits);
    for (std::uint32_t count : {1u, 2u, 3u, 7u}) {
      int cleared = 0;
      constexpr int seeds = 150;
      for (std::int32_t seed = 1; seed <= seeds; ++seed) {
        run_count = count;
        std::unique_ptr<Reflections> twin;
        auto e = effect(seed, &twin);
        const Kind kind = count <= 2 ? Kind::none : planned(*twin);
        paint_pattern();
        const int waits_before = clock->waits;

        e->transition();
        ASSERT_EQ(e->transition_done, count > 2 ? 1 : 0) << bits << " bits, effect " << count;
        ASSERT_EQ(e->rand.next(), twin->rand.next()) << "draws, seed " << seed << ", effect " << count;
        ASSERT_EQ(screen_is_one_colour(), kind != Kind::none) << seed;
        if (bits != 8) {
          ASSERT_EQ(clock->waits, waits_before) << "no fade or wipe without a palette device";
        }
        if (kind != Kind::none) {
          ++cleared;
          // Without the palette in use there is nothing to restore.
          if (screen.palette->use_palette) {
            ASSERT_TRUE(palette_restored()) << bits << " bits, seed " << seed;
          }
        }

        // One-shot: a second call draws nothing and does nothing.
        paint_pattern();
        e->transition();
        ASSERT_EQ(e->rand.next(), twin->rand.next());
        ASSERT_FALSE(screen_is_one_colour());
      }
      if (count <= 2) {
        EXPECT_EQ(cleared, 0);
      } else {
        EXPECT_GT(cleared, seeds / 10) << bits << " bits";
        EXPECT_LT(cleared, seeds * 3 / 10) << bits << " bits";
      }
    }
  }
}

// The screen is filled with the last entry's colour as the palette restores it.
TEST_F(TransitionTest, ClearingFillsWithTheRestoredBackground) {
  for (int bits : {8, 24}) {
    fresh_screen(24, 16, bits);
    run_count = 3;
    const std::vector<Kind> kinds =
        bits == 8 ? std::vector<Kind>{Kind::wipe, Kind::fade} : std::vector<Kind>{Kind::clear_only};
    for (Kind kind : kinds) {
      auto e = effect(seed_for(kind));
      paint_pattern();
      e->transition();
      const Palette& p = *screen.palette;
      const std::uint32_t last = p.colours[p.num_colours - 1];
      const std::uint32_t xrgb = (last & 0xFF) << 16 | (last & 0xFF00) | (last >> 16 & 0xFF);
      EXPECT_TRUE(screen_is_one_colour());
      EXPECT_EQ(pixel(5, 5), xrgb) << bits << " bits";
      EXPECT_TRUE(palette_restored());
    }
  }
}

// Entry after entry turns to the background, each shown at once, with an
// equal share of about a second between them.
TEST_F(TransitionTest, WipeTurnsEntriesOneByOneOverAboutASecond) {
  make_screen(24, 16, 8);
  run_count = 3;
  auto e = effect(seed_for(Kind::wipe));
  two_tone_palette(255, 255, 255);
  plat::set_pixel(dc->hdc, 3, 3, screen.palette->colour_at(0));
  ASSERT_EQ(pixel(3, 3), 0xFFFFFFu);

  const int n = screen.palette->num_colours;
  int waits = 0;
  bool in_order = true;
  std::uint32_t first_shown = 1;
  hook->on_wait = [&] {
    ++waits;
    if (waits == 1) first_shown = pixel(3, 3);
    for (int i = 0; i < n - 1; ++i)
      in_order = in_order && entry_is(i, i < waits ? 0 : 255, i < waits ? 0 : 255, i < waits ? 0 : 255);
  };
  const std::uint64_t start = clock->now;
  e->transition();
  hook->on_wait = nullptr;

  EXPECT_EQ(waits, n);
  EXPECT_TRUE(in_order);
  EXPECT_EQ(first_shown, 0u) << "the first entry's new colour reaches the screen during the wipe";
  const std::uint64_t took = clock->now - start;
  EXPECT_GT(took, 900'000u);
  EXPECT_LT(took, 1'100'000u);
  EXPECT_TRUE(palette_restored());
}

// Each pass moves every channel one unit toward the background and waits a
// little, so the picture dissolves over about a second.
TEST_F(TransitionTest, FadeMovesEachChannelOneUnitAPass) {
  make_screen(24, 16, 8);
  run_count = 3;
  auto e = effect(seed_for(Kind::fade));
  two_tone_palette(10, 200, 3);

  const int n = screen.palette->num_colours;
  int waits = 0;
  bool stepwise = true;
  hook->on_wait = [&] {
    ++waits;
    const int r = std::max(10 - waits, 0), g = 200 - waits, b = std::max(3 - waits, 0);
    for (int i = 0; i < n - 1; ++i) stepwise = stepwise && entry_is(i, r, g, b);
    stepwise = stepwise && entry_is(n - 1, 0, 0, 0);
  };
  const std::uint64_t start = clock->now;
  e->transition();
  hook->on_wait = nullptr;

  EXPECT_EQ(waits, 200) << "one pass a unit of the farthest channel";
  EXPECT_TRUE(stepwise);
  const std::uint64_t took = clock->now - start;
  EXPECT_GT(took, 500'000u);
  EXPECT_LT(took, 2'000'000u);
  EXPECT_TRUE(palette_restored());
}

TEST_F(TransitionTest, FadeOfAPaletteAlreadyAtTheBackgroundEndsAfterOnePass) {
  make_screen(24, 16, 8);
  run_count = 3;
  auto e = effect(seed_for(Kind::fade));
  two_tone_palette(0, 0, 0);
  paint_pattern();
  two_tone_palette(0, 0, 0);
  const int waits = clock->waits;
  e->transition();
  EXPECT_EQ(clock->waits, waits);
  EXPECT_TRUE(screen_is_one_colour());
  EXPECT_TRUE(palette_restored());
}

// Input cuts the wipe or the fade short at once, wherever it arrives, but the
// screen is still cleared and the palette restored, and the step that follows
// returns at once.
TEST_F(TransitionTest, InputEndsWipeAndFadeEarlyButNotTheClearing) {
  make_screen(24, 16, 8);
  run_count = 3;
  struct Case {
    Kind kind;
    int input_at_wait;  // 0: waiting before the transition begins
  };
  for (const Case c : {Case{Kind::wipe, 0}, Case{Kind::wipe, 5}, Case{Kind::fade, 0}, Case{Kind::fade, 3}}) {
    auto e = effect(seed_for(c.kind));
    two_tone_palette(255, 255, 255);
    paint_pattern();
    two_tone_palette(255, 255, 255);
    int waits = 0;
    hook->on_wait = [&] {
      if (++waits == c.input_at_wait) post_input();
    };
    if (c.input_at_wait == 0) post_input();
    const std::uint64_t start = clock->now;

    e->step();
    hook->on_wait = nullptr;

    const bool wipe = c.kind == Kind::wipe;
    EXPECT_EQ(waits, c.input_at_wait) << (wipe ? "wipe" : "fade") << " input at " << c.input_at_wait;
    const std::uint64_t share = wipe ? 1'000'000u / screen.palette->num_colours : 6'000u;
    EXPECT_LE(clock->now - start, std::uint64_t(c.input_at_wait) * share + 1);
    EXPECT_TRUE(screen_is_one_colour());
    EXPECT_TRUE(palette_restored());
    EXPECT_EQ(e->acc[0], 0.0f) << "no frame drawn while input waits";

    plat::Msg msg;
    ASSERT_TRUE(plat::peek_message(&msg, 0, 0, 0, plat::PM_REMOVE)) << "the input is left for the window";
  }
}

// Where the wipe or the fade stood when input arrived, made visible by giving
// the palette no generation to restore.
TEST_F(TransitionTest, InputStopsAtTheEntryWhereItIsFound) {
  make_screen(24, 16, 8);
  run_count = 3;
  struct Case {
    Kind kind;
    int input_at_wait;
    int first_untouched;  // entries below it have moved
    int units;            // how far they have moved
  };
  const int n = 236;
  for (const Case c : {Case{Kind::wipe, 0, 0, 0}, Case{Kind::wipe, 5, 5, 255}, Case{Kind::fade, 0, 1, 1},
                       Case{Kind::fade, 3, n - 1, 3}}) {
    auto e = effect(seed_for(c.kind));
    ASSERT_EQ(screen.palette->num_colours, n);
    two_tone_palette(255, 255, 255);
    int waits = 0;
    hook->on_wait = [&] {
      if (++waits == c.input_at_wait) post_input();
    };
    if (c.input_at_wait == 0) post_input();
    Array<std::uint32_t>& generation = screen.palette->colours;
    const std::uint16_t kept = generation.count;
    generation.count = 0;
    e->transition();
    generation.count = kept;
    hook->on_wait = nullptr;

    const int moved = 255 - c.units;
    for (int i = 0; i < n - 1; ++i) {
      const int v = i < c.first_untouched ? moved : 255;
      ASSERT_TRUE(entry_is(i, v, v, v)) << "entry " << i << ", input at " << c.input_at_wait;
    }
    plat::Msg msg;
    while (plat::peek_message(&msg, 0, 0, 0, plat::PM_REMOVE)) {
    }
  }
}

}  // namespace
