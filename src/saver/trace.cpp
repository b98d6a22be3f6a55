// Trace lines, the rotation of old trace files, and the traps that end the
// saver on a maths error or a fault.
#include "saver/trace.h"

#include <cmath>

#include "app/mainwin.h"
#include "lib/report.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "saver/savewin.h"

bool trace_on() { return tracing == 1 && swin != nullptr; }

TraceStream::Buffer::Buffer() {
  // One byte stays free for the terminating NUL.
  setp(text_buffer, text_buffer + text_buffer_size - 1);
}

void TraceStream::Buffer::finish() { *pptr() = '\0'; }

TraceStream::TraceStream() : std::ostream(nullptr) { rdbuf(&buffer_); }

TraceStream::TraceStream(const char* source, int line) : TraceStream() {
  *this << source << " line " << line;
}

TraceStream::~TraceStream() {
  buffer_.finish();
  report_text(trace_channel, text_buffer);
}

std::string kept_trace_path(unsigned i) {
  return trace_directory() + plat::path_separator() + "tr" + std::to_string(i) + ".txt";
}

void prepare_trace_file() {
  if (dev_mode) {
    delete_trace_file();
    return;
  }
  const std::string trace = trace_file_path();
  if (!plat::file_exists(trace.c_str())) return;
  unsigned i = 0;
  while (plat::file_exists(kept_trace_path(i).c_str())) ++i;
  plat::file_rename(trace.c_str(), kept_trace_path(i).c_str());
}

namespace {

constexpr const char* matherr_line = "Error caught by matherr";

// Puts the cursor back and beeps: the saver is about to end unexpectedly.
void alarm() {
  if (hide_mouse == 1) show_cursor(1);
  plat::message_beep(0);
}

}  // namespace

int on_math_error(MathError* e) {
  alarm();
  if (tracing == 1) {
    report_text(trace_channel, matherr_line);
    if (trace_on()) {
      TraceStream(trace_savewin, 1021) << " : e->type = " << e->type;
      TraceStream(trace_savewin, 1022) << " : e->name = " << e->name;
      TraceStream(trace_savewin, 1023) << " : e->arg1 = " << e->arg1;
      TraceStream(trace_savewin, 1024) << " : e->arg2 = " << e->arg2;
    }
    if (swin) swin->keep_trace = 1;
  }
  e->retval = 0.0;
  // Every drawing loop sees the quit message waiting and returns, so the
  // saver ends at the next turn of the message loop.
  plat::post_quit_message(0);
  return 1;
}

void on_fault(int) {
  // Inside the signal nothing but the prepared append is safe: no cursor, no
  // beep, no formatting. The program ends next, before any destructor could
  // delete the trace, and the X server puts the cursor back with the window.
  static constexpr char line[] = "Error caught by signal\r\n";
  if (tracing == 1) plat::fault_append(line, sizeof line - 1);
}

void install_fault_traps() {
  plat::set_fault_file(trace_file_path().c_str());
  plat::set_fault_handler(plat::Fault::arithmetic, on_fault);
  plat::set_fault_handler(plat::Fault::memory, on_fault);
}

double math_checked(const char* name, double arg1, double arg2, double result) {
  MathError e;
  if (std::isnan(result) && !std::isnan(arg1) && !std::isnan(arg2)) {
    e.type = MathError::domain;
  } else if (std::isinf(result) && std::isfinite(arg1) && std::isfinite(arg2)) {
    // An infinite result at a zero argument is a pole (log(0), pow(0, -1));
    // from any other finite arguments the result overflowed.
    e.type = arg1 == 0.0 ? MathError::sing : MathError::overflow;
  } else {
    return result;
  }
  e.name = name;
  e.arg1 = arg1;
  e.arg2 = arg2;
  e.retval = result;
  on_math_error(&e);
  return e.retval;
}
