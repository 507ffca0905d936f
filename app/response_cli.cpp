#include "app/response_cli.h"

#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "response/response.h"

namespace linstab::cli {

bool write_responses(const RunResult& results, const ResponseOptions& o, const PutOutput& put,
                     const std::function<void(const std::string&)>& note,
                     const std::optional<response::Forcing>& forcing, nlohmann::ordered_json* json) {
  if (o.spec.empty() && o.modes_path.empty() && !forcing) return true;
  if (!results.complete || !results.model) {
    std::cerr << "linstab: no time response or mode shapes: the run ended early\n";
    return false;
  }
  try {
    const response::RunModel model = response::run_model(
        *results.model, results.modal ? &*results.modal : nullptr, results.deck.title);
    if (!o.spec.empty() || forcing) {
      response::ResponseCase c;
      c.title = model.title;
      c.units = o.units;
      if (!o.spec.empty()) c.initial = response::parse_initial_condition(o.spec);
      if (o.spec.empty()) {
        c.description = "rest";
      } else if (c.initial.from_mode) {
        const response::ModeInput& mode = response::find_mode(model.modes, c.initial.mode);
        c.x0 = response::mode_start(model.A, mode, model.reference, c.initial.amplitude);
        c.description = response::describe_mode_start(mode, c.x0);
      } else {
        c.x0 = c.initial.x0;
        c.description = response::describe_state(c.x0, c.units);
      }
      // A forced response is judged by the motion its inputs excite as well.
      const response::StateVector excited =
          forcing ? response::excitation(*forcing, c.x0) : c.x0;
      if (forcing)
        c.description = response::describe_forcing(*forcing) +
                        (o.spec.empty() ? "" : " from " + c.description);
      const std::vector<double> parts =
          response::participation(model.A, model.modes, excited, model.reference);
      c.grid = response::choose_time_grid(
          model.modes, parts, o.duration > 0 ? std::optional<double>(o.duration) : std::nullopt,
          o.dt > 0 ? std::optional<double>(o.dt) : std::nullopt);
      if (forcing && !(o.duration > 0)) c.grid = response::cover_inputs(c.grid, *forcing);
      c.response = forcing ? response::simulate_forced(model.A, *forcing, c.x0, c.grid.times(),
                                                       model.reference)
                           : response::simulate(model.A, c.x0, c.grid.times(), model.reference);
      note(response::response_note(c) + "\n");
      if (!o.table_path.empty()) put(o.table_path, response::response_csv(c), "response table");
      if (!o.plot_path.empty()) put(o.plot_path, response::response_svg(c), "response plot");
      if (json != nullptr) *json = nlohmann::ordered_json::array({response::response_json(c)});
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
