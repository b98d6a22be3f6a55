// PNG snapshots of the emulated display, for the headless backend's scripts
// and the tests; the web build has no file system to write them to.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/png.h"

namespace plat {

namespace {

// Everything that may be skipped by longjmp lives in the caller.
bool write_png_rows(std::FILE* file, int width, int height, bool indexed, const PaletteEntry* palette,
                    png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color plte[Display::palette_size];
  if (indexed) {
    for (int i = 0; i < Display::palette_size; ++i) {
      plte[i].red = palette[i].red;
      plte[i].green = palette[i].green;
      plte[i].blue = palette[i].blue;
    }
    png_set_PLTE(png, info, plte, Display::palette_size);
  }
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const Display& display, const char* path) {
  if (!path) return false;
  const int w = display.width();
  const int h = display.height();
  const bool indexed = display.bits() == 8;
  std::vector<png_byte> rgb;
  std::vector<png_bytep> rows(static_cast<std::size_t>(h));
  if (indexed) {
    // libpng takes row pointers to non-const bytes but only reads them.
    for (int y = 0; y < h; ++y) rows[y] = const_cast<png_bytep>(display.index_pixels() + std::size_t(y) * w);
  } else {
    rgb.resize(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
      png_bytep row = rgb.data() + std::size_t(y) * w * 3;
      rows[y] = row;
      for (int x = 0; x < w; ++x) {
        const std::uint32_t c = display.xrgb_at(x, y);
        row[3 * x] = png_byte(c >> 16);
        row[3 * x + 1] = png_byte(c >> 8);
        row[3 * x + 2] = png_byte(c);
      }
    }
  }
  // Only a regular file (or nothing) is replaced: renaming over a device
  // node or a directory would take it away.
  struct stat st;
  if (::lstat(path, &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT) return false;
  // Written to a new file beside the target and renamed, so that a reader
  // never sees half a picture and a failure leaves nothing behind.
  std::string temp = std::string(path) + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // Readable as any new file of the user's would be.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  ok = write_png_rows(file, w, h, indexed, display.system_palette(), rows.data()) && ok;
  if (std::fclose(file) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), path) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace plat
