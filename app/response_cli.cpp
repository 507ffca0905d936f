#include "app/response_cli.h"

#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "response/response.h"

namespace linstab::cli {

bool write_responses(const RunResult& results, const ResponseOptions& o, const PutOutput& put,
                     const std::function<void(const std::string&)>& note,
                     const std::optional<response::Forcing>& forcing, std::optional<ResponseRun>* run) {
  if (o.spec.empty() && o.modes_path.empty() && !forcing) return true;
  if (!results.complete || !results.model) {
    std::cerr << "linstab: no time response or mode shapes: the run ended early\n";
    return false;
  }
  try {
    const response::RunModel model = response::run_model(
        *results.model, results.modal ? &*results.modal : nullptr, results.deck.title);
    if (!o.spec.empty() || forcing) {
      response::ResponseCase c{model.title,
                               response::respond(model, o.spec, forcing,
                                                 o.duration > 0 ? std::optional<double>(o.duration) : std::nullopt,
                                                 o.dt > 0 ? std::optional<double>(o.dt) : std::nullopt, o.units),
                               o.units};
      note(response::response_note(c.run) + "\n");
      if (!o.table_path.empty()) put(o.table_path, response::response_csv(c), "response table");
      if (!o.plot_path.empty()) put(o.plot_path, response::response_svg(c), "response plot");
      if (run != nullptr) *run = std::move(c.run);
    }
    if (!o.modes_path.empty()) {
      const std::vector<response::ModeShape> shapes =
          response::mode_shapes(model.modes, model.reference);
      put(o.modes_path, response::mode_shapes_svg(model.title, shapes, model.roots_not_shaped),
          "mode-shape plot");
    }
    return true;
  } catch (const std::invalid_argument& e) {
    std::cerr << "linstab: --response: " << e.what() << '\n';
    return false;
  } catch (const std::overflow_error& e) {
    // Nothing of the response is put: the run fails, and its other outputs
    // are kept as .failed.
    std::cerr << "linstab: " << e.what() << '\n';
    return false;
  }
}

}  // namespace linstab::cli
