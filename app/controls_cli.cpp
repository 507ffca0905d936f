// The control options on the command line: read the controls file, build
// the inputs about the deck's flight condition, and write what was asked.
#include "app/controls_cli.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

#include "app/options.h"
#include "controls/report.h"
#include "output/output.h"
#include "linstab/controls.h"
#include "linstab/linstab.h"

namespace linstab::cli {
namespace {

std::string extension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = path.substr(dot);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

}  // namespace

std::string parse_outputs(const std::string& list, std::vector<int>* out) {
  std::size_t from = 0;
  while (from <= list.size()) {
    const std::size_t to = std::min(list.find(',', from), list.size());
    std::string name = list.substr(from, to - from);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int k = -1;
    for (int i = 0; i < 8; ++i)
      if (kStates[static_cast<std::size_t>(i)] == name) k = i;
    if (k < 0) {
      const std::vector<std::string> states(kStates.begin(), kStates.end());
      return "'" + name + "' is not a state" + suggestion(name, states) +
             " (V, ALPHA, Q, THETA, BETA, P, R, PHI)";
    }
    if (out) out->push_back(k);
    from = to + 1;
  }
  return "";
}

namespace {

std::vector<controls::ModeMark> mode_marks(const RunResult& r) {
  std::vector<controls::ModeMark> marks;
  if (!r.modal) return marks;
  for (const Mode& m : r.modal->modes) {
    if (m.kind != ModeKind::Oscillatory && m.kind != ModeKind::Real) continue;
    const double w = m.natural_frequency ? *m.natural_frequency
                                         : std::hypot(m.eigenvalue.real(), m.eigenvalue.imag());
    if (std::isfinite(w) && w > 0.0) marks.push_back({m.name, w});
  }
  return marks;
}

}  // namespace

bool run_controls(const ControlsOptions& o, const RunResult& results, bool summary,
                  const PutOutput& put,
                  const std::function<void(const std::string&)>& print,
                  std::optional<response::Forcing>& forcing,
                  std::optional<controls::ControlAnalysis>* analysis) {
  // A derivatives file's own controls act as a controls file does.
  const bool file_controls = results.derivatives && !results.derivatives->controls.empty();
  if (o.controls_path.empty() && o.statespace_path.empty() && !file_controls) return true;
  if (!results.complete || !results.model) {
    std::cerr << "linstab: no state space or control analysis: the run ended early\n";
    return false;
  }
  try {
    const Deck& deck = results.deck;
    ControlSet set;
    if (!o.controls_path.empty()) set = read_controls(o.controls_path);
    const LinearModel& model = *results.model;
    const InputMatrix inputs = run_inputs(results, set);
    if (set.file.empty() && file_controls) set.file = results.deck_path;
    if (set.controls.empty() && file_controls)
      for (std::size_t j = 0; j < inputs.names.size(); ++j) set.controls.push_back({inputs.names[j], inputs.units[j], {}, 0.0});
    std::vector<int> outputs;
    if (!o.outputs.empty()) parse_outputs(o.outputs, &outputs);
    controls::ControlAnalysis a =
        controls::analyse_controls(model, inputs, outputs, mode_marks(results), deck.title, set.file, o.units);

    if (summary && !set.controls.empty()) print(controls::transfer_function_summary(a));
    if (!o.statespace_path.empty()) {
      const std::string e = extension(o.statespace_path);
      const std::string text = e == ".json" ? output::state_space_json(a.ss, a.title)
                               : e == ".py" ? controls::state_space_python(a.ss, a.title)
                                            : controls::state_space_matlab(a.ss, a.title);
      put(o.statespace_path, text, "state space");
    }
    if (!o.bode_path.empty()) {
      const std::vector<controls::BodePair> pairs = controls::bode_pairs(a.ss, o.bode_pairs);
      a.frequency_responses = controls::frequency_responses(a, pairs);
      put(o.bode_path, controls::bode_svg(a, a.frequency_responses), "Bode plot");
    }
    if (analysis != nullptr) *analysis = a;
    if (!o.inputs.empty()) {
      response::Forcing f;
      f.B = inputs.B;  // the response is computed in the model's units
      f.names = a.ss.inputs;
      f.units = a.ss.input_units;
      for (const std::string& spec : o.inputs) f.signals.push_back(response::parse_input_signal(spec, f.names, f.units));
      forcing = std::move(f);
    }
    return true;
  } catch (const DeckError& e) {
    const Diagnostic& d = e.diagnostic();
    std::cerr << "linstab: fatal error " << d.error_number << ": " << d.message << '\n';
    if (!d.detail.empty()) std::cerr << "linstab:   " << d.detail << '\n';
  } catch (const std::invalid_argument& e) {
    std::cerr << "linstab: " << e.what() << '\n';
  }
  return false;
}

bool control_verdicts(const ControlsOptions& o, const RunResult& results, const std::string& roll_control,
                      fq::AircraftClass cls, fq::Category cat, ControlVerdicts& out) {
  const bool file_controls = results.derivatives && !results.derivatives->controls.empty();
  if ((o.controls_path.empty() && !file_controls) || !results.model) return true;
  try {
    ControlSet set;
    if (!o.controls_path.empty()) set = read_controls(o.controls_path);
    const LinearModel& model = *results.model;
    const InputMatrix inputs = run_inputs(results, set);
    const StateSpace ss = state_space(model, inputs);
    const auto deflection = [&](int j) {
      const std::string& u = ss.input_units[static_cast<std::size_t>(j)];
      return u == "deg" || u == "rad";
    };
    double best = 0.0;
    for (int j = 0; j < static_cast<int>(ss.inputs.size()); ++j) {
      if (!deflection(j) || !longitudinal_input(ss, j, model.scales)) continue;
      const double per_unit = ss.input_units[static_cast<std::size_t>(j)] == "deg" ? M_PI / 180.0 : 1.0;
      const double per_rad = std::fabs(ss.B(2, j)) / per_unit;
      if (!(per_rad > best)) continue;
      best = per_rad;
      fq::PitchControl p;
      p.name = ss.inputs[static_cast<std::size_t>(j)];
      for (int i = 0; i < 8; ++i) p.b[static_cast<std::size_t>(i)] = ss.B(i, j);
      out.pitch_control = p;
    }
    if (roll_control.empty()) return true;
    const std::size_t eq = roll_control.find('=');
    const response::InputSignal s = response::parse_input_signal(
        roll_control.substr(0, eq) + "=step:" + roll_control.substr(eq + 1), ss.inputs, ss.input_units);
    const std::string& name = ss.inputs[static_cast<std::size_t>(s.input)];
    const std::string& unit = ss.input_units[static_cast<std::size_t>(s.input)];
    const std::optional<fq::RollRequirement> req = fq::roll_requirement(cls, cat);
    double time = std::numeric_limits<double>::quiet_NaN(), horizon = 0.0;
    if (req) {
      // Twice the Level 3 time: a bank angle not reached by then is worse than Level 3.
      horizon = 2.0 * req->max_time_s[2];
      time = time_to_bank(ss.A, ss.B.col(s.input), s.amplitude, req->bank_angle_deg * M_PI / 180.0, horizon);
    }
    out.roll_performance = fq::assess_roll_performance(name, s.amplitude, unit, time, horizon, cls, cat);
    return true;
  } catch (const DeckError& e) {
    const Diagnostic& d = e.diagnostic();
    std::cerr << "linstab: fatal error " << d.error_number << ": " << d.message << '\n';
    if (!d.detail.empty()) std::cerr << "linstab:   " << d.detail << '\n';
  } catch (const std::invalid_argument& e) {
    std::cerr << "linstab: --roll-control " << roll_control << ": " << e.what() << '\n';
  }
  return false;
}

}  // namespace linstab::cli
