// The one-page report of a run (--html): one self-contained HTML file, its
// pictures inline, its style in the page, no scripts and nothing fetched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "linstab/units.h"
#include "output/output.h"

namespace linstab::output {

// One picture of the run: what it shows and its SVG text.
struct ReportPicture {
  std::string caption;  // "s-plane", "time response", ...
  std::string svg;
};

// The report: the title and deck, the flight condition, the mode table, the
// flying-qualities verdicts (when `fq` is given), every picture, the
// warnings, and the study summary (when `study_summary` is not empty); the
// flight condition in `units`.  The page is well-formed XML as well as HTML.
std::string html_report(const RunResult& r, const FlyingQualities* fq,
                        const std::vector<ReportPicture>& pictures, std::string_view study_summary = {},
                        UnitSystem units = UnitSystem::US);

}  // namespace linstab::output
