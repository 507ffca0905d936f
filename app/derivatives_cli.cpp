// The dimensional derivatives of a run: the table, the file, the JSON member.
#include "app/derivatives_cli.h"

#include <iostream>

#include "linstab/controls.h"
#include "linstab/linstab.h"

namespace linstab::cli {

bool run_derivatives(const DerivativesOptions& o, const RunResult& results,
                     const std::string& controls_path, const PutOutput& put,
                     const std::function<void(const std::string&)>& print, std::string* json) {
  // The JSON member comes with the other derivative outputs.
  if (!o.table && o.out_path.empty()) return true;
  if (!results.complete || !results.model) {
    std::cerr << "linstab: no derivatives: the run ended early\n";
    return false;
  }
  try {
    const LinearModel& model = *results.model;
    Derivatives d;
    if (!controls_path.empty())
      d = derivatives_of(model, run_inputs(results, read_controls(controls_path)));
    else if (results.derivatives && !results.derivatives->controls.empty())
      d = derivatives_of(model, run_inputs(results, ControlSet{}));
    else
      d = derivatives_of(model);
    d.title = results.deck.title;
    const UnitSystem units = o.units;
    if (o.table) print(derivatives_table(d, units));
    const std::string text = derivatives_json(d, units);
    if (!o.out_path.empty()) put(o.out_path, text, "derivatives file");
    if (json != nullptr) *json = text.substr(0, text.find_last_not_of('\n') + 1);
    return true;
  } catch (const DerivativesError& e) {
    std::cerr << "linstab: " << e.what() << '\n';
  } catch (const DeckError& e) {
    const Diagnostic& d = e.diagnostic();
    std::cerr << "linstab: fatal error " << d.error_number << ": " << d.message << '\n';
    if (!d.detail.empty()) std::cerr << "linstab:   " << d.detail << '\n';
  }
  return false;
}

}  // namespace linstab::cli
