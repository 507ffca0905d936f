#include "app/input_checks.h"

#include <cctype>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/options.h"
#include "linstab/controls.h"
#include "linstab/linstab.h"
#include "response/response.h"

namespace linstab::cli {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string listed(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
  return all;
}

bool among(const std::string& name, const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (lower(n) == lower(name)) return true;
  return false;
}

const std::vector<std::string>& state_names() {
  static const std::vector<std::string> names(kStates.begin(), kStates.end());
  return names;
}

// "" or what is wrong with `--input NAME=SHAPE` for these controls.
std::string check_input(const std::string& spec, const ControlSet& set) {
  std::vector<std::string> names, units;
  for (const Control& c : set.controls) {
    names.push_back(c.name);
    units.push_back(c.unit);
  }
  const std::string name = spec.substr(0, spec.find('='));
  if (spec.find('=') != std::string::npos && !among(name, names))
    return "--input " + spec + ": '" + name + "' is not an input of " + set.file + suggestion(name, names, true) +
           " (the inputs are: " + listed(names) + ")";
  try {
    (void)response::parse_input_signal(spec, names, units);
  } catch (const std::invalid_argument& e) {
    return "--input " + spec + ": " + e.what();
  }
  return "";
}

// "" or what is wrong with `--bode-pairs LIST` for these controls.
std::string check_bode_pairs(const std::string& list, const ControlSet& set) {
  std::vector<std::string> names;
  for (const Control& c : set.controls) names.push_back(c.name);
  std::size_t from = 0;
  while (from <= list.size()) {
    const std::size_t to = std::min(list.find(',', from), list.size());
    const std::string item = list.substr(from, to - from);
    from = to + 1;
    const std::size_t slash = item.find('/');
    if (slash == std::string::npos)
      return "--bode-pairs " + list + ": '" + item + "': expected INPUT/OUTPUT, e.g. elevator/Q";
    const std::string in = item.substr(0, slash), out = item.substr(slash + 1);
    if (!among(in, names))
      return "--bode-pairs " + list + ": '" + in + "' is not an input of " + set.file +
             suggestion(in, names, true) + " (the inputs are: " + listed(names) + ")";
    if (!among(out, state_names()))
      return "--bode-pairs " + list + ": '" + out + "' is not an output" +
             suggestion(out, state_names(), true) + " (" + listed(state_names()) + ")";
  }
  return "";
}

// "" or what is wrong with `--response mode:NAME` for the modes of the deck
// (nothing to say when the deck does not read or asks for no modes).
std::string check_mode(const Settings& s) {
  response::InitialCondition ic;
  try {
    ic = response::parse_initial_condition(s.response.spec);
  } catch (const std::invalid_argument&) {
    return "";  // refused with the options
  }
  if (!ic.from_mode) return "";
  std::vector<response::ModeInput> modes;
  try {
    const LinearModel model = [&s] {
      if (s.derivatives_run()) return model_from_derivatives(read_derivatives(s.derivatives_input));
      Deck deck = read_deck(s.deck);
      deck.direct.apply = !s.ignore_direct_input;
      return deck.eigen_analysis ? build_model(deck) : LinearModel{};
    }();
    if (!model.eigen_analysis) return "";
    ModalOptions options;
    options.verify_roots = !s.legacy_roots;
    modes = response::mode_inputs(model, analyze_modes(model, options));
  } catch (const std::exception&) {
    return "";  // the run says what is wrong with the deck
  }
  try {
    (void)response::find_mode(modes, ic.mode);
  } catch (const std::invalid_argument& e) {
    std::vector<std::string> keys;
    for (const response::ModeInput& m : modes) keys.push_back(response::mode_key(m.name));
    // "mode:KEY: no such mode ..." follows the option and its value.
    std::string what = e.what();
    if (const std::string head = "mode:" + ic.mode + ": "; what.rfind(head, 0) == 0) what.erase(0, head.size());
    std::string message = "--response " + s.response.spec + ": " + what;
    if (const std::optional<std::string> near = did_you_mean(ic.mode, keys))
      message += "; did you mean mode:" + *near + "?";
    return message;
  }
  return "";
}

// The controls a derivatives file holds, as the options name them.
ControlSet controls_of(const Derivatives& d, const std::string& file) {
  ControlSet set;
  set.file = file;
  for (const ControlDerivativeSet& c : d.controls) set.controls.push_back({c.name, c.unit, {}, 0.0});
  return set;
}

void show(const DeckError& e, const char* after) {
  const Diagnostic& d = e.diagnostic();
  std::cerr << "linstab: fatal error " << d.error_number << ": " << d.message << '\n';
  if (!d.detail.empty()) std::cerr << "linstab:   " << d.detail << '\n';
  std::cerr << "linstab:   " << after << '\n';
}

}  // namespace

int check_against_inputs(const Settings& s, app::StudyCommand& study) {
  // A derivatives file in place of the deck: read and checked first, a bad
  // one refused as a bad command line is.
  std::optional<Derivatives> derivatives;
  if (s.derivatives_run()) {
    try {
      derivatives = read_derivatives(s.derivatives_input);
      (void)model_from_derivatives(*derivatives);
    } catch (const DeckError& e) {
      show(e, "nothing was read or written");
      return 2;
    } catch (const DerivativesError& e) {
      std::cerr << "linstab: fatal error 5: bad derivatives file " << s.derivatives_input << "\nlinstab:   "
                << e.what() << "\nlinstab:   nothing was read or written\n";
      return 2;
    }
  }
  const bool file_controls = derivatives && s.controls.controls_path.empty();
  if (file_controls && derivatives->controls.empty()) {
    for (const auto& [name, given] : {std::pair{"--input", !s.controls.inputs.empty()},
                                      std::pair{"--outputs", !s.controls.outputs.empty()},
                                      std::pair{"--bode", !s.controls.bode_path.empty()},
                                      std::pair{"--roll-control", !s.roll_control.empty()}})
      if (given)
        return usage_error(std::string(name) + " needs controls: the derivatives file " + s.derivatives_input +
                           " holds none (give them in its \"controls\" object, or --controls FILE)");
  }
  if (!s.controls.controls_path.empty() || file_controls) {
    ControlSet set;
    if (file_controls) {
      set = controls_of(*derivatives, s.derivatives_input);
    } else {
      try {
        set = read_controls(s.controls.controls_path);
      } catch (const DeckError& e) {
        show(e, "nothing was written");
        return 1;
      }
    }
    for (const std::string& spec : s.controls.inputs)
      if (const std::string bad = check_input(spec, set); !bad.empty()) return usage_error(bad);
    if (!s.roll_control.empty()) {
      const std::size_t eq = s.roll_control.find('=');
      const std::string as_step = s.roll_control.substr(0, eq) + "=step:" + s.roll_control.substr(eq + 1);
      if (std::string bad = check_input(as_step, set); !bad.empty()) {
        // Said of the option as given.
        bad.replace(0, std::string("--input " + as_step).size(), "--roll-control " + s.roll_control);
        return usage_error(bad);
      }
    }
    if (!s.controls.bode_pairs.empty())
      if (const std::string bad = check_bode_pairs(s.controls.bode_pairs, set); !bad.empty())
        return usage_error(bad);
  }
  if (!s.response.spec.empty())
    if (const std::string bad = check_mode(s); !bad.empty()) return usage_error(bad);
  if (study.requested() && !study.several_decks())
    if (const int bad = study.prepare(s.run_settings())) return bad;
  return 0;
}

}  // namespace linstab::cli
