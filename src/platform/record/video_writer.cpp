// Recording to a video through the video module, loaded with the first
// video recording: each changed frame goes to it as 0x00RRGGBB pixels.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <vector>

#include "platform/record/frame_writer.h"
#include "platform/record/video_encoder.h"

// Where the install puts the module, from the program's own directory.
#ifndef ORVALE_MODULE_DIR
#define ORVALE_MODULE_DIR "../lib/orvale"
#endif

namespace plat {

namespace {

// The module beside the program (a build tree), else where the install put
// it beside the program's directory; loaded once and kept.
MakeVideoEncoder video_module(std::string* error) {
  static MakeVideoEncoder entry = nullptr;
  if (entry) return entry;
  std::vector<std::string> places;
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    const std::string path(self, std::size_t(n));
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    places.push_back(dir + video_module_file);
    places.push_back(dir + ORVALE_MODULE_DIR + "/" + video_module_file);
  }
  for (const std::string& path : places) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      *error = std::string("cannot load the video module: ") + ::dlerror();
      return nullptr;
    }
    entry = reinterpret_cast<MakeVideoEncoder>(::dlsym(module, video_module_entry));
    if (!entry) *error = path + " is not the video module";
    return entry;
  }
  *error = std::string("video recording needs ") + video_module_file + ", which is not installed" +
           (places.empty() ? std::string() : " (looked for " + places.back() + ")");
  return nullptr;
}

class VideoWriter final : public FrameWriter {
 public:
  explicit VideoWriter(RecordFormat format) : mp4_(format == RecordFormat::mp4) {}

  bool open(int fd, const std::string& path, const Display& d, std::string* error) override {
    // The encoder opens the file by its name; the descriptor only kept it ours.
    ::close(fd);
    const MakeVideoEncoder make = video_module(error);
    if (!make) return false;
    encoder_.reset(make(mp4_));
    if (!encoder_) {
      *error = "the video module made no encoder";
      return false;
    }
    width_ = d.width();
    xrgb_.resize(std::size_t(d.width()) * std::size_t(d.height()));
    return encoder_->open(path, d.width(), d.height(), error);
  }

  bool add_frame(const Display& d, const Rect& changed, std::string* error) override {
    // An unchanged tick sends the last picture again.
    const bool fresh = first_ || (changed.right > changed.left && changed.bottom > changed.top);
    first_ = false;
    if (fresh) d.to_xrgb(xrgb_.data(), width_);
    return encoder_->add_frame(fresh ? xrgb_.data() : nullptr, error);
  }

  bool finish(std::string* error) override { return encoder_->finish(error); }

 private:
  bool mp4_;
  bool first_ = true;
  int width_ = 0;
  std::unique_ptr<VideoEncoder> encoder_;
  std::vector<std::uint32_t> xrgb_;
};

}  // namespace

std::unique_ptr<FrameWriter> make_video_writer(RecordFormat format) {
  return std::make_unique<VideoWriter>(format);
}

}  // namespace plat
