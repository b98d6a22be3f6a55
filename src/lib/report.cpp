// The message writer: trace lines go to the trace file, everything else to a
// message box captioned with its channel.
#include "lib/report.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel.h"
#include "platform/types.h"
#include "platform/user.h"

char text_buffer[text_buffer_size];

namespace {

constexpr int trace_line_size = 1024;
constexpr int box_text_size = 982;
constexpr const char* trace_name = "trace.txt";

// The line and its end go out in one append, so a fault between two writes
// never leaves a line without its end.
void append_trace_line(const char* text) {
  std::string line(text);
  line += "\r\n";
  plat::append_to_private_file(trace_file_path().c_str(), line.data(), line.size());
}

void show_box(const char* channel, const char* text) {
  plat::message_box(0, text, channel, plat::MB_OK | plat::MB_ICONINFORMATION);
}

bool is_trace(const char* channel) { return std::strcmp(channel, trace_channel) == 0; }

}  // namespace

std::string trace_directory() {
  for (const char* name : {"TEMP", "TMPDIR"}) {
    const char* dir = plat::get_env(name);
    if (dir != nullptr && *dir != '\0') return dir;
  }
  return plat::state_directory();
}

std::string trace_file_path() {
  std::string path = trace_directory();
  // Nowhere to write: the lines are lost, as any unwritable trace line is.
  if (path.empty()) return path;
  path += plat::path_separator();
  path += trace_name;
  return path;
}

void delete_trace_file() { plat::file_delete(trace_file_path().c_str()); }

void vreport(const char* channel, const char* format, va_list args) {
  if (is_trace(channel)) {
    char line[trace_line_size];
    std::vsnprintf(line, sizeof line, format, args);
    append_trace_line(line);
  } else {
    char text[box_text_size];
    std::vsnprintf(text, sizeof text, format, args);
    show_box(channel, text);
  }
}

void report(const char* channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vreport(channel, format, args);
  va_end(args);
}

void report_text(const char* channel, const char* text) { report(channel, "%s", text); }
