// What every export format implements: a writer that takes a prepared
// report's pages one at a time, so that an export can be cut into slices
// between pages (ExportRun) or run whole, with the same bytes either way.
//
// The calls come in this order: Begin; then for each pass from 0 to
// Passes() - 1, WritePage for every page from 0 to Pages() - 1 and EndPass;
// then Finish until it answers kDone. After a call fails nothing more is
// called.
#pragma once

#include <cstddef>
#include <string>

#include "platform/time_slice.h"

namespace report {

class PageWriter {
 public:
  virtual ~PageWriter() = default;

  // Checks what the format needs and starts its output; false with *error.
  virtual bool Begin(std::string* error) = 0;
  // Passes over the pages: 2 when the format must see every page before it
  // can write the first (the JPEG crop, Excel's columns).
  virtual int Passes() const { return 1; }
  // The pages each pass takes (the image and PDF formats paint one blank
  // page for a report without pages).
  virtual std::size_t Pages() const = 0;
  virtual bool WritePage(int pass, std::size_t index, std::string* error) = 0;
  virtual bool EndPass(int /*pass*/, std::string* /*error*/) { return true; }
  // Completes the file; a finish too long for one slice goes a piece at a
  // time, asking out_of_time between pieces, and answers kMore until done.
  // kFailed with *error.
  virtual platform::SliceProgress Finish(const platform::OutOfTime& out_of_time, std::string* error) = 0;
};

// kDone when ok, else kFailed: a finish in one piece.
inline platform::SliceProgress FinishedIf(bool ok) {
  return ok ? platform::SliceProgress::kDone : platform::SliceProgress::kFailed;
}

}  // namespace report
