// Kernel services of the web build that a page answers for itself: free
// memory is what the wasm heap may still grow by, the page holds no file
// descriptors, no signal ever reaches it, and its address names the program.
#include <emscripten.h>
#include <emscripten/heap.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/kernel.h"

namespace plat {

namespace {

// The page's address without its query, copied to `buffer`; its length, or
// 0 when it does not fit.
EM_JS(int, web_page_address, (char* buffer, int size), {
  const address = window.location.origin + window.location.pathname;
  if (lengthBytesUTF8(address) + 1 > size) return 0;
  stringToUTF8(address, buffer, size);
  return lengthBytesUTF8(address);
});

}  // namespace

std::uint32_t get_free_space() {
  const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::size_t max = emscripten_get_heap_max();
  const unsigned long long left = max > top ? max - top : 0;
  return left > 0xFFFFFFFFull ? 0xFFFFFFFFu : std::uint32_t(left);
}

int get_free_system_resources(int /*kind*/) { return 100; }

// A fault in a page stops the program inside the browser, which reports it;
// there is no signal for a handler to take.
void set_fault_handler(Fault, FaultHandler) {}

int get_module_file_name(std::uint32_t, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  return web_page_address(buffer, size);
}

}  // namespace plat
