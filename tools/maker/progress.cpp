#include "maker/progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {
constexpr std::chrono::milliseconds Interval{100};

std::string Mebibytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024 * 1024));
  return text;
}
}  // namespace

ProgressLine::ProgressLine() : shown_(isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() { Clear(); }

// Blanks over what a longer line left, and no terminal sequence: any terminal shows it.
void ProgressLine::Update(uint64_t entries, uint64_t bytes) {
  auto now = std::chrono::steady_clock::now();
  if (!shown_ || now < next_) return;
  next_ = now + Interval;
  std::string line = "stowly-mksfx: " + std::to_string(entries) + (entries == 1 ? " entry, " : " entries, ") +
                     Mebibytes(bytes) + " written";
  size_t length = line.size();
  if (length < drawn_) line += std::string(drawn_ - length, ' ');
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  drawn_ = length;
}

void ProgressLine::Clear() {
  if (drawn_ == 0) return;
  std::fprintf(stderr, "\r%s\r", std::string(drawn_, ' ').c_str());
  std::fflush(stderr);
  drawn_ = 0;
}
