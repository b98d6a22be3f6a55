// A counted run of elements with a free index of its first element, storage
// it may or may not own, and a bracketed text form.
#pragma once

#include <cstdint>
#include <new>
#include <ostream>

#include "lib/report.h"

constexpr const char* array_channel = "Array";

template <typename T>
class Array {
 public:
  // Storage for n elements, left uninitialised.
  explicit Array(std::uint16_t n = 1) : count(n), base(0), owns(1), data(new (std::nothrow) T[n]) {
    if (data == nullptr) count = 0;
  }
  // A view of storage that belongs to someone else; it is never grown or freed.
  Array(T* storage, std::uint16_t n, std::int16_t first = 0)
      : count(n), base(first), owns(0), data(storage) {}
  ~Array() {
    if (owns == 1) delete[] data;
  }
  // Owners embed arrays by value; a copy would free the storage twice.
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  // No bounds check: callers keep i within base .. base + count - 1.
  T& operator[](int i) { return data[i - base]; }
  const T& operator[](int i) const { return data[i - base]; }

  void fill(const T& v) {
    for (std::uint16_t i = 0; i < count; ++i) data[i] = v;
  }

  // Without `exact` an array only grows. Elements beyond the kept ones are
  // uninitialised; a failed allocation leaves the array as it was.
  void resize(std::uint16_t n, bool keep, bool exact) {
    if (owns != 1) {
      if (n > count)
        report(array_channel, "Cannot extend non-deletable array: %u to %u", unsigned(n), unsigned(count));
      return;
    }
    if (!(n > count || (exact && n != count))) return;
    T* fresh = new (std::nothrow) T[n];
    if (fresh == nullptr) return;
    if (keep) {
      std::uint16_t kept = n < count ? n : count;
      for (std::uint16_t i = 0; i < kept; ++i) fresh[i] = data[i];
    }
    delete[] data;
    data = fresh;
    count = n;
  }

  // "[a, b, c]" in storage order, each value as the stream writes its type.
  std::ostream& print(std::ostream& os) const {
    os << '[';
    for (std::uint16_t i = 0; i < count; ++i) {
      if (i != 0) os << ", ";
      os << data[i];
    }
    return os << ']';
  }

  std::uint16_t count;
  std::int16_t base;
  std::uint16_t owns;
  T* data;
};

template <typename T>
std::ostream& operator<<(std::ostream& os, const Array<T>& a) {
  return a.print(os);
}
