// Names without regard to case, and the platform's one UTF-8 decoder.
#include "platform/kernel/text.h"

namespace plat {

namespace {

constexpr char folded(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  // Folding works byte for byte and never changes a length, so names of different length cannot
  // match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

bool same_name(const char* a, const char* b) {
  // Null must be ruled out first, since a string_view cannot be built from it.
  return a && b && same_name(std::string_view(a), std::string_view(b));
}

std::size_t utf8_decode(std::string_view s, char32_t* out) {
  if (s.empty()) return 0;
  const unsigned char c = static_cast<unsigned char>(s[0]);
  // The lead byte's high bits give the length; a stray continuation byte or 0xF8 and above gives
  // 0.
  const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || n > s.size()) return 0;
  char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t i = 1; i < n; ++i) {
    const unsigned char k = static_cast<unsigned char>(s[i]);
    if (!utf8_continuation(k)) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = cp << 6 | (k & 0x3F);
  }
  // The smallest code point that needs each length, indexed by n. C0 80 decodes to 0, below 0x80,
  // and is refused as overlong. `out` is written only on success.
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *out = cp;
  return n;
}

// The value is not checked, so surrogates are encoded too. 0xE9 becomes C3 A9.
void utf8_append(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace plat
