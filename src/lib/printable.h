// The common root of the program's printable objects.
#pragma once

#include <ostream>

class Printable {
 public:
  virtual ~Printable() = default;
  // Writes the object's text form; the root writes nothing.
  virtual std::ostream& print(std::ostream& os) const { return os; }
};

inline std::ostream& operator<<(std::ostream& os, const Printable& p) { return p.print(os); }
