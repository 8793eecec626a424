// How far the making is, on a line of standard error that is redrawn as it goes, where standard
// error is a terminal (nowhere else: a log gets no such line): the entries written and the
// bytes of the self-extractor so far. The line is cleared before anything else is printed.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>

class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  // At most ten times a second, the first time at once.
  void Update(uint64_t entries, uint64_t bytes);
  void Clear();

 private:
  bool shown_;
  size_t drawn_ = 0;  // the length of the line on the screen
  std::chrono::steady_clock::time_point next_{};
};
