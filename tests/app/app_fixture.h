// Shared set-up of the application and saver tests: a backend whose clock
// stands still, a small emulated display, the program's resources, and a
// private directory for the settings and trace files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "gfx/palette.h"
#include "platform/backends/backend.h"
#include "platform/display/display.h"
#include "platform/user.h"
#include "res/resources.h"

namespace app_test {

class TestBackend : public plat::Backend {
 public:
  std::uint64_t now_us() override { return now; }
  void pump() override {}
  // A wait that nothing would end stands for a program stuck for good: it is
  // counted and ends the message loop with exit code 99.
  void wait(std::uint64_t until_us) override {
    if (until_us == UINT64_MAX) {
      ++endless_waits;
      plat::post_quit_message(99);
      return;
    }
    if (until_us > now) now = until_us;
  }
  void present() override {}
  void beep() override { ++beeps; }
  int message_box(const char* caption, const char* text, unsigned) override {
    boxes.push_back(std::string(caption) + ": " + text);
    return plat::IDOK;
  }
  bool headless() const override { return true; }

  std::uint64_t now = 0;
  int endless_waits = 0;
  int beeps = 0;
  std::vector<std::string> boxes;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Takes every waiting message, so that none reaches the next test.
inline void drain_queue() {
  plat::Msg msg;
  for (int i = 0; i < 1000 && plat::peek_message(&msg, 0, 0, 0, plat::PM_REMOVE); ++i) {
    if (msg.message == plat::WM_PAINT) plat::validate_rect(msg.hwnd, nullptr);
  }
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<TestBackend>();
    backend = b.get();
    plat::set_backend(std::move(b));
    plat::display().reset({64, 48, 8});
    install_resources();

    dir =
        base_directory() / ("orvale-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ::setenv("ORVALE_INI", ini_path().c_str(), 1);
    ::setenv("TEMP", dir.c_str(), 1);
    ::unsetenv("KR");
    app.cmd_line = "";
    drain_queue();
  }

  void TearDown() override {
    drain_queue();
    app.cmd_line = "";
    std::filesystem::remove_all(dir);
  }

  std::filesystem::path ini_path() const { return dir / "control.ini"; }
  std::filesystem::path trace_path() const { return dir / "trace.txt"; }

  void write_settings(const std::string& body) { write_file(ini_path(), "[Screen Saver.Orvale]\n" + body); }

  // The lines of the trace file, without their "\r\n".
  std::vector<std::string> trace_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(trace_path()));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  // Taken once, before any test points TEMP at a directory of its own.
  static const std::filesystem::path& base_directory() {
    static const std::filesystem::path base = [] {
      std::error_code ec;
      std::filesystem::path p = std::filesystem::temp_directory_path(ec);
      return ec ? std::filesystem::path("/tmp") : p;
    }();
    return base;
  }

  static int& counter() {
    static int n = 0;
    return n;
  }

  TestBackend* backend = nullptr;
  std::filesystem::path dir;
};

}  // namespace app_test
