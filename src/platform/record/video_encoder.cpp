// The video module: VP9 in WebM or H.264 in MP4 with FFmpeg's libraries, a
// frame a tick at the clock's 18.2 a second, at constant quality.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#include <cstring>

#include "platform/record/video_encoder.h"

namespace plat {

namespace {

struct Codec {
  const char* container;
  const char* encoder;
  const char* what;  // for the message when the encoder is missing
  // Options of the encoder: constant quality, and the speed it trades.
  const char* options;
};

// crf for VP9 runs 0..63 and needs the bit rate at 0 to mean constant
// quality; x264's 0..51. Both values keep the lines sharp; a picture whose
// palette cycles changes every pixel every tick, and lower values only make
// its files larger. VP9's realtime speed: "good" is five times slower.
constexpr Codec webm{"webm", "libvpx-vp9", "VP9",
                     "crf=36:deadline=realtime:cpu-used=8:row-mt=1:tile-columns=2"};
constexpr Codec mp4{"mp4", "libx264", "H.264", "crf=23:preset=fast"};

std::string av_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

class FfmpegEncoder final : public VideoEncoder {
 public:
  explicit FfmpegEncoder(const Codec& codec) : codec_(codec) {}

  ~FfmpegEncoder() override {
    if (format_ && format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
    avcodec_free_context(&encoder_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    sws_freeContext(scale_);
  }

  bool open(const std::string& path, int width, int height, std::string* error) override {
    width_ = width;
    height_ = height;
    const AVCodec* codec = avcodec_find_encoder_by_name(codec_.encoder);
    if (!codec)
      return fail(
          std::string("FFmpeg's libraries here have no ") + codec_.what + " encoder (" + codec_.encoder + ")",
          error);
    // The libraries' notes on what they chose are no news to the user.
    av_log_set_level(AV_LOG_ERROR);
    // The name, also for the second pass that moves an MP4's index.
    int r = avformat_alloc_output_context2(&format_, nullptr, codec_.container, path.c_str());
    if (r < 0) return fail(av_text(r), error);
    AVStream* stream = avformat_new_stream(format_, nullptr);
    encoder_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!stream || !encoder_ || !frame_ || !packet_) return fail(av_text(AVERROR(ENOMEM)), error);
    encoder_->width = width_;
    encoder_->height = height_;
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->time_base = AVRational{10, ticks_per_10s};
    encoder_->framerate = AVRational{ticks_per_10s, 10};
    encoder_->sample_aspect_ratio = AVRational{1, 1};
    encoder_->color_range = AVCOL_RANGE_MPEG;
    encoder_->colorspace = AVCOL_SPC_BT709;
    encoder_->color_primaries = AVCOL_PRI_BT709;
    encoder_->color_trc = AVCOL_TRC_BT709;
    encoder_->thread_count = 0;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = av_opt_set_from_string(encoder_->priv_data, codec_.options, nullptr, "=", ":");
    if (r < 0) return fail(av_text(r), error);
    encoder_->bit_rate = 0;
    if ((r = avcodec_open2(encoder_, codec, nullptr)) < 0) return fail(av_text(r), error);
    if ((r = avcodec_parameters_from_context(stream->codecpar, encoder_)) < 0) return fail(av_text(r), error);
    stream->time_base = encoder_->time_base;
    stream->avg_frame_rate = encoder_->framerate;
    stream_ = stream;

    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width_;
    frame_->height = height_;
    if ((r = av_frame_get_buffer(frame_, 0)) < 0) return fail(av_text(r), error);
    // 0x00RRGGBB words to BT.709 at video levels.
    scale_ = sws_getContext(width_, height_, AV_PIX_FMT_0RGB32, width_, height_, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!scale_) return fail("no conversion to YUV 4:2:0", error);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scale_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

    if ((r = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return fail(av_text(r), error);
    AVDictionary* mux = nullptr;
    // The index first, so that players and wallpapers start at once.
    if (std::strcmp(codec_.container, "mp4") == 0) av_dict_set(&mux, "movflags", "+faststart", 0);
    r = avformat_write_header(format_, &mux);
    av_dict_free(&mux);
    if (r < 0) return fail(av_text(r), error);
    return true;
  }

  bool add_frame(const std::uint32_t* xrgb, std::string* error) override {
    int r = av_frame_make_writable(frame_);
    if (r < 0) return fail(av_text(r), error);
    // An unchanged tick sends the last picture again.
    if (xrgb) {
      const std::uint8_t* planes[] = {reinterpret_cast<const std::uint8_t*>(xrgb)};
      const int strides[] = {width_ * 4};
      sws_scale(scale_, planes, strides, 0, height_, frame_->data, frame_->linesize);
    }
    frame_->pts = pts_++;
    if ((r = avcodec_send_frame(encoder_, frame_)) < 0) return fail(av_text(r), error);
    return drain(error);
  }

  bool finish(std::string* error) override {
    int r = avcodec_send_frame(encoder_, nullptr);
    if (r < 0) return fail(av_text(r), error);
    if (!drain(error)) return false;
    if ((r = av_write_trailer(format_)) < 0) return fail(av_text(r), error);
    r = avio_closep(&format_->pb);
    if (r < 0) return fail(av_text(r), error);
    return true;
  }

 private:
  bool drain(std::string* error) {
    for (;;) {
      int r = avcodec_receive_packet(encoder_, packet_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return fail(av_text(r), error);
      av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      r = av_interleaved_write_frame(format_, packet_);
      if (r < 0) return fail(av_text(r), error);
    }
  }

  bool fail(const std::string& reason, std::string* error) {
    *error = reason;
    return false;
  }

  const Codec& codec_;
  int width_ = 0;
  int height_ = 0;
  std::int64_t pts_ = 0;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scale_ = nullptr;
};

}  // namespace

}  // namespace plat

extern "C" plat::VideoEncoder* orvale_video_encoder(bool mp4) {
  return new plat::FfmpegEncoder(mp4 ? plat::mp4 : plat::webm);
}
