// The backend in use, chosen by the host at start.
#include "platform/backend.h"

#include <cassert>

namespace plat {

namespace {
std::unique_ptr<Backend>& current() {
  static std::unique_ptr<Backend> instance;
  return instance;
}
}  // namespace

Backend& backend() {
  assert(current() && "no backend installed");
  return *current();
}

void set_backend(std::unique_ptr<Backend> backend) { current() = std::move(backend); }

}  // namespace plat
