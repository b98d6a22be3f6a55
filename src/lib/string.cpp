// Reference-counted text, the pools its handles and representations come
// from, and the scrambled form of the password.
#include "lib/string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "lib/report.h"

// ---------------------------------------------------------------------------
// Blocks and pools

namespace {

constexpr const char* error_channel = "error";
constexpr const char* out_of_memory = "Out of memory";

// Null until first use and again after a sweep; the next pool allocation that needs a block makes
// a new list.
BlockList* the_list = nullptr;
// Changes with every sweep, so that a pool forgets slots of freed blocks.
std::uint32_t list_generation = 1;

// Pool has a constexpr constructor, so both pools are ready before any dynamic initialisation and
// can serve strings that are themselves global objects.
Pool string_pool(sizeof(String));
Pool rep_pool(sizeof(StringRep));

}  // namespace

BlockList::~BlockList() {
  while (newest_ != nullptr) {
    Record* next = newest_->next;
    std::free(newest_->block);
    std::free(newest_);
    newest_ = next;
  }
}

// The record is obtained before the block, so a failure at either step leaves the list and its
// count unchanged.
void* BlockList::add(std::size_t bytes) {
  if (blocks_ >= limit_) return nullptr;
  auto* record = static_cast<Record*>(std::malloc(sizeof(Record)));
  if (record == nullptr) return nullptr;
  void* block = std::malloc(bytes);
  if (block == nullptr) {
    std::free(record);
    return nullptr;
  }
  record->block = block;
  record->next = newest_;
  newest_ = record;
  ++blocks_;
  return block;
}

BlockList& block_list() {
  create_block_list();
  return *the_list;
}

void create_block_list() {
  if (the_list == nullptr) the_list = new (std::nothrow) BlockList;
}

void sweep_block_list() {
  delete the_list;
  the_list = nullptr;
  // Both pools compare this number with their own, so their free lists into the freed blocks are
  // dropped without the sweep having to know the pools.
  ++list_generation;
}

// Hands out the head of the free list, carving a new block into 256 slots when the list is empty.
// A free slot holds the link to the next one in its own first bytes.
void* Pool::allocate(std::size_t size) {
  // A derived class is larger than a slot and goes to the general heap. release() makes the same
  // size test, so the two must stay in step.
  if (size != slot_size_) return ::operator new(size, std::nothrow);
  if (generation_ != list_generation) {
    free_ = nullptr;
    generation_ = list_generation;
  }
  if (free_ == nullptr) {
    void* block = nullptr;
    create_block_list();
    if (the_list != nullptr) block = the_list->add(slot_size_ * slots_per_block);
    if (block == nullptr) {
      report(error_channel, "%s", out_of_memory);
      return nullptr;
    }
    // Linked from the top down so that slot 0 is handed out first.
    auto* bytes = static_cast<unsigned char*>(block);
    for (std::size_t i = slots_per_block; i-- > 0;) {
      auto* slot = reinterpret_cast<Slot*>(bytes + i * slot_size_);
      slot->next = free_;
      free_ = slot;
    }
  }
  Slot* slot = free_;
  free_ = slot->next;
  return slot;
}

void Pool::release(void* p, std::size_t size) {
  if (p == nullptr) return;
  if (size != slot_size_) {
    ::operator delete(p);
    return;
  }
  // A slot of a block that a sweep has already freed is gone with it.
  if (generation_ != list_generation) return;
  auto* slot = static_cast<Slot*>(p);
  slot->next = free_;
  free_ = slot;
}

// ---------------------------------------------------------------------------
// Representations

StringRep::StringRep(const char* s) {
  std::size_t length = std::strlen(s);
  text = new (std::nothrow) char[length + 1];
  if (text != nullptr) std::memcpy(text, s, length + 1);
}

StringRep::StringRep(std::size_t length) {
  text = new (std::nothrow) char[length + 1];
  if (text != nullptr) text[0] = '\0';
}

StringRep::~StringRep() { delete[] text; }

void* StringRep::operator new(std::size_t size) noexcept { return rep_pool.allocate(size); }
void StringRep::operator delete(void* p, std::size_t size) noexcept { rep_pool.release(p, size); }

// ---------------------------------------------------------------------------
// Handles

namespace {

// The class's operator new is noexcept, so a null from the pool skips the constructor and the
// result is null. A non-null representation can still have a null text, so callers have two
// failures to consider.
StringRep* make_rep(const char* s) { return new StringRep(s); }

// The second copy takes lb + 1 bytes to bring the closing NUL along.
StringRep* make_joined(const char* a, const char* b) {
  std::size_t la = std::strlen(a);
  std::size_t lb = std::strlen(b);
  StringRep* rep = new StringRep(la + lb);
  if (rep != nullptr && rep->text != nullptr) {
    std::memcpy(rep->text, a, la);
    std::memcpy(rep->text + la, b, lb + 1);
  }
  return rep;
}

constexpr char hex_digits[] = "0123456789abcdef";

// Any character that is not a hex digit counts as 0.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

String::String(const char* s) { bind(make_rep(s != nullptr ? s : "")); }

String::String(std::int16_t value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(value));
  bind(make_rep(buffer));
}

String::String(const String& other) { bind(other.rep_); }

String::String(StringRep* rep) { bind(rep); }

String::~String() { release(); }

// Overwrites rep_ without giving up the old one, so a caller that already holds a representation
// must release or save it first. Null is accepted and leaves the string reading as "".
void String::bind(StringRep* rep) {
  rep_ = rep;
  if (rep_ != nullptr) ++rep_->refs;
}

void String::release() {
  if (rep_ != nullptr && --rep_->refs == 0) delete rep_;
  rep_ = nullptr;
}

String& String::operator=(const String& other) {
  // Covers self-assignment as well as two handles that already share one text.
  if (rep_ == other.rep_) return *this;
  StringRep* old = rep_;
  bind(other.rep_);
  if (old != nullptr && --old->refs == 0) delete old;
  return *this;
}

String& String::operator=(const char* s) {
  if (s == nullptr) s = "";
  std::size_t length = std::strlen(s);
  // Writing in place needs a sole owner, or the other sharers would change too. No capacity is
  // stored, so the current length is the only known room: after "abcdef" is cut to "ab", assigning
  // "abcd" takes a new buffer.
  if (rep_ != nullptr && rep_->refs == 1 && rep_->text != nullptr && std::strlen(rep_->text) >= length) {
    // The text may be a part of the buffer itself.
    std::memmove(rep_->text, s, length + 1);
    return *this;
  }
  // Made before the release because s may point into the text about to be freed.
  StringRep* fresh = make_rep(s);
  release();
  bind(fresh);
  return *this;
}

String String::operator+(const char* s) const { return String(make_joined(text(), s != nullptr ? s : "")); }

String& String::operator+=(const String& other) {
  // Joined before the release, so appending a string to itself works.
  StringRep* joined = make_joined(text(), other.text());
  release();
  bind(joined);
  return *this;
}

const char* String::text() const { return rep_ != nullptr && rep_->text != nullptr ? rep_->text : ""; }

std::uint32_t String::refs() const { return rep_ != nullptr ? rep_->refs : 0; }

void String::wipe() {
  if (!rep_ || !rep_->text) return;
  // Volatile keeps the compiler from dropping writes to a buffer that may never be read again.
  volatile char* p = rep_->text;
  while (*p) *p++ = '\0';
}

void String::lower() {
  if (rep_ == nullptr || rep_->text == nullptr) return;
  for (char* p = rep_->text; *p != '\0'; ++p) {
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  }
}

// Each character is XORed with the next key byte, the key repeating as needed, and written as two
// hex digits and a space. The low byte of the sum of the plain characters follows as a check. "Hi"
// under "k" gives "23 02 b1": 48^6b, 69^6b and 48+69 in hex.
bool String::scramble(const String& key) {
  const auto* k = reinterpret_cast<const unsigned char*>(key.text());
  if (*k == '\0') return false;
  const auto* plain = reinterpret_cast<const unsigned char*>(text());
  std::size_t n = std::strlen(text());
  // Three characters a group and two for the check; the constructor adds room for the NUL.
  StringRep* fresh = new StringRep(3 * n + 2);
  if (fresh == nullptr || fresh->text == nullptr) {
    // No handle has been bound to it yet, so it is deleted directly rather than through release().
    delete fresh;
    return false;
  }
  char* out = fresh->text;
  const unsigned char* kp = k;
  unsigned sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned c = plain[i] ^ *kp;
    if (*++kp == '\0') kp = k;
    sum += plain[i];
    *out++ = hex_digits[c >> 4];
    *out++ = hex_digits[c & 15];
    *out++ = ' ';
  }
  *out++ = hex_digits[(sum >> 4) & 15];
  *out++ = hex_digits[sum & 15];
  *out = '\0';
  // The loop reads the old text, so it can be let go only now.
  release();
  bind(fresh);
  return true;
}

// Reverses scramble() into a separate buffer and replaces the text only once the check byte
// agrees.
bool String::unscramble(const String& key) {
  const auto* k = reinterpret_cast<const unsigned char*>(key.text());
  const char* s = text();
  std::size_t length = std::strlen(s);
  // At least one group must precede the check, so "00", the form of an empty text, is refused.
  // This also keeps length - 3 below from wrapping.
  if (length <= 3 || *k == '\0') return false;
  // Two characters a group: a missing second one (a cut text) reads as 0.
  auto byte_at = [&](std::size_t p) {
    int high = hex_value(s[p]);
    int low = p + 1 < length ? hex_value(s[p + 1]) : 0;
    return static_cast<unsigned>(high * 16 + low);
  };
  std::string plain;
  const unsigned char* kp = k;
  unsigned sum = 0;
  std::size_t p = 0;
  // Stops before the last group, leaving p on the check digits: a length of 8 decodes at 0 and 3
  // and ends with p at 6.
  for (; p < length - 3; p += 3) {
    unsigned b = byte_at(p) ^ *kp;
    if (*++kp == '\0') kp = k;
    // A control character is taken as a sign of a wrong key or a damaged text, so a text that
    // contained one cannot be recovered.
    if (b < 32) return false;
    sum += b;
    plain += static_cast<char>(b);
  }
  if ((sum & 255) != byte_at(p)) return false;
  StringRep* fresh = make_rep(plain.c_str());
  if (fresh == nullptr || fresh->text == nullptr) {
    delete fresh;
    return false;
  }
  release();
  bind(fresh);
  return true;
}

std::ostream& String::print(std::ostream& os) const { return os << text(); }

void* String::operator new(std::size_t size) noexcept { return string_pool.allocate(size); }
void String::operator delete(void* p, std::size_t size) noexcept { string_pool.release(p, size); }
