// The base of the animated effects: the effect's own generator, its minute of
// life, palette colour cycling and the frame around each drawing turn.
#pragma once

#include <cstdint>

#include "gfx/palette.h"
#include "gfx/rand.h"
#include "lib/array.h"
#include "lib/printable.h"
#include "platform/types.h"

class PaintDC;

// An effect lives a little over this long.
constexpr std::int32_t saver_lifetime_ms = 60000;
// Random fractions drawn at construction; they only move the generator on.
constexpr std::uint16_t saver_fraction_count = 50;

class Saver : public Printable {
 public:
  Saver();
  ~Saver() override;
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  std::ostream& print(std::ostream& os) const override;
  virtual std::int16_t kind() const { return 0; }
  virtual void step() = 0;
  virtual int spare_query() { return 0; }  // nothing calls it

  void run_step(PaintDC& context);
  std::int16_t time_up();
  void cycle_colours();

  // The saver window's queue as the effects see it: the drawing loops return
  // as soon as a message waits for the saver window. Without a saver window
  // (tools, tests) any window's message counts.
  static bool msg_waiting();
  static plat::Hwnd queue_window();

  PaintDC* dc = nullptr;
  Rand rand;
  std::int16_t cycle_dir = 0;
  std::int16_t cycle_period = 0;
  std::int16_t cycle_countdown = 0;
  std::int32_t flip_period = 0;
  std::int32_t flip_countdown = 0;
  Range cycle_range;
  std::int16_t done = 0;
  Array<float> fractions;
  std::int32_t start_ms = 0;
};
