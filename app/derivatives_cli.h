// The command-line options of the dimensional derivatives: the textbook
// table, the derivatives file written from a run, its unit system.
#pragma once

#include <functional>
#include <string>

#include "app/response_cli.h"
#include "linstab/derivatives.h"
#include "linstab/run.h"

namespace linstab::cli {

// What the derivative options ask for.
struct DerivativesOptions {
  bool table = false;        // --derivatives-table
  std::string out_path;      // --derivatives-out FILE.json
  UnitSystem units = UnitSystem::US;  // --units, as Settings has it
};

// The derivatives of a finished run (with the controls of `controls_path`
// when given): the table to `print`, the file to `put`, and the results'
// `derivatives` member (JSON text) into `json` when given and the table or
// the file is asked for.  Returns false (after a diagnostic on standard
// error) when the model cannot be put in that form.
bool run_derivatives(const DerivativesOptions& o, const RunResult& results,
                     const std::string& controls_path, const PutOutput& put,
                     const std::function<void(const std::string&)>& print, std::string* json);

}  // namespace linstab::cli
