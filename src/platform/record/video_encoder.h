// The video encoder, a module of its own: FFmpeg's libraries are most of
// the libraries the program would load, and only a video recording needs
// them, so the module is loaded then (video_writer.cpp) and never before.
#pragma once

#include <cstdint>
#include <string>

#include "platform/record/record_format.h"

namespace plat {

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  // A new video at `path` (the file is there, empty) of frames of that size.
  // False with the reason.
  virtual bool open(const std::string& path, int width, int height, std::string* error) = 0;
  // The next tick's frame, 0x00RRGGBB pixels `width` a row; null: the last
  // one again.
  virtual bool add_frame(const std::uint32_t* xrgb, std::string* error) = 0;
  // Writes what ends the file and closes it.
  virtual bool finish(std::string* error) = 0;
};

// The module's file, and the one function it exports: a new encoder of
// H.264 in MP4 (mp4) or VP9 in WebM, deleted by its caller.
constexpr const char* video_module_file = "orvale-video.so";
constexpr const char* video_module_entry = "orvale_video_encoder";
using MakeVideoEncoder = VideoEncoder* (*)(bool mp4);

}  // namespace plat
