// Reference-counted text with pooled allocation, and the scrambled form of
// the stored password.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

// The blocks behind the object pools. Pools take blocks of 256 slots from the
// program's one list and never give a slot back; the list frees every block
// in one sweep when the run is over.
class BlockList {
 public:
  BlockList() = default;
  ~BlockList();  // frees every block, newest first
  BlockList(const BlockList&) = delete;
  BlockList& operator=(const BlockList&) = delete;

  // A block of `bytes`, or null when the heap cannot supply it (or the limit
  // is reached).
  void* add(std::size_t bytes);
  std::size_t blocks() const { return blocks_; }
  // At most `max_blocks` blocks from now on, as a small heap would allow.
  void set_limit(std::size_t max_blocks) { limit_ = max_blocks; }

 private:
  struct Record {
    void* block;
    Record* next;
  };
  Record* newest_ = nullptr;
  std::size_t blocks_ = 0;
  std::size_t limit_ = static_cast<std::size_t>(-1);
};

// The program's block list. It is made on first use (or by create_block_list
// before the run); sweep_block_list frees it with all its blocks. No pooled
// object may be alive, or be released, after a sweep.
BlockList& block_list();
void create_block_list();
void sweep_block_list();

// A free list of equal slots carved out of blocks of 256.
class Pool {
 public:
  static constexpr std::size_t slots_per_block = 256;
  explicit constexpr Pool(std::size_t slot_size) : slot_size_(slot_size) {}
  // Null (after "Out of memory") when no block can be had.
  void* allocate(std::size_t size);
  void release(void* p, std::size_t size);

 private:
  struct Slot {
    Slot* next;
  };
  std::size_t slot_size_;
  Slot* free_ = nullptr;
  std::uint32_t generation_ = 0;  // the block list the free slots belong to
};

class RefCounted {
 public:
  virtual ~RefCounted() = default;
  std::uint32_t refs = 0;
};

class StringRep : public RefCounted {
 public:
  // A buffer of exactly the text's length plus one.
  explicit StringRep(const char* s);
  // A buffer for `length` characters, its first byte NUL.
  explicit StringRep(std::size_t length);
  ~StringRep() override;
  StringRep(const StringRep&) = delete;
  StringRep& operator=(const StringRep&) = delete;

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p, std::size_t size) noexcept;

  char* text = nullptr;  // null only when the heap failed
};

class String {
 public:
  String(const char* s = "");
  explicit String(std::int16_t value);
  String(const String& other);
  virtual ~String();

  String& operator=(const String& other);
  String& operator=(const char* s);
  String operator+(const char* s) const;
  String& operator+=(const String& other);

  // Valid while the representation lives; "" when memory ran out.
  const char* text() const;
  // In place, seen by every string that shares the representation.
  void lower();
  // Overwrites the text with NULs in place (a password that is done with),
  // for every string that shares it.
  void wipe();
  // Replaces the text by its scrambled form under `key`; false, and nothing
  // changed, for an empty key.
  bool scramble(const String& key);
  // False, and nothing changed, unless the text is a scrambled form under `key`.
  bool unscramble(const String& key);

  virtual std::ostream& print(std::ostream& os) const;

  // Shared by all copies; 0 when the representation could not be made.
  std::uint32_t refs() const;
  const StringRep* rep() const { return rep_; }

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p, std::size_t size) noexcept;

 private:
  explicit String(StringRep* rep);
  void bind(StringRep* rep);
  void release();

  StringRep* rep_ = nullptr;
};

inline std::ostream& operator<<(std::ostream& os, const String& s) { return s.print(os); }
