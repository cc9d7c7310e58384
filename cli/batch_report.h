// What a run prints: one line per file on standard output ("Succeed!" with the output path
// or "Failed!" with the reason; "Would write" / "Would refuse" for a dry run), or one JSON
// object per file with --json; a closing summary; and a progress bar with the file count
// and bytes on standard error. Quiet prints only failures.
//
// Used from one thread only (the runner's calling thread), so the bar and the lines never
// interleave: the bar is wiped before a line is printed and drawn again after it.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "engine/file_result.h"
#include "engine/file_task.h"

namespace kelvorn {

struct TReportStyle {
  bool json = false;
  bool quiet = false;
  bool progress = false;
  bool dry_run = false;
};

class TBatchReport {
 public:
  TBatchReport(std::ostream& out, std::ostream& err, TReportStyle style, std::size_t files,
               std::int64_t total_bytes);

  // A file finished (any order): advances the bar.
  void Finished(std::int64_t bytes);
  // A file's result, in input order.
  void Result(const TFileTask& task, const TFileResult& result);
  // The closing summary; removes the bar. A stopped run says so and counts the files it
  // never started.
  void Summary(bool stopped = false);

  std::size_t Succeeded() const { return succeeded_; }
  std::size_t Failed() const { return failed_; }

 private:
  void DrawBar();
  void WipeBar();

  std::ostream& out_;
  std::ostream& err_;
  TReportStyle style_;
  std::size_t files_;
  std::int64_t total_bytes_;
  std::size_t finished_ = 0;
  std::int64_t finished_bytes_ = 0;
  std::size_t succeeded_ = 0;
  std::size_t failed_ = 0;
  bool bar_shown_ = false;
};

}  // namespace kelvorn
