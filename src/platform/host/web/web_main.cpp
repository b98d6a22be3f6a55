// The program's entry in the web build: the command line from the page's
// query string ("?args=/s%20-r42"; "/s" when there is none), the display
// filling the page (or "?screen=WIDTHxHEIGHTxBITS"), the page's backend,
// and the exit code handed to the page when the program ends.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "platform/backends/backend.h"
#include "platform/backends/web/web_backend.h"
#include "platform/display/display.h"
#include "platform/entry.h"
#include "platform/host/run.h"
#include "platform/types.h"

namespace {

constexpr const char* save_mode = "/s";

// A parameter of the page's query string, decoded; null when it is not
// there. The caller frees it.
EM_JS(char*, web_query_parameter, (const char* name), {
  const params = new URLSearchParams(window.location.search);
  const key = UTF8ToString(name);
  if (!params.has(key)) return 0;
  const text = params.get(key);
  const size = lengthBytesUTF8(text) + 1;
  const copy = _malloc(size);
  stringToUTF8(text, copy, size);
  return copy;
});

EM_JS(void, web_report_exit, (int code), {
  if (Module['onSaverExit']) Module['onSaverExit'](code);
});

// The parameter's text, `fallback` when it is missing.
std::string query(const char* name, const char* fallback) {
  char* text = web_query_parameter(name);
  if (!text) return fallback;
  std::string value = text;
  std::free(text);
  return value;
}

}  // namespace

int main() {
  const std::string cmd_line = query("args", save_mode);
  plat::DisplaySpec spec = plat::web_page_display();
  const std::string screen = query("screen", "");
  if (!screen.empty() && !plat::parse_display_spec(screen.c_str(), &spec))
    EM_ASM({ console.error('orvale: screen must be WIDTHxHEIGHTxBITS (BITS 8, 24 or 4), not ' + UTF8ToString($0)); },
           screen.c_str());

  plat::display().reset(spec);
  // A size asked for is kept; a display that fills the page follows it.
  plat::set_backend(plat::make_web_backend(screen.empty()));
  const int code = plat::internal::run_program(cmd_line.c_str());
  web_report_exit(code);
  return code;
}
