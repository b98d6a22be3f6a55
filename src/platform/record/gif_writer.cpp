// Recording to an animated GIF with giflib: one image a tick holding only
// the pixels whose colour changed (the others in it transparent), the palette as a local colour table in the
// frames whose colours differ from the first frame's, looping for ever.
#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/display/rect.h"
#include "platform/record/frame_writer.h"

namespace plat {

namespace {

// The 24-bit display through a fixed palette: 6 levels of red, 7 of green
// (the eye tells greens apart best), 6 of blue.
constexpr int red_levels = 6, green_levels = 7, blue_levels = 6;

std::uint8_t level(std::uint32_t v, int levels) { return std::uint8_t((v * (levels - 1) + 127) / 255); }

std::uint8_t quantise(std::uint32_t rgb) {
  return std::uint8_t(level(rgb >> 16 & 0xFF, red_levels) * green_levels * blue_levels +
                      level(rgb >> 8 & 0xFF, green_levels) * blue_levels + level(rgb & 0xFF, blue_levels));
}

using Table = std::vector<GifColorType>;

Table fixed_table() {
  Table t(256, GifColorType{0, 0, 0});
  for (int r = 0; r < red_levels; ++r)
    for (int g = 0; g < green_levels; ++g)
      for (int b = 0; b < blue_levels; ++b)
        t[std::size_t((r * green_levels + g) * blue_levels + b)] =
            GifColorType{GifByteType(r * 255 / (red_levels - 1)), GifByteType(g * 255 / (green_levels - 1)),
                         GifByteType(b * 255 / (blue_levels - 1))};
  return t;
}

bool same(const Table& a, const Table& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const GifColorType& x, const GifColorType& y) {
    return x.Red == y.Red && x.Green == y.Green && x.Blue == y.Blue;
  });
}

int write_out(GifFileType* gif, const GifByteType* data, int size) {
  return int(std::fwrite(data, 1, std::size_t(size), static_cast<std::FILE*>(gif->UserData)));
}

class GifWriter final : public FrameWriter {
 public:
  ~GifWriter() override {
    if (gif_) EGifCloseFile(gif_, nullptr);
    if (file_) std::fclose(file_);
  }

  bool open(int fd, const std::string& /*path*/, const Display& d, std::string* error) override {
    width_ = d.width();
    height_ = d.height();
    file_ = ::fdopen(fd, "wb");
    if (!file_) return fail_errno(error);
    int code = 0;
    gif_ = EGifOpen(file_, write_out, &code);
    if (!gif_) return fail(GifErrorString(code), error);
    EGifSetGifVersion(gif_, true);
    global_ = table_of(d);
    shown_.assign(std::size_t(width_) * std::size_t(height_), 0);
    now_ = shown_;
    ColorMapObject* map = GifMakeMapObject(256, global_.data());
    bool ok = map && EGifPutScreenDesc(gif_, width_, height_, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    // Loop for ever: the application extension every viewer knows.
    static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif_, sizeof app, app) == GIF_OK &&
         EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK;
    return ok || fail_gif(error);
  }

  bool add_frame(const Display& d, const Rect& changed, std::string* error) override {
    const Rect screen{0, 0, width_, height_};
    Table table = table_of(d);
    // New colours may recolour any pixel already shown.
    const bool recoloured = frames_ == 0 || !same(table, last_);
    const Rect area = recoloured ? screen : intersect(changed, screen);
    colours(table, colour_now_);
    if (frames_ > 0) colours(last_, colour_last_);
    if (!empty(area)) take(d, area);
    Rect part = frames_ == 0 ? screen : empty(area) ? area : to_paint(area);

    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay_cs(frames_);
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    if (empty(part)) {
      // A tick with nothing new: one pixel left as it is, so that every
      // tick keeps a frame of its own.
      part = Rect{0, 0, 1, 1};
      gcb.TransparentColor = 0;
    } else if (frames_ > 0) {
      gcb.TransparentColor = free_index_;
    }
    GifByteType ext[4];
    std::size_t n = EGifGCBToExtension(&gcb, ext);
    ColorMapObject* map = same(table, global_) ? nullptr : GifMakeMapObject(256, table.data());
    bool ok =
        EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK &&
        EGifPutImageDesc(gif_, part.left, part.top, width_of(part), height_of(part), false, map) == GIF_OK;
    GifFreeMapObject(map);
    row_.resize(std::size_t(width_of(part)));
    for (int y = part.top; ok && y < part.bottom; ++y) {
      std::size_t at = std::size_t(y) * std::size_t(width_) + std::size_t(part.left);
      for (std::size_t x = 0; x < row_.size(); ++x) {
        std::uint8_t v = now_[at + x];
        // The pixels that look as they did stay transparent: long runs of
        // one index pack best.
        row_[x] = gcb.TransparentColor == NO_TRANSPARENT_COLOR || changes(at + x)
                      ? v
                      : GifPixelType(gcb.TransparentColor);
      }
      ok = EGifPutLine(gif_, row_.data(), int(row_.size())) == GIF_OK;
    }
    if (!ok) return fail_gif(error);
    // Every pixel of `area` now shows now_'s index in this frame's colours.
    for (int y = area.top; y < area.bottom; ++y) {
      std::size_t at = std::size_t(y) * std::size_t(width_) + std::size_t(area.left);
      std::copy(&now_[at], &now_[at] + width_of(area), &shown_[at]);
    }
    last_ = table;
    ++frames_;
    return true;
  }

  bool finish(std::string* error) override {
    int code = 0;
    bool ok = EGifCloseFile(gif_, &code) == GIF_OK;
    gif_ = nullptr;
    if (!ok) {
      std::fclose(file_);
      file_ = nullptr;
      return fail(GifErrorString(code), error);
    }
    bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    int flush_errno = errno;
    bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (flushed && closed) return true;
    errno = flushed ? errno : flush_errno;
    return fail_errno(error);
  }

 private:
  // Frame k starts at k / 18.2 s rounded to the hundredth that GIF counts
  // in, so that the delays, mostly 5 and 6, keep to the clock.
  static int start_cs(std::uint64_t frame) { return int((frame * 1000 + ticks_per_10s / 2) / ticks_per_10s); }
  static int delay_cs(std::uint64_t frame) { return start_cs(frame + 1) - start_cs(frame); }

  Table table_of(const Display& d) const {
    if (!d.has_palette()) return fixed_table();
    Table t(256, GifColorType{0, 0, 0});
    const PaletteEntry* p = d.system_palette();
    for (int i = 0; i < d.system_palette_count() && i < 256; ++i)
      t[std::size_t(i)] = GifColorType{p[i].red, p[i].green, p[i].blue};
    return t;
  }

  // The display's pixels of `area` as colour indexes into now_.
  void take(const Display& d, const Rect& area) {
    for (int y = area.top; y < area.bottom; ++y) {
      std::size_t at = std::size_t(y) * std::size_t(width_) + std::size_t(area.left);
      if (d.has_palette()) {
        const std::uint8_t* src = d.index_pixels() + at;
        std::copy(src, src + width_of(area), &now_[at]);
      } else {
        const std::uint32_t* src = d.rgb_pixels() + at;
        for (int x = 0; x < width_of(area); ++x) now_[at + std::size_t(x)] = quantise(src[x]);
      }
    }
  }

  static void colours(const Table& t, std::uint32_t* out) {
    for (std::size_t i = 0; i < 256; ++i)
      out[i] = std::uint32_t(t[i].Red) << 16 | std::uint32_t(t[i].Green) << 8 | t[i].Blue;
  }
  // Whether this frame's pixel looks other than what the viewer shows there:
  // the shown index in the last frame's colours.
  bool changes(std::size_t at) const { return colour_now_[now_[at]] != colour_last_[shown_[at]]; }

  // The smallest part of `area` holding every pixel whose colour changes
  // (empty when none does), and in free_index_ an index that none of those
  // pixels uses, or NO_TRANSPARENT_COLOR.
  Rect to_paint(const Rect& area) {
    Rect out{area.right, area.bottom, area.left, area.top};
    bool used[256] = {};
    for (int y = area.top; y < area.bottom; ++y) {
      std::size_t row = std::size_t(y) * std::size_t(width_);
      for (int x = area.left; x < area.right; ++x) {
        std::uint8_t v = now_[row + std::size_t(x)];
        if (!changes(row + std::size_t(x))) continue;
        used[v] = true;
        out.left = std::min(out.left, x);
        out.right = std::max(out.right, x + 1);
        out.top = std::min(out.top, y);
        out.bottom = y + 1;
      }
    }
    free_index_ = NO_TRANSPARENT_COLOR;
    for (int i = 0; i < 256 && free_index_ == NO_TRANSPARENT_COLOR; ++i)
      if (!used[i]) free_index_ = i;
    return out;
  }

  bool fail(const char* reason, std::string* error) {
    *error = reason ? reason : "GIF error";
    return false;
  }
  bool fail_errno(std::string* error) { return fail(std::strerror(errno), error); }
  bool fail_gif(std::string* error) {
    // giflib reports a short write as such; errno still holds why.
    if (gif_ && gif_->Error == E_GIF_ERR_WRITE_FAILED && errno != 0) return fail_errno(error);
    return fail(GifErrorString(gif_ ? gif_->Error : 0), error);
  }

  std::FILE* file_ = nullptr;
  GifFileType* gif_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::uint64_t frames_ = 0;
  int free_index_ = NO_TRANSPARENT_COLOR;
  Table global_;
  Table last_;
  std::vector<std::uint8_t> shown_;  // the canvas after the frames so far
  std::vector<std::uint8_t> now_;    // this tick's pixels, where they were taken
  std::vector<GifPixelType> row_;
  std::uint32_t colour_now_[256] = {};
  std::uint32_t colour_last_[256] = {};
};

}  // namespace

std::unique_ptr<FrameWriter> make_gif_writer() { return std::make_unique<GifWriter>(); }

}  // namespace plat
