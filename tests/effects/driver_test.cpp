// The saver window's paint cycle, the change from one effect to the next, and
// what the saver window's switches do to the effects it builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "../saver/saver_fixture.h"
#include "effects/saver2.h"
#include "gfx/dc.h"
#include "gfx/palette.h"
#include "gfx/rand.h"
#include "platform/user.h"

namespace {

// Input arrives at every wait, so that a drawing turn ends after its first
// frame instead of running for a minute.
class InputAtEveryWait : public app_test::TestBackend {
 public:
  void wait(std::uint64_t until_us) override {
    TestBackend::wait(until_us);
    if (swin != nullptr && swin->hwnd != 0) plat::post_message(swin->hwnd, plat::WM_USER, 0, 0);
  }
};

class DriverTest : public saver_test::SaverTest {
 protected:
  void SetUp() override {
    SaverTest::SetUp();
    auto b = std::make_unique<InputAtEveryWait>();
    backend = b.get();
    plat::set_backend(std::move(b));
  }
};

class BareSaver : public Saver {
 public:
  void step() override {}
};

// A paint is reported only while nothing else waits: the input that ended
// the turn is taken first.
bool marked_for_paint(const SaveWin& w) {
  plat::Msg msg;
  while (plat::peek_message(&msg, w.hwnd, plat::WM_USER, plat::WM_USER, plat::PM_REMOVE)) {
  }
  return plat::peek_message(&msg, w.hwnd, plat::WM_PAINT, plat::WM_PAINT, plat::PM_NOREMOVE);
}

struct PaintCase {
  const char* what;
  bool message_waits;
  bool effect_over;
  std::int16_t pause;
  std::int16_t animating;
  bool changes;  // a new effect is built and the palette made anew
  bool steps;
  std::int16_t pause_after;
  bool marks;  // the cycle goes on
};

TEST_F(DriverTest, PaintStepsChangesOrStopsTheCycle) {
  const PaintCase cases[] = {
      {"running", false, false, 0, 1, false, true, 0, true},
      {"a message waits", true, true, 0, 1, false, false, 0, true},
      {"effect over", false, true, 0, 1, true, true, 0, true},
      {"pause asked, effect running", false, false, 1, 1, false, true, 1, true},
      {"pause asked, effect over", false, true, 1, 1, true, false, 2, false},
      {"paused", false, false, 2, 1, false, false, 2, false},
      {"not animating", false, false, 0, 0, false, false, 0, false},
  };
  for (const PaintCase& c : cases) {
    SCOPED_TRACE(c.what);
    SaveWin& w = start("/s -m1");
    plat::show_window(w.hwnd, plat::SW_SHOW);
    w.current_saver->done = c.effect_over ? 1 : 0;
    w.pause_state = c.pause;
    w.animating = c.animating;
    if (c.message_waits) plat::post_message(w.hwnd, plat::WM_USER, 0, 0);
    const std::uint32_t count = run_count;
    const std::int32_t generation = screen.palette->gen_seed;
    {
      PaintDC dc(w);
      w.paint(dc);
    }
    EXPECT_EQ(run_count != count, c.changes);
    EXPECT_EQ(screen.palette->gen_seed != generation, c.changes);
    ASSERT_NE(w.current_saver, nullptr);
    EXPECT_EQ(w.current_saver->done, c.effect_over && !c.changes ? 1 : 0);
    EXPECT_EQ(w.current_saver->dc != nullptr, c.steps);
    EXPECT_EQ(w.pause_state, c.pause_after);
    EXPECT_EQ(marked_for_paint(w), c.marks);
    close();
  }
}

// Values the generator never gives would make a search that only input can
// end; the search is not made, and no prior draw is traced for it either.
TEST_F(DriverTest, PriorValueTheGeneratorNeverGivesStartsNoSearch) {
  for (const char* cmd : {"/s -m1 -l -t-5", "/s -m1 -l -t1000000000"}) {
    SCOPED_TRACE(cmd);
    SaveWin& w = start(cmd);
    ASSERT_NE(w.current_saver, nullptr);
    EXPECT_EQ(t_done, 1);
    for (const std::string& line : trace_lines()) EXPECT_EQ(line.find("line 166"), std::string::npos) << line;
    close();
    t_done = 0;
  }
}

// With the saver window's colour cycling switched off, a new effect on a
// palette device draws no direction, and every later value moves up by one.
TEST_F(DriverTest, CyclingSwitchDecidesWhetherTheDirectionIsDrawn) {
  SaveWin& w = start("/s -m1");
  ASSERT_TRUE(screen.palette->palette_device);
  for (std::int16_t cycling : {1, 0}) {
    w.colour_cycling = cycling;
    int drawn = 0;
    for (int i = 0; i < 40; ++i) {
      BareSaver s;
      Rand ref(s.rand.seed());
      for (int f = 0; f < saver_fraction_count; ++f) ref.uniform();
      if (ref.uniform() >= 0.5 && cycling) {
        EXPECT_EQ(s.cycle_dir, std::int16_t(ref.uniform() * 3.0));
        ++drawn;
      } else {
        EXPECT_EQ(s.cycle_dir, 0);
      }
      EXPECT_EQ(s.cycle_period,
                std::int16_t(std::int32_t(ref.uniform() * 10.0) + std::int16_t(screen.palette->band_count)));
      ref.uniform(), ref.uniform();
      EXPECT_EQ(s.rand.next(), ref.next()) << "cycling " << cycling << ", effect " << i;
    }
    EXPECT_EQ(drawn > 0, cycling == 1);
  }
}

}  // namespace
