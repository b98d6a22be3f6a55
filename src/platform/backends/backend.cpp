// The backend in use, chosen by the host at start.
#include "platform/backends/backend.h"

namespace plat {

namespace {
std::unique_ptr<Backend>& current() {
  static std::unique_ptr<Backend> instance;
  return instance;
}
}  // namespace

Backend& backend() {
  if (!current()) current() = make_fallback_backend();
  return *current();
}

bool has_backend() { return current() != nullptr; }

void set_backend(std::unique_ptr<Backend> backend) { current() = std::move(backend); }

}  // namespace plat
