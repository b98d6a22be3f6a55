// The values of the host's recording options, and the checks that a
// request can be recorded before anything is written.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/display/display.h"
#include "platform/record/record.h"
#include "platform/record/record_format.h"

namespace plat {

namespace {

constexpr double max_seconds = 24 * 60 * 60;

// A side of the emulated display: 1 to its largest.
bool read_side(const char* v, const char** rest, int* out) {
  if (!std::isdigit(static_cast<unsigned char>(*v))) return false;
  long n = 0;
  while (std::isdigit(static_cast<unsigned char>(*v)) && n <= Display::max_side) n = n * 10 + (*v++ - '0');
  *rest = v;
  if (n < 1 || n > Display::max_side) return false;
  *out = int(n);
  return true;
}

// The first of them given, to be named should --record be missing.
void note_companion(const char* name, RecordRequest* out) {
  if (out->companion.empty()) out->companion = name;
}

constexpr const char* save_modes[] = {"/s", "-s", "/S", "-S"};
constexpr const char* other_modes[] = {"/p", "/a"};

}  // namespace

bool read_record_path(const char* v, RecordRequest* out) {
  if (!*v) return false;
  out->path = v;
  return true;
}

// A positive decimal number of seconds, a day at most.
bool read_record_seconds(const char* v, RecordRequest* out) {
  note_companion("--seconds", out);
  if (!*v || !(std::isdigit(static_cast<unsigned char>(*v)) || *v == '.')) return false;
  char* end = nullptr;
  double s = std::strtod(v, &end);
  if (*end != '\0' || !std::isfinite(s) || s <= 0 || s > max_seconds) return false;
  out->seconds = s;
  return true;
}

bool read_record_size(const char* v, RecordRequest* out) {
  note_companion("--size", out);
  int w = 0, h = 0;
  if (!read_side(v, &v, &w) || (*v != 'x' && *v != 'X') || !read_side(v + 1, &v, &h) || *v) return false;
  out->width = w;
  out->height = h;
  return true;
}

bool read_record_bits(const char* v, RecordRequest* out) {
  note_companion("--bits", out);
  std::string_view b = v;
  out->bits = b == "8" ? 8 : b == "24" ? 24 : 0;
  out->bits_given = true;
  return out->bits != 0;
}

bool check_record_request(const RecordRequest& r, const std::string& cmd_line, bool into_window) {
  if (r.path.empty()) {
    if (r.companion.empty()) return true;
    std::fprintf(stderr, "orvale: %s goes with --record FILE\n", r.companion.c_str());
    return false;
  }
  RecordFormat format;
  if (!record_format(r.path, &format)) {
    std::fprintf(stderr, "orvale: --record writes .gif, .webm or .mp4 files, not %s\n", r.path.c_str());
    return false;
  }
  if (into_window) {
    std::fputs("orvale: --record draws into no window: leave out -root, -window-id and XSCREENSAVER_WINDOW\n",
               stderr);
    return false;
  }
  // The saver finds its modes anywhere in the text, and the preview and
  // the password win over saving.
  for (const char* mode : other_modes)
    if (cmd_line.find(mode) != std::string::npos) {
      std::fprintf(stderr, "orvale: --record records the saver (/s), not the mode %s\n", mode);
      return false;
    }
  bool saving = false;
  for (const char* mode : save_modes) saving = saving || cmd_line.find(mode) != std::string::npos;
  if (!saving) {
    std::fputs("orvale: --record records the saver: give the mode /s, as in orvale --record orvale.gif /s\n",
               stderr);
    return false;
  }
  if (format == RecordFormat::mp4 && (r.width % 2 || r.height % 2)) {
    std::fprintf(stderr, "orvale: an .mp4 recording needs even sides (H.264 in 4:2:0), not %dx%d\n", r.width,
                 r.height);
    return false;
  }
  return true;
}

}  // namespace plat
