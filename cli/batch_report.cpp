/*
 * Prints each file's line, the closing summary and a progress bar for a batch run. The constructor
 * may draw an empty bar, Finished advances it as files end in any order, and Result prints one
 * file's outcome as text or JSON. Summary wipes the bar and prints the totals that Result counted.
 * The bar on err_ and the lines on out_ share one terminal, so a line is printed only after a
 * wipe, and the bar is redrawn after it when it had been showing; bar_shown_ tracks that.
 */
#include "cli/batch_report.h"

#include <ostream>

#include "base/text_encoding.h"
#include "cli/json_text.h"
#include "engine/run_messages.h"

namespace kelvorn {
namespace {

// Cells in the bar; the filled count is the fraction done times this, truncated.
constexpr int kBarWidth = 30;

// Bytes as "12.3 MB" (decimal units); fixed-point arithmetic, so no locale is involved.
std::string Megabytes(std::int64_t bytes) {
  // Rounds to the nearest tenth of a megabyte: 12,345,678 bytes gives 12,395,678 / 100000 = 123
  // tenths, printed as 12.3 MB.
  const std::int64_t tenths = (bytes + 50000) / 100000;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

std::string FilesWord(std::size_t count) { return count == 1 ? " file" : " files"; }

}  // namespace

TBatchReport::TBatchReport(std::ostream& out, std::ostream& err, TReportStyle style,
                           std::size_t files, std::int64_t total_bytes)
    : out_(out), err_(err), style_(style), files_(files), total_bytes_(total_bytes) {
  // With no files there is nothing to track, so no bar appears and WipeBar later has nothing to
  // remove.
  if (style_.progress && files_ > 0) {
    DrawBar();
  }
}

void TBatchReport::DrawBar() {
  // Guards the division; when no sizes are known the bar counts files instead and the byte part is
  // unused.
  const std::int64_t total = total_bytes_ > 0 ? total_bytes_ : 1;
  const std::int64_t part = total_bytes_ > 0 ? finished_bytes_ : 0;
  // By bytes when sizes are known (big files dominate the time), else by files.
  const double fraction = total_bytes_ > 0 ? static_cast<double>(part) / static_cast<double>(total)
                                           : static_cast<double>(finished_) /
                                                 static_cast<double>(files_ == 0 ? 1 : files_);
  // Example: 25 MB done of 100 MB gives 0.25 × 30 = 7.5, so 7 cells are filled.
  const int filled = static_cast<int>(fraction * kBarWidth);
  // The leading carriage return draws each bar over the previous one on the same line.
  std::string bar = "\r[";
  for (int i = 0; i < kBarWidth; ++i) {
    bar += i < filled ? '#' : ' ';
  }
  bar += "] " + std::to_string(finished_) + "/" + std::to_string(files_) + FilesWord(files_) +
         ", " + Megabytes(finished_bytes_) + " of " + Megabytes(total_bytes_);
  err_ << bar << std::flush;
  bar_shown_ = true;
}

void TBatchReport::WipeBar() {
  if (bar_shown_) {
    // Carriage return, then the erase-to-end-of-line escape, leaves the line empty for the next
    // output.
    err_ << "\r\033[K" << std::flush;
    bar_shown_ = false;
  }
}

void TBatchReport::Finished(std::int64_t bytes) {
  ++finished_;
  finished_bytes_ += bytes;
  if (style_.progress) {
    DrawBar();
  }
}

void TBatchReport::Result(const TFileTask& task, const TFileResult& result) {
  (result.succeeded ? succeeded_ : failed_) += 1;
  if (style_.quiet && result.succeeded) {
    return;
  }
  // Saved because WipeBar clears bar_shown_; the bar is redrawn only if it was showing before.
  const bool redraw = bar_shown_;
  WipeBar();
  // Paths are file-system bytes; names that are not UTF-8 are shown escaped (reasons may
  // quote a path too).
  const std::string input = EscapeNonUtf8(task.input);
  const std::string output = EscapeNonUtf8(task.output);
  const std::string reason = EscapeNonUtf8(result.reason.text);
  if (style_.json) {
    TJsonObject object;
    object.Add("input", input).Add("output", output);
    if (style_.dry_run) {
      object.Add("status", result.succeeded ? "would-write" : "would-refuse");
    } else {
      object.Add("status", result.succeeded ? "succeeded" : "failed");
    }
    if (!result.succeeded) {
      object.Add("reason", reason);
    }
    object.Add("pages", result.pages).Add("bytes", task.size);
    if (!result.warnings.empty()) {
      object.Add("warnings", result.warnings);
    }
    out_ << object.Text() << '\n';
  } else if (style_.dry_run) {
    // A dry run in text form prints no warnings; only the JSON form and a real run show them.
    out_ << (result.succeeded ? "Would write " + input + " -> " + output
                              : "Would refuse " + input + ": " + reason)
         << '\n';
  } else {
    out_ << (result.succeeded ? std::string(kStatusSucceeded) + " " + input + " -> " + output
                              : std::string(kStatusFailed) + " " + input + ": " + reason)
         << '\n';
    for (const std::string& warning : result.warnings) {
      out_ << "Warning: " << input << ": " << warning << '\n';
    }
  }
  // Flushed per result, so each line is complete on the terminal before the bar is drawn again.
  out_ << std::flush;
  if (redraw) {
    DrawBar();
  }
}

void TBatchReport::Summary(bool stopped) {
  WipeBar();
  const std::size_t total = succeeded_ + failed_;
  // Files never reported: 10 files with 6 results gives 4. The value is clamped at zero.
  const std::size_t not_started = files_ > total ? files_ - total : 0;
  // The JSON summary is printed even under quiet, which silences only the text summary.
  if (style_.json) {
    TJsonObject summary;
    summary.Add("files", static_cast<std::int64_t>(total))
        .Add(style_.dry_run ? "would_write" : "succeeded", static_cast<std::int64_t>(succeeded_))
        .Add(style_.dry_run ? "would_refuse" : "failed", static_cast<std::int64_t>(failed_))
        .Add("dry_run", style_.dry_run);
    if (stopped) {
      summary.Add("interrupted", true).Add("not_started", static_cast<std::int64_t>(not_started));
    }
    out_ << TJsonObject().Add("summary", summary).Text() << '\n' << std::flush;
    return;
  }
  if (style_.quiet) {
    return;
  }
  if (style_.dry_run) {
    out_ << "Dry run: " << succeeded_ << " of " << total << FilesWord(total)
         << " would be written, " << failed_ << " refused; nothing was written.\n";
  } else if (stopped) {
    // An interrupted run counts against all files; a completed one counts against the files
    // reported.
    out_ << "PDF encryption interrupted: " << succeeded_ << " of " << files_ << FilesWord(files_)
         << " protected, " << failed_ << " failed, " << not_started << " not started.\n";
  } else {
    out_ << "PDF encryption completed: " << succeeded_ << " of " << total << FilesWord(total)
         << " protected, " << failed_ << " failed.\n";
  }
  out_ << std::flush;
}

}  // namespace kelvorn
