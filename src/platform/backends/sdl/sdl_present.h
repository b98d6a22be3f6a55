// Presenting the emulated display in SDL windows: a borderless fullscreen
// window on every monitor while saving (or the one window xscreensaver hands
// over), each showing its part of the display as the layout says. The
// framebuffer is converted only where it changed, at most once a refresh,
// through a small ring of memory shared with the X server (SDL's window
// surface or buffers of our own elsewhere); the X server draws the lines.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/backends/sdl/sdl_fps.h"
#include "platform/backends/sdl/wayland_shm.h"
#include "platform/backends/sdl/x11_image.h"
#include "platform/display/display.h"
#include "platform/display/monitor_layout.h"
#include "platform/types.h"

namespace plat {

class SdlPresenter {
 public:
  ~SdlPresenter() { destroy(); }

  // The monitors in desktop pixels, the primary one first, how the display
  // is spread over them, and how often the display refreshes.
  void set_monitors(const std::vector<Rect>& monitors, MonitorLayout layout, int refresh_hz);
  // The emulated display's size the layout needs; `width` and `height`
  // given (not 0) are kept.
  void display_size(int* width, int* height) const;
  // Takes over an existing X window (the root window for id 0) to show the
  // whole display in. False when there is no such window.
  bool adopt(std::uint64_t id);
  bool foreign() const { return foreign_; }
  // The adopted window's size in pixels; 0 x 0 without one.
  void window_size(int* width, int* height) const;
  void set_topmost(bool on);
  // Shows only `area` of the display, in a decorated window of its size
  // with the title, or, for null, the display on the monitors again. A
  // window handed over stays as it is.
  void set_area(const Rect* area, const char* title);
  // The dialogs of the configuration modes, each in a decorated window of
  // its own size, typed as a dialog and transient for its owner's window.
  void set_dialogs(const DialogWindow* dialogs, std::size_t count);
  // The dialog a window of set_dialogs shows; 0 for any other window.
  Hwnd dialog_of(Uint32 window_id) const;
  // Shows these figures over the picture of every window; null: none.
  void set_fps(FpsOverlay* fps) { fps_ = fps; }

  // The platform asked for the display to be shown.
  void request() { frame_due_ = true; }
  // Something waits to be shown: the first request brings the windows up,
  // from then on any change shows.
  bool pending() const;
  // When the next frame may be shown (or looked at again, while the X
  // server still reads the last one).
  std::uint64_t next_present_us() const { return next_present_us_; }
  // Shows what changed when a frame is pending and the refresh is due.
  void present_if_due(std::uint64_t now_us);
  // A window was uncovered (shown again as it is) or changed size (drawn
  // afresh at the next refresh).
  void exposed(Uint32 window_id);
  void resized(Uint32 window_id);

  // The display pixel under a point of a window (SDL's window coordinates),
  // or under a point of the desktop; kept on the display. A window that is
  // not ours counts as showing the display as it is.
  Point to_display(Uint32 window_id, int x, int y) const;
  Point desktop_to_display(int x, int y) const;

  // The window of a monitor (in the order given), once the windows are up.
  SDL_Window* window_of(std::size_t monitor) const {
    return monitor < views_.size() ? views_[monitor].window : nullptr;
  }
  // The window a message box should belong to, if any.
  SDL_Window* owner() const;
  // Nothing can be shown: no window or no surface could be made (the reason
  // was said on standard error).
  bool broken() const { return broken_; }
  // Gives back the windows and everything drawn for them.
  void destroy();

 private:
  struct View {
    SDL_Window* window = nullptr;
    Hwnd dialog = 0;  // the dialog shown, in the dialog windows
    Rect monitor;     // on the desktop; windows of our own only
    Rect source;   // the part of the display shown; empty: a black window
    Rect shown;    // where `source` lands on the window's surface
    SDL_Surface* surface = nullptr;  // SDL's; null with our own pixels
    int surface_w = 0;               // the window's pixels
    int surface_h = 0;
    bool fresh = true;     // the whole window is to be drawn
    bool exposed = false;  // the whole window is to be put again, as it is
    // Our own ring for the window's pixels on X11, tried once; SDL's
    // window surface where it cannot be had.
    std::unique_ptr<X11Image> image;
    // On Wayland, buffers of our own on SDL's wl_surface, likewise.
    std::unique_ptr<WaylandShm> wl;
    bool image_tried = false;
    SDL_Rect fps_box{};  // where the figures were painted last

    // For a scaled picture, the source column and row of each one shown.
    std::vector<int> columns;
    std::vector<int> rows;
  };

  struct DialogSpec {
    Hwnd dialog = 0;
    Hwnd owner = 0;
    Rect area;
    std::string title;
  };

  bool ensure_windows();
  bool sync_dialog_windows();
  SDL_Window* make_dialog_window(const DialogSpec& spec);
  SDL_Window* make_window(const Rect& monitor);
  void plan_sources();
  bool prepare(View& view);
  bool draw_view(View& view, std::uint64_t now_us);
  bool put(View& view, std::uint64_t now_us);
  void lay_out(View& view);
  void render(const View& view, const Rect& r, std::uint32_t* out, std::size_t pitch);
  bool draws_itself(const View& view) const;
  void draw_runs(View& view);
  const View* view_of(Uint32 window_id) const;
  bool fail(const char* what);

  std::vector<Rect> monitors_;
  MonitorLayout layout_ = MonitorLayout::each;
  std::vector<View> views_;
  std::uint32_t generation_ = 0;  // of the display the views were planned for
  std::vector<Rect> changed_;     // kept to spare an allocation a frame
  std::vector<SDL_Rect> updates_;         // of the view drawn
  const SDL_Surface* overlay_ = nullptr;  // its figures, painted this frame
  std::vector<SDL_Rect> parts_;           // of updates_ in a strip of rows
  std::vector<std::uint32_t> scratch_;
  std::vector<std::int16_t> points_;  // x, y of a line's pixels
  PixelTable table_;
  FpsOverlay* fps_ = nullptr;
  bool foreign_ = false;
  bool topmost_ = false;
  bool area_mode_ = false;  // windows showing dialogs_ only
  std::vector<DialogSpec> dialogs_;
  bool dialogs_changed_ = false;
  bool broken_ = false;
  bool shown_ = false;
  bool frame_due_ = false;
  std::uint64_t refresh_us_ = 1000000 / 60;
  std::uint64_t next_present_us_ = 0;
};

}  // namespace plat
