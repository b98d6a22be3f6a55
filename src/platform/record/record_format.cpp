// Telling a recording's file kind by its extension.
#include "platform/record/record_format.h"

#include <strings.h>

namespace plat {

bool record_format(const std::string& path, RecordFormat* out) {
  static constexpr struct {
    const char* extension;
    RecordFormat format;
  } kinds[] = {{".gif", RecordFormat::gif}, {".webm", RecordFormat::webm}, {".mp4", RecordFormat::mp4}};
  std::size_t slash = path.rfind('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  for (const auto& k : kinds) {
    std::size_t n = std::char_traits<char>::length(k.extension);
    // ".gif" alone names no file of that kind but a hidden one.
    if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, k.extension) == 0) {
      *out = k.format;
      return true;
    }
  }
  return false;
}

}  // namespace plat
