// The one message writer: channel "trace" appends a line to the trace file,
// every other channel becomes a message box captioned with the channel.
#pragma once

#include <cstdarg>
#include <string>

constexpr const char* trace_channel = "trace";
constexpr int text_buffer_size = 2048;
// Trace lines and dialog captions are assembled here.
extern char text_buffer[text_buffer_size];

void report(const char* channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vreport(const char* channel, const char* format, va_list args);
// The same for a text that is written as it stands, "%" included.
void report_text(const char* channel, const char* text);

// The trace file: the directory named by TEMP (then TMPDIR, then the user's
// private state directory), followed by the separator and "trace.txt";
// empty when there is no such directory.
std::string trace_directory();
std::string trace_file_path();
void delete_trace_file();
