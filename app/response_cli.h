// The time-response and mode-shape options of the command line.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "linstab/response.h"
#include "linstab/run.h"
#include "linstab/units.h"
#include "response/response.h"

namespace linstab::cli {

// What the time-response and mode-shape options ask for.
struct ResponseOptions {
  std::string spec;        // --response
  double duration = 0;     // --duration, s (0: default)
  double dt = 0;           // --dt, s (0: default)
  std::string table_path;  // --response-table
  std::string plot_path;   // --response-plot
  std::string modes_path;  // --modes-plot
  UnitSystem units = UnitSystem::US;  // --units, as Settings has it: of the speed shown
};

// Writes one output file: path, text, what the diagnostics call it.
using PutOutput = std::function<void(const std::string&, const std::string&, const char*)>;

// Computes the time response and the mode-shape diagrams asked for and
// hands them to `put`; `note` receives the line describing the response
// (the console, unless quiet).  Returns false (after a diagnostic on
// standard error) when they could not be made.
// A forced response (`forcing`, from --input) starts from rest or from the
// --response perturbation.  With `run`, the response is also given back
// (for the JSON results; left empty when there is none).
bool write_responses(const RunResult& results, const ResponseOptions& o, const PutOutput& put,
                     const std::function<void(const std::string&)>& note,
                     const std::optional<response::Forcing>& forcing,
                     std::optional<ResponseRun>* run = nullptr);

}  // namespace linstab::cli
