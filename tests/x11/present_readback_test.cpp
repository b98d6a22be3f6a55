// The SDL backend on a real X server (the wrapper starts a private Xvfb):
// what the server shows after drawing, palette changes of some entries or
// of entries nobody shows, and more drawing on the edges of the change
// tracking's tiles and of the screen, read back with XGetImage, equals the
// emulated display converted whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/backends/sdl/sdl_backend.h"
#include "platform/display/display.h"
#include "platform/gdi.h"

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace plat;

namespace {

class PresentReadbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through tests/x11/in_xvfb.sh";
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
    SdlOptions options;
    auto made = make_sdl_backend(options);
    ASSERT_TRUE(made) << options.error;
    display().reset(options.spec);
    set_backend(std::move(made));
    dc_ = get_dc(0);
  }

  void TearDown() override {
    if (dc_) release_dc(0, dc_);
    if (has_backend()) backend().shutdown();
    set_backend(nullptr);
    if (x_) XCloseDisplay(x_);
  }

  void line(int x0, int y0, int x1, int y1, int index) {
    const Hpen pen = create_pen(PS_SOLID, 1, palette_index(index));
    const Hgdiobj old = select_object(dc_, pen);
    move_to(dc_, x0, y0);
    line_to(dc_, x1, y1);
    select_object(dc_, old);
    delete_object(pen);
  }

  // Lets the backend present, then compares the whole X screen with the
  // display converted whole.
  void expect_screen_shows_display(const char* step) {
    SCOPED_TRACE(step);
    backend().present();
    backend().wait(backend().now_us() + 100'000);
    ASSERT_FALSE(display().dirty());
    const plat::Display& d = display();
    std::vector<std::uint32_t> want(std::size_t(d.width()) * d.height());
    d.to_xrgb(want.data(), d.width());
    const Window root = DefaultRootWindow(x_);
    XImage* image = XGetImage(x_, root, 0, 0, unsigned(d.width()), unsigned(d.height()), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int wrong = 0;
    int first_x = -1, first_y = -1;
    for (int y = 0; y < d.height(); ++y)
      for (int x = 0; x < d.width(); ++x)
        if ((XGetPixel(image, x, y) & 0xFFFFFF) != want[std::size_t(y) * d.width() + x] && wrong++ == 0) {
          first_x = x;
          first_y = y;
        }
    XDestroyImage(image);
    EXPECT_EQ(wrong, 0) << "first at " << first_x << "," << first_y;
  }

  ::Display* x_ = nullptr;
  Hdc dc_ = 0;
};

TEST_F(PresentReadbackTest, TheServerShowsTheDisplayAfterEveryChange) {
  const int w = display().width();
  const int h = display().height();
  ASSERT_GT(w, 100);
  std::vector<PaletteEntry> ramp(236);
  for (int i = 0; i < 236; ++i)
    ramp[i] = PaletteEntry{std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7), PC_RESERVED};
  const Hpalette pal = create_palette(ramp.data(), 236);
  const Hpalette def = select_palette(dc_, pal, false);
  realize_palette(dc_);
  for (int i = 0; i < 40; ++i) line(i * 7 % w, 0, w - 1 - i * 3, h - 1, 10 + i);
  expect_screen_shows_display("first picture");
  // One window showing the whole display: the X server draws the lines.
  EXPECT_TRUE(display().logging());

  line(5, 5, 6, 5, 100);
  line(w - 1, 0, 0, h / 2, 101);
  line(w / 2, h / 3, w / 2, h / 3 + 20, 102);
  expect_screen_shows_display("drawn in a few places");

  std::vector<PaletteEntry> turned(ramp.begin() + 5, ramp.begin() + 45);
  for (PaletteEntry& e : turned) e.red = std::uint8_t(255 - e.red);
  animate_palette(pal, 0, unsigned(turned.size()), turned.data());
  expect_screen_shows_display("palette changed");

  line(0, h - 1, w - 1, h - 1, 30);
  line(w - 3, 2, w - 3, h - 3, 31);
  Rect box{20, 20, 60, 40};
  fill_rect(dc_, box, Hbrush(get_stock_object(WHITE_BRUSH)));
  expect_screen_shows_display("drawn again");

  // Cycling a few entries of the lines, and then only entries no pixel
  // shows: just their pixels change, and nothing else may go stale.
  for (int step = 0; step < 3; ++step) {
    std::vector<PaletteEntry> cycled(ramp.begin() + 12 + step, ramp.begin() + 18 + step);
    animate_palette(pal, 12, unsigned(cycled.size()), cycled.data());
    expect_screen_shows_display("a few entries cycled");
  }
  std::vector<PaletteEntry> unseen(ramp.begin() + 150, ramp.begin() + 160);
  for (PaletteEntry& e : unseen) e.green = std::uint8_t(e.green ^ 0x80);
  animate_palette(pal, 150, unsigned(unseen.size()), unseen.data());
  expect_screen_shows_display("entries no pixel shows");

  // Entries of a few pixels far apart recoloured: the server draws just
  // those pixels again. One entry is drawn in the same frame, and one of
  // the pixels drawn over after the change.
  for (int i = 0; i < 12; ++i) set_pixel(dc_, i * 37 % w, i * 53 % h, palette_index(60));
  set_pixel(dc_, DirtyTiles::tile_width - 1, DirtyTiles::tile_height - 1, palette_index(60));
  set_pixel(dc_, w - 1, h - 1, palette_index(60));
  expect_screen_shows_display("pixels far apart");
  line(1, 1, 1, h - 2, 61);
  std::vector<PaletteEntry> sparse(ramp.begin() + 60, ramp.begin() + 62);
  for (PaletteEntry& e : sparse) e.red = std::uint8_t(e.red ^ 0xFF);
  animate_palette(pal, 60, unsigned(sparse.size()), sparse.data());
  line(0, 0, 5, 0, 5);
  display().changes();
  EXPECT_GT(display().recoloured_points().count(), 0u) << "drawn as pixels, not as tiles";
  expect_screen_shows_display("entries of pixels far apart recoloured");

  // Every entry a new colour, frame after frame, as cycling sped up does:
  // each frame goes round the pieces' ring, which grows after 10 seconds.
  const std::uint64_t cycling_from = backend().now_us();
  for (int step = 0; step < 10 || backend().now_us() - cycling_from < 10'500'000; ++step) {
    std::vector<PaletteEntry> all(ramp);
    for (PaletteEntry& e : all) e.blue = std::uint8_t(e.blue + 25 * (step + 1));
    animate_palette(pal, 0, unsigned(all.size()), all.data());
    expect_screen_shows_display("every entry cycled");
  }

  // The last row and column of a tile, and the screen's right and bottom
  // edges, which an odd size cuts through a tile; with a palette change in
  // the same frame.
  const int tw = DirtyTiles::tile_width;
  const int th = DirtyTiles::tile_height;
  const ColorRef colour = palette_index(40);
  set_pixel(dc_, 3 * tw - 1, 2 * th - 1, colour);
  set_pixel(dc_, 5 * tw - 1, 4 * th + 2, colour);
  set_pixel(dc_, 6 * tw + 3, 7 * th - 1, colour);
  set_pixel(dc_, w - 1, h - 1, colour);
  set_pixel(dc_, w - 1, 1, colour);
  set_pixel(dc_, 1, h - 1, colour);
  line(w - 1, h / 2, w - 1, h - 1, 41);
  line(w / 2, h - 1, w - 1, h - 1, 42);
  std::vector<PaletteEntry> last(ramp.begin() + 30, ramp.begin() + 33);
  for (PaletteEntry& e : last) e.blue = std::uint8_t(255 - e.blue);
  animate_palette(pal, 30, unsigned(last.size()), last.data());
  expect_screen_shows_display("on the tiles' and the screen's edges");

  // Pixels put into the picture alone, as a dialog puts back what it
  // covered, reach the window too.
  for (int y = h / 4; y < h / 4 + 9; ++y)
    for (int x = w / 3; x < w / 3 + 11; ++x) display().index_pixels()[std::size_t(y) * w + x] = 60;
  display().mark_dirty(Rect{w / 3, h / 4, w / 3 + 11, h / 4 + 9});
  expect_screen_shows_display("put into the picture alone");

  // Uncovering the window shows the same picture again, with nothing drawn.
  const Window root = DefaultRootWindow(x_);
  XSetWindowAttributes attrs;
  attrs.override_redirect = True;
  attrs.background_pixel = WhitePixel(x_, DefaultScreen(x_));
  const Window cover = XCreateWindow(x_, root, 0, 0, unsigned(w), unsigned(h), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
  XMapRaised(x_, cover);
  XSync(x_, False);
  XDestroyWindow(x_, cover);
  XSync(x_, False);
  backend().wait(backend().now_us() + 100'000);
  expect_screen_shows_display("uncovered");

  select_palette(dc_, def, false);
  delete_object(pal);
}

// The true-colour display's lines, pixels and fills, drawn by the server
// from the log, in their own colours.
TEST_F(PresentReadbackTest, TheServerDrawsTrueColourLinesAsTheDisplayHasThem) {
  const int w = display().width();
  const int h = display().height();
  display().reset(DisplaySpec{w, h, 24});
  expect_screen_shows_display("black");
  EXPECT_TRUE(display().logging());
  for (int i = 0; i < 30; ++i) {
    const Hpen pen =
        create_pen(PS_SOLID, 1, rgb(std::uint8_t(i * 8), std::uint8_t(255 - i * 5), std::uint8_t(i * 3)));
    const Hgdiobj old = select_object(dc_, pen);
    move_to(dc_, (i * 37) % w, 0);
    line_to(dc_, w - 1 - (i * 11) % w, h - 1);
    select_object(dc_, old);
    delete_object(pen);
  }
  set_pixel(dc_, w - 1, h - 1, rgb(1, 2, 3));
  const Hbrush brush = create_solid_brush(rgb(200, 100, 50));
  fill_rect(dc_, Rect{3, 4, 40, 30}, brush);
  delete_object(brush);
  expect_screen_shows_display("drawn");
}

}  // namespace
