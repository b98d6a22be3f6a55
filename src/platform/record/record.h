// Recording a saving run to a file: the host's --record options, and the
// run itself on the headless backend's virtual clock, one frame a tick.
#pragma once

#include <functional>
#include <string>

namespace plat {

struct RecordRequest {
  std::string path;  // empty: no recording asked for
  double seconds = 60;
  int width = 1280;
  int height = 720;
  int bits = 8;
  bool bits_given = false;
  // The first companion option given (--seconds, --size, --bits), so that
  // one given without --record can be named.
  std::string companion;
};

// The values of the host's recording options (--record, --seconds, --size,
// --bits); false for a bad one.
bool read_record_path(const char* value, RecordRequest* out);
bool read_record_seconds(const char* value, RecordRequest* out);
bool read_record_size(const char* value, RecordRequest* out);
bool read_record_bits(const char* value, RecordRequest* out);

// The request against the rest of the command line (what the saver will
// read); false, with one line on standard error, when it cannot be recorded.
bool check_record_request(const RecordRequest& request, const std::string& cmd_line, bool into_window);

// Records what `run_saver` draws (it runs the saver's program): sets the
// display and the backend, and ends the process when the file is done; the
// exit code when it cannot start.
int record(const RecordRequest& request, const std::function<int()>& run_saver);

}  // namespace plat
