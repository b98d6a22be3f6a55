// Trace lines: stream lines assembled in text_buffer, and the fault traps.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>

// Tracing is on and the saver window exists.
bool trace_on();

// A stream line, assembled in text_buffer and written to the trace when the
// object goes out of scope. Text beyond the buffer is cut.
class TraceStream : public std::ostream {
 public:
  TraceStream();
  ~TraceStream() override;

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer();
  };
  Buffer buffer_;
};

// Prepares the trace file at a traced start: deleted in developer mode,
// else kept under the first free numbered name.
void prepare_trace_file();

// The math library's error record.
struct MathError {
  enum Type : std::int16_t { domain = 1, sing = 2, overflow = 3, underflow = 4, tloss = 5, ploss = 6 };
  std::int16_t type = 0;
  const char* name = "";
  double arg1 = 0;
  double arg2 = 0;
  double retval = 0;
};
int on_math_error(MathError* e);
void on_fault(int signal_number);
void install_fault_traps();

// Checks the result of a maths call for a domain, pole or overflow error and
// raises it through on_math_error; returns the result (0.0 after an error).
double math_checked(const char* name, double arg1, double arg2, double result);
