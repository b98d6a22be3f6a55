// The page's store: the settings and the trace kept as text in the
// browser's localStorage, under names that start with "orvale/". The
// settings keep the same ini text as the desktop's file; what is appended
// to a file (the trace) also goes to the browser's console, a line at a time.
#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/kernel.h"
#include "platform/kernel/profile_text.h"
#include "platform/kernel/text.h"

namespace plat {

namespace {

constexpr const char* store_prefix = "orvale/";
constexpr const char* settings_file = "control.ini";
constexpr const char* state_name = "orvale";

// The stored text, or null when there is none (or no store: a page whose
// storage is turned off). The caller frees it.
EM_JS(char*, web_store_get, (const char* name), {
  try {
    const text = window.localStorage.getItem(UTF8ToString(name));
    if (text === null) return 0;
    const size = lengthBytesUTF8(text) + 1;
    const copy = _malloc(size);
    stringToUTF8(text, copy, size);
    return copy;
  } catch (e) {
    return 0;
  }
});

// False when the store refuses (full, or turned off).
EM_JS(int, web_store_set, (const char* name, const char* text), {
  try {
    window.localStorage.setItem(UTF8ToString(name), UTF8ToString(text));
    return 1;
  } catch (e) {
    return 0;
  }
});

EM_JS(void, web_store_remove, (const char* name), {
  try {
    window.localStorage.removeItem(UTF8ToString(name));
  } catch (e) {
  }
});

EM_JS(void, web_console_line, (const char* line), { console.log(UTF8ToString(line)); });

bool load(const std::string& name, std::string* text) {
  char* stored = web_store_get(name.c_str());
  if (!stored) return false;
  text->assign(stored);
  std::free(stored);
  return true;
}

bool store(const std::string& name, const std::string& text) { return web_store_set(name.c_str(), text.c_str()) != 0; }

// A settings file's name in the store. False for names that hold a
// directory, as on the desktop.
bool settings_name(const char* file, std::string* out) {
  if (!file || !*file || std::string_view(file).find('/') != std::string_view::npos) return false;
  *out = std::string(store_prefix) + (same_name(file, settings_file) ? settings_file : file);
  return true;
}

std::string fault_file;

// Why the last write failed, for profile_write_failure.
std::string failed_name;
bool write_failed = false;

bool fail(const std::string& name) {
  failed_name = name;
  write_failed = true;
  return false;
}

}  // namespace

int get_private_profile_string(const char* section, const char* key, const char* def, char* buffer, int size,
                               const char* file) {
  std::string name;
  std::string text;
  const bool readable = section && settings_name(file, &name) && load(name, &text);
  return profile_read(readable ? &text : nullptr, section, key, def, buffer, size);
}

bool write_private_profile_string(const char* section, const char* key, const char* value, const char* file) {
  write_failed = false;
  if (!section) return true;  // nothing is cached
  std::string name;
  if (!profile_write_fits(section, key, value) || !settings_name(file, &name)) return fail(file ? file : "");
  std::string text;
  load(name, &text);
  if (!profile_apply(&text, section, key, value)) return true;
  return store(name, text) || fail(name);
}

bool profile_write_failure(std::string* path, std::string* reason) {
  if (path) *path = failed_name;
  if (reason) *reason = "the page's storage refused it";
  return write_failed;
}

bool profile_readable(const char*, std::string* path, std::string* reason) {
  if (path) path->clear();
  if (reason) reason->clear();
  return true;
}

// Files are entries of the store under their paths, which start with the
// state directory's name.
bool file_exists(const char* path) {
  std::string text;
  return path && *path && load(path, &text);
}

bool file_rename(const char* from, const char* to) {
  std::string text;
  if (!from || !to || !*from || !*to || !load(from, &text)) return false;
  if (std::string_view(from) == to) return true;
  if (!store(to, text)) return false;
  web_store_remove(from);
  return true;
}

bool file_delete(const char* path) {
  if (!path || !*path) return false;
  web_store_remove(path);
  return true;
}

bool append_to_private_file(const char* path, const char* data, std::size_t length) {
  if (!path || !*path || (!data && length > 0)) return false;
  std::string text;
  load(path, &text);
  const std::string_view added(data, length);
  text.append(added);
  const bool stored = store(path, text);
  // The console shows each line as it comes, whether or not the store took it.
  std::string_view rest = added;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    web_console_line(std::string(line).c_str());
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return stored;
}

std::string state_directory() { return state_name; }

// No signal ever reaches a page: a fault there stops the program in the
// browser, which reports it. The file is kept for whoever appends anyway.
void set_fault_file(const char* path) { fault_file = path ? path : ""; }

void fault_append(const char* data, std::size_t length) {
  if (!fault_file.empty()) append_to_private_file(fault_file.c_str(), data, length);
}

}  // namespace plat
