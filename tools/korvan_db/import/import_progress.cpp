#include "tools/korvan_db/import/import_progress.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace korvan_db {

namespace {

// 1234567 as "1,234,567".
std::string Grouped(long long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return (value < 0 ? "-" : "") + digits;
}

std::chrono::milliseconds DelayBeforeFirstLine() {
  const char* setting = std::getenv("KORVAN_DB_PROGRESS_AFTER");
  double seconds = setting && *setting ? std::atof(setting) : 2.0;
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// At most four lines a second: more would only flicker.
constexpr std::chrono::milliseconds kRedraw(250);

}  // namespace

std::string ProgressLine(const std::string& file, long long rows, double seconds, long long read, long long size) {
  size_t slash = file.find_last_of('/');
  std::string line = (slash == std::string::npos ? file : file.substr(slash + 1)) + ": " + Grouped(rows) + " rows";
  if (seconds > 0) line += ", " + Grouped(static_cast<long long>(rows / seconds)) + " rows/s";
  if (size > 0) line += ", " + std::to_string(std::min(100LL, read * 100 / size)) + " % read";
  return line;
}

ImportProgress::ImportProgress(std::FILE* out)
    : out_(isatty(fileno(out)) ? out : nullptr),
      first_draw_(Clock::now() + DelayBeforeFirstLine()),
      next_draw_(first_draw_) {}

void ImportProgress::BeginFile(const std::string& path, std::FILE* handle) {
  file_ = path;
  handle_ = handle;
  file_start_ = Clock::now();
  struct stat info;
  size_ = fstat(fileno(handle), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0;
}

void ImportProgress::Tick(long long rows) {
  Clock::time_point now = Clock::now();
  if (now < next_draw_) return;
  next_draw_ = now + kRedraw;
  long long read = handle_ ? std::ftell(handle_) : 0;
  double seconds = std::chrono::duration<double>(now - file_start_).count();
  Draw(ProgressLine(file_, rows, seconds, read, size_));
}

void ImportProgress::Finishing(const std::string& what) {
  if (out_ && Clock::now() >= first_draw_) Draw(what);
}

void ImportProgress::Draw(const std::string& line) {
  // Back to the line's start, the line, and the rest of the old one wiped.
  std::fprintf(out_, "\r%s\x1b[K", line.c_str());
  std::fflush(out_);
  drawn_ = true;
}

void ImportProgress::Clear() {
  if (!drawn_) return;
  std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
  drawn_ = false;
}

}  // namespace korvan_db
