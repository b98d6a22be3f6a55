// Locks in the web build: a page is a program of its own, with nobody beside
// it, so a lock is only ever held or not within the page.
#include <string>
#include <vector>

#include "platform/kernel/locks.h"

namespace plat::internal {

namespace {

std::vector<std::string>& held() {
  static std::vector<std::string> names;  // "" marks a free slot
  return names;
}

std::string& scope() {
  static std::string text;
  return text;
}

std::string lock_name(const char* name) {
  std::string n = name ? name : "";
  return scope().empty() ? n : n + "@" + scope();
}

}  // namespace

int hold_lock(const char* name) {
  std::string n = lock_name(name);
  if (n.empty()) n = "_";  // "" marks a free slot
  std::vector<std::string>& table = held();
  for (const std::string& h : table)
    if (h == n) return -1;
  std::size_t slot = 0;
  while (slot < table.size() && !table[slot].empty()) ++slot;
  if (slot == table.size()) table.emplace_back();
  table[slot] = n;
  return int(slot);
}

void release_lock(int token) {
  std::vector<std::string>& table = held();
  if (token >= 0 && std::size_t(token) < table.size()) table[std::size_t(token)].clear();
}

bool lock_held_elsewhere(const char*) { return false; }

void set_lock_scope(const char* text) { scope() = text ? text : ""; }

}  // namespace plat::internal
