// A recording's run: the saver on the headless backend's virtual clock with
// no input, each tick's display handed to the file's writer, the file made
// under a temporary name beside its place and renamed there when complete.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backends/headless/headless_backend.h"
#include "platform/display/display.h"
#include "platform/display/rect.h"
#include "platform/record/frame_writer.h"
#include "platform/record/record.h"

namespace plat {

namespace {

constexpr int write_error_exit_code = 1;

// Written by the signal handler, read at every tick.
volatile sig_atomic_t stop_signal = 0;
// The temporary file, for a second signal to remove on the way out.
char partial_path[4096];

void on_stop_signal(int sig) {
  if (stop_signal != 0) {
    // Asked twice: no waiting for the file to be finished.
    ::unlink(partial_path);
    ::_exit(128 + sig);
  }
  stop_signal = sig;
}

// Where the display may have changed since the last frame.
Rect changed_area(Display& d) {
  const Rect screen{0, 0, d.width(), d.height()};
  if (!d.dirty()) return Rect{};
  if (d.changes().all()) return screen;
  static std::vector<Rect> rects;
  rects.clear();
  d.changes().rects(&rects);
  if (rects.empty()) return Rect{};
  Rect out = rects[0];
  for (const Rect& r : rects) out = unite(out, r);
  return intersect(out, screen);
}

std::string size_text(double bytes) {
  char buf[32];
  if (bytes < 1e6)
    std::snprintf(buf, sizeof buf, "%.0f kB", bytes / 1e3);
  else
    std::snprintf(buf, sizeof buf, "%.1f MB", bytes / 1e6);
  return buf;
}

class Session {
 public:
  Session(const RecordRequest& r, std::unique_ptr<FrameWriter> writer, std::string partial)
      : request_(r),
        writer_(std::move(writer)),
        partial_(std::move(partial)),
        total_(std::uint32_t(std::ceil(r.seconds * ticks_per_10s / 10 - 1e-9))),
        progress_(::isatty(STDERR_FILENO) == 1) {
    if (total_ == 0) total_ = 1;
  }

  void on_tick(std::uint32_t tick) {
    if (stop_signal != 0) end_interrupted();
    Display& d = display();
    Rect changed = tick == 0 ? Rect{0, 0, d.width(), d.height()} : changed_area(d);
    d.clear_dirty();
    std::string error;
    if (!writer_->add_frame(d, changed, &error)) fail(error);
    ++frames_;
    if (frames_ >= total_) end_complete();
    show_progress();
  }

  // The saver returned before the last frame.
  [[noreturn]] void end_early() {
    clear_progress();
    ::unlink(partial_.c_str());
    std::fprintf(stderr,
                 "orvale: the saver ended after %.1f s of %.1f s (another recording running?); "
                 "%s was not written\n",
                 seconds(frames_), seconds(total_), request_.path.c_str());
    std::exit(write_error_exit_code);
  }

 private:
  static double seconds(std::uint32_t frames) { return frames * 10.0 / ticks_per_10s; }

  double elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  void show_progress() {
    if (!progress_) return;
    auto now = std::chrono::steady_clock::now();
    if (now - last_shown_ < std::chrono::milliseconds(100)) return;
    last_shown_ = now;
    double spent = elapsed();
    double left = spent / frames_ * (total_ - frames_);
    std::fprintf(stderr, "\r\033[Korvale: recording %s: frame %u of %u, %.1f s of %.1f s, about %.0f s left",
                 request_.path.c_str(), frames_, total_, seconds(frames_), seconds(total_), std::ceil(left));
    std::fflush(stderr);
  }

  void clear_progress() {
    if (progress_) std::fputs("\r\033[K", stderr);
  }

  // Finishes the file and puts it in its place; false with the message given.
  bool complete() {
    std::string error;
    if (!writer_->finish(&error)) fail(error);
    if (::rename(partial_.c_str(), request_.path.c_str()) != 0) {
      int e = errno;
      ::unlink(partial_.c_str());
      clear_progress();
      std::fprintf(stderr, "orvale: cannot write %s: %s\n", request_.path.c_str(), std::strerror(e));
      std::exit(write_error_exit_code);
    }
    return true;
  }

  double file_size() const {
    struct stat st;
    return ::stat(request_.path.c_str(), &st) == 0 ? double(st.st_size) : 0;
  }

  [[noreturn]] void end_complete() {
    complete();
    clear_progress();
    std::fprintf(stderr, "orvale: recorded %s: %u frames, %.1f s at %dx%d, %s, in %.1f s\n",
                 request_.path.c_str(), frames_, seconds(frames_), request_.width, request_.height,
                 size_text(file_size()).c_str(), elapsed());
    std::exit(0);
  }

  // A shorter recording, but a whole file: what was recorded stays useful.
  [[noreturn]] void end_interrupted() {
    int sig = stop_signal;
    complete();
    clear_progress();
    std::fprintf(stderr, "orvale: interrupted by %s: %s ends after %.1f s (%u frames of %u), %s\n",
                 sig == SIGINT   ? "SIGINT"
                 : sig == SIGHUP ? "SIGHUP"
                                 : "SIGTERM",
                 request_.path.c_str(), seconds(frames_), frames_, total_, size_text(file_size()).c_str());
    std::exit(128 + sig);
  }

  [[noreturn]] void fail(const std::string& error) {
    clear_progress();
    ::unlink(partial_.c_str());
    std::fprintf(stderr, "orvale: cannot write %s: %s\n", request_.path.c_str(), error.c_str());
    std::exit(write_error_exit_code);
  }

  const RecordRequest& request_;
  std::unique_ptr<FrameWriter> writer_;
  std::string partial_;
  std::uint32_t total_;
  std::uint32_t frames_ = 0;
  bool progress_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_shown_{};
};

Session* session = nullptr;

// A new file beside `path` for the recording to grow in: the file at `path`
// is replaced only by a complete one. -1 with the message given.
int make_partial(const std::string& path, std::string* partial) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "orvale: cannot write %s: %s\n", path.c_str(),
                 S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file");
    return -1;
  }
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  *partial = dir + "." + name + ".part-XXXXXX";
  if (partial->size() >= sizeof partial_path) {
    std::fprintf(stderr, "orvale: cannot write %s: the name is too long\n", path.c_str());
    return -1;
  }
  std::vector<char> buf(partial->begin(), partial->end());
  buf.push_back('\0');
  int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    std::fprintf(stderr, "orvale: cannot write %s: %s\n", path.c_str(),
                 e == ENOENT ? "no such directory" : std::strerror(e));
    return -1;
  }
  *partial = buf.data();
  // The permissions a file made in the ordinary way would get.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::memcpy(partial_path, buf.data(), buf.size());
  return fd;
}

}  // namespace

int record(const RecordRequest& r, const std::function<int()>& run_saver) {
  RecordFormat format = RecordFormat::gif;
  record_format(r.path, &format);
  std::string partial;
  int fd = make_partial(r.path, &partial);
  if (fd < 0) return write_error_exit_code;

  display().reset(DisplaySpec{r.width, r.height, r.bits});
  std::unique_ptr<FrameWriter> writer =
      format == RecordFormat::gif ? make_gif_writer() : make_video_writer(format);
  std::string error;
  if (!writer->open(fd, partial, display(), &error)) {
    ::unlink(partial.c_str());
    std::fprintf(stderr, "orvale: cannot write %s: %s\n", r.path.c_str(), error.c_str());
    return write_error_exit_code;
  }

  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  // The terminal closing ends it as Ctrl+C does.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);

  static Session s(r, std::move(writer), partial);
  session = &s;
  auto backend = std::make_unique<HeadlessBackend>(std::vector<ScriptAction>{});
  HeadlessBackend* headless = backend.get();
  set_backend(std::move(backend));
  headless->set_tick_sink([](std::uint32_t tick) { session->on_tick(tick); });
  run_saver();
  s.end_early();
}

}  // namespace plat
