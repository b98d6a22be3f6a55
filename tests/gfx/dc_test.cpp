// The paint context, pens and brushes: what they select, restore and delete.
#include "gfx/dc.h"

#include <gtest/gtest.h>

#include "app/mainwin.h"
#include "gfx/palette.h"
#include "gfx_fixture.h"
#include "platform/display/display.h"
#include "platform/gdi.h"
#include "platform/user.h"

namespace {

// A full-screen window to paint in, and a paint context on it.
class PaintTest : public gfx_test::GfxTest {
 protected:
  // Makes the palette, then a visible window as large as the screen, whose handle goes into the
  // member that the tests build their PaintDC from. A failed assertion in here returns from this
  // helper alone, not from the test.
  void open(int bits, const char* cmd = "/s") {
    make_palette(bits, cmd);
    plat::WndClass cls;
    cls.proc = plat::def_window_proc;
    cls.class_name = "GfxPaintTest";
    plat::register_class(cls);
    window.hwnd = plat::create_window_ex(0, "GfxPaintTest", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0,
                                         screen.width, screen.height, 0, 0, 0, nullptr);
    ASSERT_NE(window.hwnd, 0u);
    // A null rectangle marks the whole window as needing paint, because a paint context is clipped
    // to the area that does.
    plat::invalidate_rect(window.hwnd, nullptr, false);
  }
  // The handle is zeroed after use so that a second call does not destroy the window again; one
  // test calls this by hand halfway through.
  void TearDown() override {
    if (window.hwnd != 0) plat::destroy_window(window.hwnd);
    window.hwnd = 0;
    GfxTest::TearDown();
  }

  // The object of `probe`'s kind that is selected now, left selected.
  static plat::Hgdiobj selected(plat::Hdc hdc, plat::Hgdiobj probe) {
    // Selecting returns the object that was selected before, so the probe goes in briefly to learn
    // the current one, which is then put back.
    plat::Hgdiobj current = plat::select_object(hdc, probe);
    plat::select_object(hdc, current);
    return current;
  }

  MainWin window;
};

TEST(PenTest, WidthIsAtLeastOne) {
  // Widths below one are raised to one; larger ones are kept.
  const struct {
    int width;
    int want;
  } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {3, 3}};
  for (const auto& c : cases) {
    Pen pen(Colour(0x01000002), c.width, plat::PS_SOLID);
    EXPECT_EQ(pen.width, c.want) << c.width;
    EXPECT_EQ(pen.style, plat::PS_SOLID);
    EXPECT_NE(pen.handle, 0u);
  }
}

TEST_F(PaintTest, SelectPenUndoesItsEarlierSelectionFirst) {
  open(8);
  PaintDC dc(window);
  ASSERT_NE(dc.hdc, 0u);
  // Made before the original pen is looked up, since that lookup needs some other pen to swap in.
  Pen probe(Colour(0), 1, plat::PS_SOLID);
  const plat::Hgdiobj original = selected(dc.hdc, probe.handle);

  Pen a(Colour(0x01000001), 1, plat::PS_SOLID);
  Pen b(Colour(0x01000002), 1, plat::PS_SOLID);
  dc.select_pen(a);
  EXPECT_EQ(selected(dc.hdc, probe.handle), a.handle);
  // Pen a is still selected here. The context first puts the original back, so the pen it
  // remembers is again the original and not a.
  dc.select_pen(b);
  EXPECT_EQ(selected(dc.hdc, probe.handle), b.handle);
  EXPECT_EQ(dc.old_pen, original) << "the pen remembered is the one from before either call";
  dc.restore_pen();
  EXPECT_EQ(selected(dc.hdc, probe.handle), original);
  EXPECT_EQ(dc.old_pen, 0u);

  // Nothing remembered: no selection is made.
  plat::select_object(dc.hdc, a.handle);
  // Pen a was selected past the context, which remembers nothing now, so this call must leave it
  // in place.
  dc.restore_pen();
  EXPECT_EQ(selected(dc.hdc, probe.handle), a.handle);
  // The pens are deleted at the end of the test, and a pen should not be deleted while it is
  // selected.
  plat::select_object(dc.hdc, original);
}

TEST_F(PaintTest, RestoreBrushPutsBackTheRememberedBrushWithoutDeletingIt) {
  open(8);
  PaintDC dc(window);
  Brush probe(Colour(0));
  Brush mine(Colour(0x01000004));
  const plat::Hgdiobj original = selected(dc.hdc, probe.handle);
  dc.restore_brush();
  EXPECT_EQ(selected(dc.hdc, probe.handle), original) << "nothing remembered, nothing selected";

  // The test fills old_brush itself, with the brush its own selection replaced.
  dc.old_brush = plat::select_object(dc.hdc, mine.handle);
  dc.restore_brush();
  EXPECT_EQ(selected(dc.hdc, probe.handle), original);
  EXPECT_EQ(dc.old_brush, 0u);
  // Still a live brush: selecting it works.
  EXPECT_EQ(plat::select_object(dc.hdc, mine.handle), original);
  // Takes the brush out again before its destructor deletes it.
  plat::select_object(dc.hdc, original);
}

TEST_F(PaintTest, PenAndBrushDeleteTheirHandles) {
  open(8);
  PaintDC dc(window);
  plat::Hpen pen_handle = 0;
  plat::Hbrush brush_handle = 0;
  {
    Pen pen(Colour(0x01000001), 1, plat::PS_SOLID);
    Brush brush(Colour(0x01000001));
    EXPECT_EQ(brush.owned, 1);
    // The handle values are copied out so that they can be tried after the wrappers have been
    // destroyed at the end of the block.
    pen_handle = pen.handle;
    brush_handle = brush.handle;
  }
  EXPECT_EQ(plat::select_object(dc.hdc, pen_handle), 0u) << "a deleted pen cannot be selected";
  EXPECT_EQ(plat::select_object(dc.hdc, brush_handle), 0u);
  // The destructor has already deleted the handle, so a second deletion must report failure.
  EXPECT_FALSE(plat::delete_object(pen_handle));
  EXPECT_FALSE(plat::delete_object(brush_handle));
}

TEST_F(PaintTest, SelectPaletteRealisesTheLogicalPalette) {
  open(8);
  PaintDC dc(window);
  dc.select_palette(*screen.palette);
  const plat::PaletteEntry* sys = plat::display().system_palette();
  // The palette's 236 entries start at system entry 10, leaving ten reserved entries at either end
  // of the 256.
  for (int i = 0; i < screen.palette->num_colours; ++i)
    ASSERT_TRUE(gfx_test::same_rgb(sys[10 + i], screen.palette->entry(i))) << i;
}

TEST_F(PaintTest, WithoutPaletteSelectPaletteLeavesTheSystemPalette) {
  open(8, "/s -p");
  // A copy, because system_palette() points to the live table, which would otherwise be compared
  // with itself.
  std::vector<plat::PaletteEntry> before(
      plat::display().system_palette(),
      plat::display().system_palette() + plat::display().system_palette_count());
  PaintDC dc(window);
  dc.select_palette(*screen.palette);
  for (int i = 0; i < plat::display().system_palette_count(); ++i)
    ASSERT_TRUE(gfx_test::same_rgb(plat::display().system_palette()[i], before[i])) << i;
}

TEST_F(PaintTest, BrushKeepsAPaletteIndexOnlyWhileThePaletteIsInUse) {
  {
    open(8);
    PaintDC dc(window);
    dc.select_palette(*screen.palette);
    Brush brush(Colour(0x01000005));
    dc.fill_screen(brush);
    const plat::Display& d = plat::display();
    // Logical entry 5 lies at system entry 10 + 5 = 15, and that index is what the pixels hold.
    for (int i = 0; i < d.width() * d.height(); ++i) ASSERT_EQ(d.index_pixels()[i], 10 + 5) << i;
  }
  // Called by hand so that the second display gets its own window and palette. The paint context
  // and brush have already gone with their block, before the window they belong to.
  TearDown();
  {
    // On the 16-colour display the flag byte goes: 0x000003 is nearly black,
    // where fixed colour 3 would not be.
    open(4);
    PaintDC dc(window);
    Brush brush(Colour(0x01000003));
    dc.fill_screen(brush);
    const plat::Display& d = plat::display();
    for (int i = 0; i < d.width() * d.height(); ++i) ASSERT_EQ(d.index_pixels()[i], 0) << i;
  }
}

TEST_F(PaintTest, FillScreenCoversTheWholeScreen) {
  open(24);
  PaintDC dc(window);
  dc.select_palette(*screen.palette);
  screen.palette->set_entry(9, Colour(plat::rgb(1, 2, 3)), true);
  Brush brush(Colour(screen.palette->colour_at(9)));
  dc.fill_screen(brush);
  const plat::Display& d = plat::display();
  // The screen stores red highest, while plat::rgb puts it lowest: rgb(1, 2, 3) is 0x030201 as a
  // colour value and 0x010203 as a pixel.
  for (int i = 0; i < d.width() * d.height(); ++i) ASSERT_EQ(d.rgb_pixels()[i], 0x010203u) << i;
}

}  // namespace
