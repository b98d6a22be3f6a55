// The kinds of file a recording writes, told by the file's extension.
#pragma once

#include <string>

namespace plat {

enum class RecordFormat { gif, webm, mp4 };

// Frames a second of the recordings: the clock's 18.2, as a fraction.
constexpr int ticks_per_10s = 182;

// By the extension, in any case; false for any other.
bool record_format(const std::string& path, RecordFormat* out);

}  // namespace plat
