// The progress of a long import, on a terminal: the file, its rows so far,
// rows per second and the share of the file read, one line drawn again in
// place a few times a second on standard error. Nothing is drawn for an
// import that ends within a couple of seconds, nor when standard error is
// not a terminal (a script's log, a test's capture).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace korvan_db {

// The line drawn: "vehicles.csv: 12,345 rows, 6,172 rows/s, 42 % read".
std::string ProgressLine(const std::string& file, long long rows, double seconds, long long read, long long size);

class ImportProgress {
 public:
  // Draws on `out` when it is a terminal. KORVAN_DB_PROGRESS_AFTER (in
  // seconds, default 2) sets how long an import runs before the line
  // shows.
  explicit ImportProgress(std::FILE* out);
  ~ImportProgress() { Clear(); }
  ImportProgress(const ImportProgress&) = delete;
  ImportProgress& operator=(const ImportProgress&) = delete;

  // A file begins; `handle` is read from it, which tells how far it is.
  void BeginFile(const std::string& path, std::FILE* handle);
  // The file's rows so far. Cheap: the clock is looked at every 64 rows.
  void Rows(long long rows) {
    if (out_ && (rows & 63) == 0) Tick(rows);
  }
  // Once the rows are in: what the import does last (making indexes
  // again, say), drawn in place of the rows' line.
  void Finishing(const std::string& what);
  // Takes the line off the terminal, so that what follows starts clean.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  void Tick(long long rows);
  void Draw(const std::string& line);

  std::FILE* out_ = nullptr;  // null: nothing is drawn
  Clock::time_point first_draw_, file_start_, next_draw_;
  std::string file_;
  std::FILE* handle_ = nullptr;
  long long size_ = 0;
  bool drawn_ = false;
};

}  // namespace korvan_db
