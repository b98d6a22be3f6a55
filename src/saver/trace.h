// Trace lines: stream lines assembled in text_buffer, and the fault traps.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

// The source names of stream lines.
constexpr const char* trace_savewin = "savewin";
constexpr const char* trace_savewin2 = "savewin2";
constexpr const char* trace_saver2 = "saver2";

// Tracing is on and the saver window exists.
bool trace_on();

// A stream line, assembled in text_buffer and written to the trace when the
// object goes out of scope. Text beyond the buffer is cut. The caller decides
// whether the line is wanted (usually `trace_on()`).
class TraceStream : public std::ostream {
 public:
  TraceStream();
  // Starts the line with the source name, " line " and the line number.
  TraceStream(const char* source, int line);
  ~TraceStream() override;
  TraceStream(const TraceStream&) = delete;
  TraceStream& operator=(const TraceStream&) = delete;

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer();
    void finish();
  };
  Buffer buffer_;
};

// Prepares the trace file at a traced start: deleted in developer mode,
// else kept under the first free numbered name ("tr0.txt", "tr1.txt", ...).
void prepare_trace_file();
// The name of the i-th kept trace, in the trace file's directory.
std::string kept_trace_path(unsigned i);

// The math library's error record.
struct MathError {
  enum Type : std::int16_t { domain = 1, sing = 2, overflow = 3, underflow = 4, tloss = 5, ploss = 6 };
  std::int16_t type = 0;
  const char* name = "";
  double arg1 = 0;
  double arg2 = 0;
  double retval = 0;
};
// Beeps, traces the error and ends the saver through the quit message;
// sets the record's result to 0 and returns 1.
int on_math_error(MathError* e);
// Traces the fault, inside the signal; the platform ends the program with
// exit code 0 after it.
void on_fault(int signal_number);
void install_fault_traps();

// Checks the result of a maths call for a domain, pole or overflow error and
// raises it through on_math_error; returns the result (0.0 after an error).
// A one-argument function passes 0 as arg2.
double math_checked(const char* name, double arg1, double arg2, double result);
