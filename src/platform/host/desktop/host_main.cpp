// The program's real entry: answers --help and --version, turns argv and the
// environment into the entry arguments of the old platform, picks the
// backend, and speaks the xscreensaver convention (a window handed over,
// "-root", "-window-id ID" and the options every xscreensaver program takes).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/backends/sdl/sdl_backend.h"
#include "platform/display/display.h"
#include "platform/entry.h"
#include "platform/host/run.h"
#include "platform/kernel/locks.h"
#include "platform/record/record.h"
#include "platform/types.h"
#include "res/resources.h"

namespace {

constexpr int usage_exit_code = 2;
constexpr int no_display_exit_code = 1;
constexpr int write_error_exit_code = 1;

constexpr const char* no_display_message =
    "orvale: cannot open a display (DISPLAY and WAYLAND_DISPLAY are not set); "
    "set ORVALE_VIDEO=headless to render without one\n";

// With no script to follow, a headless run paces itself on the real clock
// for this long at most.
constexpr std::uint64_t unscripted_limit_us = plat::HeadlessBackend::idle_limit_us;

constexpr const char* usage_text =
    "Usage: orvale [MODE] [SWITCHES]\n"
    "A kaleidoscope screen saver.\n"
    "\n"
    "Modes (two characters found anywhere in the command line):\n"
    "  /s, -s, /S, -S  save the screen now; a key, a click or a mouse jump ends it\n"
    "  /a              set the password\n"
    "  /p              preview: ends at once\n"
    "  (none)          configure\n"
    "\n"
    "Switches for saving, written after /s (upper and lower case apart):\n"
    "  -r<seed>        seed the random choices\n"
    "  -l              write a trace of seeds and parameters to trace.txt (see TEMP)\n"
    "  -d              keep the trace across effect changes\n"
    "  -t<value>       replay a run from a value seen in a trace\n"
    "  -b<value>       move the generator past a value before the first effect\n"
    "  -m<factor>      speed factor, instead of measuring it\n"
    "  -p              draw without a logical palette\n"
    "  -x              cancel developer mode (see KR)\n"
    "\n"
    "Hot keys while saving:\n"
    "  f, F5           on to the next effect (F5 also ends a pause)\n"
    "  p               pause at the end of this effect; again: cancel and move on\n"
    "  P               go on with the paused effect\n"
    "  +, -            faster, slower colour cycling\n"
    "  n               colour cycling off or on for the next effects\n"
    "  T, t            tracing on (kept in the settings), tracing off\n"
    "  D               keep the whole trace across effect changes\n"
    "  s               the options dialog\n"
    "\n"
    "As an xscreensaver program: -root, -window-id ID or $XSCREENSAVER_WINDOW name\n"
    "the window to draw into; -no-fps, -delay N, -install and -visual V are\n"
    "accepted and ignored. These and the following are taken out of the command\n"
    "line before the saver reads it; each also takes two dashes (--fps):\n"
    "  -fps            show the frame rate and the load in a corner\n"
    "  -displays L     several monitors: each, span or primary (as ORVALE_DISPLAYS)\n"
    "  -depth B        the emulated display's colours: 8 (256, with palette\n"
    "                  cycling) or 24 (true colour), as ORVALE_SCREEN's bits\n"
    "  -speed F        the palette sweep and the wipe last F times as long (-mF)\n"
    "\n"
    "Recording (no display needed; the saver on a virtual clock, faster than real time):\n"
    "  --record FILE   write the run to FILE: .gif, .webm (VP9) or .mp4 (H.264)\n"
    "  --seconds N     of the run (default 60)\n"
    "  --size WxH      of the picture (default 1280x720)\n"
    "  --bits B        8 (default, 256 colours with palette cycling) or 24\n"
    "  as in: orvale --record orvale.gif --seconds 10 --size 640x360 /s -r42\n"
    "\n"
    "Environment:\n"
    "  ORVALE_VIDEO    sdl (the default) or headless\n"
    "  ORVALE_SCREEN   emulated display WIDTHxHEIGHTxBITS, BITS 8, 24 or 4\n"
    "  ORVALE_DISPLAYS several monitors: each (default), span or primary\n"
    "  ORVALE_SCRIPT   headless: the input script to replay\n"
    "  ORVALE_INI      the settings file\n"
    "  TEMP            the directory of the trace file; then TMPDIR; then\n"
    "                  $XDG_STATE_HOME/orvale (by default ~/.local/state/orvale)\n"
    "  KR              developer mode: no fault traps, the trace kept\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/orvale/control.ini (else ~/.config/orvale/control.ini),\n"
    "section [Screen Saver.Orvale], or the file named by ORVALE_INI.\n"
    "\n"
    "  -h, --help      this text\n"
    "  --version       the version\n";

// The run modes of the screen-saver command line; any option among them is
// found anywhere in the text, as the saver itself looks for it.
constexpr const char* run_modes[] = {"/p", "/a", "/s", "-s", "/S", "-S"};
constexpr const char* save_mode = "/s";

// An xscreensaver option, also in the double-dash spelling its programs take.
bool is_xss_option(std::string_view a, std::string_view name) {
  return a == name || (a.size() == name.size() + 1 && a[0] == '-' && a.substr(1) == name);
}

// Outside text in a message, with control bytes made visible.
std::string shown(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// A window id as X writes it: decimal, or hexadecimal after "0x".
bool parse_window_id(const char* text, std::uint64_t* out) {
  if (!text || !*text || *text == '-' || *text == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 0);
  if (errno != 0 || *end != '\0' || v == 0 || v > 0xFFFFFFFFull) return false;
  *out = v;
  return true;
}

// A -delay value: microseconds, which the saver's own pacing overrides.
bool is_count(const char* text) {
  if (!text || !*text) return false;
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

enum class Request { run, help, version };

// What the host answers itself, before anything else is read: "--help"
// anywhere, "-h" alone, "--version" anywhere.
Request read_request(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "-h") return Request::help;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help") return Request::help;
    if (a == "--version") return Request::version;
  }
  return Request::run;
}

int answer(Request request) {
  if (request == Request::help)
    std::fputs(usage_text, stdout);
  else
    std::printf("orvale %s\n", version_text);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "orvale: cannot write to standard output: %s\n", std::strerror(errno));
    return write_error_exit_code;
  }
  return 0;
}

struct HostArgs {
  std::string cmd_line;
  bool xscreensaver = false;
  plat::SdlOptions sdl;
  // Given on the command line, over the environment's ORVALE_DISPLAYS and
  // the bits of ORVALE_SCREEN.
  bool layout_given = false;
  plat::MonitorLayout layout = plat::MonitorLayout::each;
  int depth = 0;
  // "-m<factor>" for the saver, from --speed.
  std::string speed_switch;
  plat::RecordRequest record;
};

// A speed factor as the saver's "-m" reads it: a positive decimal number.
bool is_factor(const char* text) {
  if (!text || !*text) return false;
  int dots = 0, digits = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '.')
      ++dots;
    else if (*p >= '0' && *p <= '9')
      ++digits;
    else
      return false;
  }
  if (dots > 1 || digits == 0) return false;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  return *end == '\0' && v > 0;
}

// The options the host takes itself, out of the command line before the
// saver sees it: the saver finds its own two-character options anywhere in
// the text ("-root" holds "-r", "--displays" holds "-d"), so none of these
// may reach it. Each is also taken in the double-dash spelling. `value`
// names what a value-taking option needs, `example` one such value; `apply`
// is false for a bad value.
struct HostOption {
  const char* name;
  const char* value;    // null: the option takes no value
  const char* example;
  bool (*apply)(const char* value, HostArgs* out);
};

constexpr HostOption host_options[] = {
    {"-root", nullptr, nullptr,
     [](const char*, HostArgs* out) {
       out->xscreensaver = true;
       out->sdl.root_window = true;
       return true;
     }},
    {"-window-id", "an X window id", "0x2a00007",
     [](const char* v, HostArgs* out) {
       out->xscreensaver = true;
       return parse_window_id(v, &out->sdl.foreign_window);
     }},
    {"-fps", nullptr, nullptr,
     [](const char*, HostArgs* out) {
       out->sdl.show_fps = true;
       return true;
     }},
    {"-no-fps", nullptr, nullptr,
     [](const char*, HostArgs* out) {
       out->sdl.show_fps = false;
       return true;
     }},
    // How saving covers several monitors, as ORVALE_DISPLAYS says it.
    {"-displays", "each, span or primary", "span",
     [](const char* v, HostArgs* out) {
       out->layout_given = true;
       return plat::parse_monitor_layout(v, &out->layout) && *v;
     }},
    // The colour depth of the emulated display, as ORVALE_SCREEN's bits.
    {"-depth", "8 (256 colours, with palette cycling) or 24 (true colour)", "24",
     [](const char* v, HostArgs* out) {
       std::string_view d = v;
       out->depth = d == "8" ? 8 : d == "24" ? 24 : 0;
       return out->depth != 0;
     }},
    // The length of the palette sweep and the wipe: the saver's "-m".
    {"-speed", "a speed factor above 0", "2",
     [](const char* v, HostArgs* out) {
       if (!is_factor(v)) return false;
       out->speed_switch = std::string("-m") + v;
       return true;
     }},
    // A colormap of its own: the picture is converted to the window's
    // visual whatever it is.
    {"-install", nullptr, nullptr, [](const char*, HostArgs*) { return true; }},
    // The saver paces itself, and draws on any visual.
    {"-delay", "a number of microseconds", "20000", [](const char* v, HostArgs*) { return is_count(v); }},
    {"-visual", "a visual", "default", [](const char* v, HostArgs*) { return *v != '\0'; }},
    // Recording a saving run into a file, instead of showing it.
    {"-record", "a file name ending in .gif, .webm or .mp4", "orvale.gif",
     [](const char* v, HostArgs* out) { return plat::read_record_path(v, &out->record); }},
    {"-seconds", "a number of seconds above 0, a day at most", "60",
     [](const char* v, HostArgs* out) { return plat::read_record_seconds(v, &out->record); }},
    {"-size", "WIDTHxHEIGHT, each side from 1 to 16384", "1280x720",
     [](const char* v, HostArgs* out) { return plat::read_record_size(v, &out->record); }},
    {"-bits", "8 (256 colours, with palette cycling) or 24 (true colour)", "8",
     [](const char* v, HostArgs* out) { return plat::read_record_bits(v, &out->record); }},
};
static_assert(plat::Display::max_side == 16384, "-size names the largest side");

const HostOption* find_host_option(std::string_view a) {
  for (const HostOption& o : host_options)
    if (is_xss_option(a, o.name)) return &o;
  return nullptr;
}

bool read_args(int argc, char** argv, HostArgs* out) {
  std::vector<std::string_view> kept;
  for (int i = 1; i < argc; ++i) {
    const HostOption* o = find_host_option(argv[i]);
    if (!o) {
      kept.push_back(argv[i]);
      continue;
    }
    const char* value = "";
    if (o->value) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "orvale: %s needs %s, as in %s %s\n", argv[i], o->value, argv[i], o->example);
        return false;
      }
      value = argv[++i];
    }
    if (!o->apply(value, out)) {
      std::fprintf(stderr, "orvale: %s needs %s, as in %s %s\n", argv[i - 1], o->value, argv[i - 1], o->example);
      return false;
    }
  }
  if (!out->speed_switch.empty()) kept.push_back(out->speed_switch);
  // The window xscreensaver made for us wins over "-root", which xscreensaver
  // passes along with it.
  const char* handed = std::getenv("XSCREENSAVER_WINDOW");
  if (handed && *handed) {
    if (!parse_window_id(handed, &out->sdl.foreign_window)) {
      std::fprintf(stderr, "orvale: XSCREENSAVER_WINDOW must be an X window id, not %s\n",
                   shown(handed).c_str());
      return false;
    }
    out->sdl.root_window = false;
    out->xscreensaver = true;
  }
  if (out->sdl.foreign_window) out->sdl.root_window = false;

  for (std::string_view a : kept) {
    if (!out->cmd_line.empty()) out->cmd_line += ' ';
    out->cmd_line += a;
  }
  if (out->xscreensaver) {
    bool mode_given = false;
    for (const char* mode : run_modes)
      mode_given = mode_given || out->cmd_line.find(mode) != std::string::npos;
    // Under xscreensaver the program only ever saves.
    if (!mode_given)
      out->cmd_line = out->cmd_line.empty() ? save_mode : std::string(save_mode) + ' ' + out->cmd_line;
  }
  return true;
}

enum class Video { sdl, headless };

bool read_video(Video* out) {
  const char* v = std::getenv("ORVALE_VIDEO");
  if (!v || !*v || std::strcmp(v, "sdl") == 0) {
    *out = Video::sdl;
  } else if (std::strcmp(v, "headless") == 0) {
    *out = Video::headless;
  } else {
    std::fprintf(stderr, "orvale: ORVALE_VIDEO must be sdl or headless, not %s\n", shown(v).c_str());
    return false;
  }
  return true;
}

// ORVALE_SCREEN over `spec`; true when it is unset.
bool read_screen(plat::DisplaySpec* spec) {
  const char* s = std::getenv("ORVALE_SCREEN");
  if (!s || !*s) return true;
  if (plat::parse_display_spec(s, spec)) return true;
  std::fprintf(stderr,
               "orvale: ORVALE_SCREEN must be WIDTHxHEIGHTxBITS (sides 1 to %d, BITS 8, 24 or 4), not %s\n",
               plat::Display::max_side, shown(s).c_str());
  return false;
}

bool is_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Under xscreensaver a copy runs on every monitor, each in a window of its
// own: the "already running" rule holds per target window. A window id
// names one window on its X server, whichever screen it is on; a root
// window is the screen's (":0" is screen 0 of ":0.0").
std::string lock_scope(const HostArgs& args) {
  if (!args.xscreensaver) return {};
  std::string display = is_set("DISPLAY") ? std::getenv("DISPLAY") : "";
  std::size_t colon = display.rfind(':');
  std::size_t dot = display.find('.', colon == std::string::npos ? 0 : colon);
  std::uint64_t id = args.sdl.foreign_window;
  if (id && dot != std::string::npos) display.erase(dot);
  if (!id && dot == std::string::npos) display += ".0";
  char window[24] = "root";
  if (id) std::snprintf(window, sizeof window, "0x%llx", static_cast<unsigned long long>(id));
  return display + "-" + window;
}

// ORVALE_DISPLAYS: how saving covers several monitors.
bool read_layout(plat::MonitorLayout* layout) {
  const char* s = std::getenv("ORVALE_DISPLAYS");
  if (plat::parse_monitor_layout(s, layout)) return true;
  std::fprintf(stderr, "orvale: ORVALE_DISPLAYS must be each, span or primary, not %s\n", shown(s).c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (Request request = read_request(argc, argv); request != Request::run) return answer(request);
  HostArgs args;
  Video video = Video::sdl;
  if (!read_args(argc, argv, &args)) return usage_exit_code;
  if (args.depth && !args.record.bits_given) args.record.bits = args.depth;
  if (!plat::check_record_request(args.record, args.cmd_line, args.xscreensaver)) return usage_exit_code;
  if (!args.record.path.empty()) {
    return plat::record(args.record, [&args] {
      // Its own locks: a recording neither stops nor is stopped by the
      // saver on the screen.
      plat::internal::set_lock_scope("record");
      return plat::internal::run_program(args.cmd_line.c_str());
    });
  }
  if (!read_video(&video)) return usage_exit_code;

  plat::DisplaySpec spec;  // the headless screen unless told otherwise
  std::unique_ptr<plat::Backend> backend;
  if (video == Video::sdl) {
    if (!read_screen(&args.sdl.spec)) return usage_exit_code;
    if (args.depth) args.sdl.spec.bits = args.depth;
    if (args.layout_given)
      args.sdl.layout = args.layout;
    else if (!read_layout(&args.sdl.layout))
      return usage_exit_code;
    // Looking for a display that is not there makes SDL and the libraries
    // under it talk on standard error.
    if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY") && !is_set("SDL_VIDEODRIVER")) {
      std::fputs(no_display_message, stderr);
      return no_display_exit_code;
    }
    backend = plat::make_sdl_backend(args.sdl);
    // A window id that names no window is a mistake on the command line.
    if (!backend && args.sdl.no_window) {
      std::fprintf(stderr, "orvale: %s\n", args.sdl.error.c_str());
      return usage_exit_code;
    }
    if (!backend) {
      const char* name = is_set("DISPLAY") ? std::getenv("DISPLAY") : std::getenv("WAYLAND_DISPLAY");
      std::fprintf(stderr, "orvale: cannot open the display %s: %s\n", shown(name ? name : "").c_str(),
                   args.sdl.error.c_str());
      return no_display_exit_code;
    }
    spec = args.sdl.spec;
  } else {
    if (!read_screen(&spec)) return usage_exit_code;
    if (args.depth) spec.bits = args.depth;
    if (is_set("ORVALE_SCRIPT")) {
      backend = plat::make_headless_backend(std::getenv("ORVALE_SCRIPT"));
    } else {
      std::fprintf(stderr,
                   "orvale: headless with no input script: running until SIGTERM, or for %d minutes\n",
                   int(unscripted_limit_us / 60'000'000));
      backend = plat::make_unscripted_backend(unscripted_limit_us);
    }
  }
  plat::display().reset(spec);
  plat::set_backend(std::move(backend));
  plat::backend().report_pointer();

  plat::internal::set_lock_scope(lock_scope(args).c_str());
  return plat::internal::run_program(args.cmd_line.c_str());
}
