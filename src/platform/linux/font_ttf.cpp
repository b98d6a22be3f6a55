// Glyphs from SDL2_ttf: fonts opened once per pixel size, text rendered
// as an 8-bit coverage mask that the dialog manager maps onto the reserved
// colours.
#include "platform/dialog_manager/font.h"

#include <SDL2/SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace plat {

namespace {

constexpr const char* font_file = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf";
constexpr const char* font_variable = "ORVALE_FONT";

// All three queries go through open, which starts SDL2_ttf on first need and keeps one font per
// pixel size.
class TtfFont final : public FontSource {
 public:
  // Fonts must be closed before TTF_Quit, which runs only if TTF_Init succeeded.
  ~TtfFont() override {
    for (auto& [size, font] : fonts_) TTF_CloseFont(font);
    if (up_) TTF_Quit();
  }

  bool metrics(int pixel_size, FontMetrics* out) override {
    TTF_Font* font = open(pixel_size);
    if (!font || !out) return false;
    out->height = TTF_FontHeight(font);
    out->ascent = TTF_FontAscent(font);
    int w = 0, h = 0;
    // The average of the 52 letters, as dialog units are measured.
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (TTF_SizeUTF8(font, letters, &w, &h) != 0) return false;
    // w / 26 is twice the average width, so adding 1 before halving rounds to nearest: 390 gives
    // 15, then 8.
    out->average_width = (w / 26 + 1) / 2;
    return true;
  }

  bool render(const char* utf8, int pixel_size, TextMask* out) override {
    TTF_Font* font = open(pixel_size);
    if (!font || !out) return false;
    *out = TextMask{};
    // Set before the empty-text return, so an empty string succeeds and still reports the font's
    // line height.
    out->height = TTF_FontHeight(font);
    if (!utf8 || !*utf8) return true;
    // Shaded on a black background gives the coverage as the palette index.
    SDL_Surface* s = TTF_RenderUTF8_Shaded(font, utf8, SDL_Color{255, 255, 255, 255}, SDL_Color{0, 0, 0, 255});
    if (!s) return false;
    out->width = s->w;
    out->height = s->h;
    out->coverage.assign(std::size_t(s->w) * std::size_t(s->h), 0);
    const SDL_Palette* palette = s->format->palette;
    for (int y = 0; y < s->h; ++y) {
      // Rows in the surface are pitch bytes apart, which can exceed the width; the mask is packed
      // with no padding.
      const auto* row = static_cast<const std::uint8_t*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch);
      for (int x = 0; x < s->w; ++x) {
        const std::uint8_t i = row[x];
        out->coverage[std::size_t(y) * std::size_t(s->w) + std::size_t(x)] =
            palette && i < palette->ncolors ? palette->colors[i].r : i;
      }
    }
    SDL_FreeSurface(s);
    return true;
  }

  // Returns 0 for empty text and for failure alike.
  int width(const char* utf8, int pixel_size) override {
    TTF_Font* font = open(pixel_size);
    int w = 0, h = 0;
    if (!font || !utf8 || !*utf8 || TTF_SizeUTF8(font, utf8, &w, &h) != 0) return 0;
    return w;
  }

 private:
  // The returned font belongs to fonts_ and callers must not close it. After one failure every
  // size gets null, even one opened earlier, because failed_ is tested before the cache.
  TTF_Font* open(int pixel_size) {
    if (pixel_size <= 0 || failed_) return nullptr;
    auto it = fonts_.find(pixel_size);
    if (it != fonts_.end()) return it->second;
    if (!up_) {
      if (TTF_Init() != 0) return fail();
      up_ = true;
    }
    // Read only when a size is first opened; a later change of the variable does not affect cached
    // sizes.
    const char* path = std::getenv(font_variable);
    if (!path || !*path) path = font_file;
    TTF_Font* font = TTF_OpenFont(path, pixel_size);
    if (!font) return fail();
    TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
    fonts_[pixel_size] = font;
    return font;
  }

  TTF_Font* fail() {
    // Said once: every dialog then counts as not shown.
    std::fprintf(stderr, "orvale: no font for the dialogs: %s\n", TTF_GetError());
    failed_ = true;
    return nullptr;
  }

  std::map<int, TTF_Font*> fonts_;
  bool up_ = false;
  bool failed_ = false;
};

}  // namespace

// Built on the first call and shared by all callers; no font is opened until a size is asked for.
FontSource& default_font() {
  static TtfFont instance;
  return instance;
}

}  // namespace plat
