// What a recording writes its frames through: one file kind a writer.
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.h"
#include "platform/record/record_format.h"
#include "platform/types.h"

namespace plat {

class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  // Takes over `fd`, a new empty file at `path`, for a recording of the
  // display as it is now (its size and depth stay). False with the reason.
  virtual bool open(int fd, const std::string& path, const Display& d, std::string* error) = 0;
  // The display at the next tick of the clock; every pixel that may differ
  // from the last frame lies inside `changed` (the first frame: all).
  virtual bool add_frame(const Display& d, const Rect& changed, std::string* error) = 0;
  // Writes what ends the file and closes it.
  virtual bool finish(std::string* error) = 0;
};

std::unique_ptr<FrameWriter> make_gif_writer();
std::unique_ptr<FrameWriter> make_video_writer(RecordFormat format);

}  // namespace plat
