// The command-line options of the control inputs: the controls file, the
// state-space export, the transfer functions' outputs, the forced-response
// inputs and the Bode plot.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/response_cli.h"
#include "controls/report.h"
#include "linstab/flying_qualities.h"
#include "linstab/run.h"
#include "linstab/units.h"
#include "response/response.h"

namespace linstab::cli {

// What the control options ask for.
struct ControlsOptions {
  std::string controls_path;         // --controls
  std::string statespace_path;       // --statespace (.json, .py, .m)
  std::string outputs;               // --outputs: comma list of states ("" default)
  std::vector<std::string> inputs;   // --input NAME=SHAPE:... (repeatable)
  std::string bode_path;             // --bode FILE.svg
  std::string bode_pairs;            // --bode-pairs INPUT/OUTPUT,... ("" default)
  UnitSystem units = UnitSystem::US; // --units, as Settings has it
};

// The states named in the comma list of --outputs, 0-based over kStates,
// appended to `out` when given.  Returns "" or what is wrong.
std::string parse_outputs(const std::string& list, std::vector<int>* out);

// Whether a forced response was asked for.
inline bool forced(const ControlsOptions& o) { return !o.inputs.empty(); }

// Runs the control analysis of a finished run as the options ask:
// hands the transfer functions to `print` (the summary's stream, when
// `summary`), the state space and the Bode plot to `put`, gives the
// analysis back in `analysis` (when given: for the JSON results), and fills
// `forcing` with the inputs of a forced response.  Returns false (after a diagnostic on
// standard error) when something could not be read or made.
bool run_controls(const ControlsOptions& o, const RunResult& results, bool summary, const PutOutput& put,
                  const std::function<void(const std::string&)>& print,
                  std::optional<response::Forcing>& forcing,
                  std::optional<controls::ControlAnalysis>* analysis);

// What the flying-qualities verdicts take from the controls file: the pitch
// control of n/alpha and the roll performance.
struct ControlVerdicts {
  std::optional<fq::PitchControl> pitch_control;     // none when no control moves the pitch
  std::optional<fq::RollPerformance> roll_performance;  // with --roll-control
};

// Reads the controls of `o` about the run's flight condition and fills
// `out`: the pitch control is the deflection (deg or rad) of the
// longitudinal controls with the greatest pitching acceleration per radian;
// the roll performance is the time to the Class and Category's bank angle
// with a step of `roll_control` (NAME=MAX, "" for none).  Nothing to do
// without --controls.  Returns false after a diagnostic on standard error.
bool control_verdicts(const ControlsOptions& o, const RunResult& results, const std::string& roll_control,
                      fq::AircraftClass cls, fq::Category cat, ControlVerdicts& out);

}  // namespace linstab::cli
