// The control analysis as text, JSON and pictures: the transfer functions
// in factored form for the summary, the state space for control tools
// (JSON, a numpy script, a MATLAB/Octave script), the frequency responses
// and the Bode plot.  Plain values in, text out; the caller writes it.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "linstab/controls.h"

namespace linstab::controls {

using Json = nlohmann::ordered_json;

// A modal frequency to mark on the Bode plot.
struct ModeMark {
  std::string name;      // "short period"
  double frequency = 0;  // rad/s, natural frequency
};

// Everything the control outputs take from one run.
struct ControlAnalysis {
  std::string title;                     // deck title
  std::string controls_file;             // the controls file as opened
  StateSpace ss;                         // A, B, C, D with names and units
  std::vector<TransferFunction> transfer_functions;  // every input to its outputs
  std::vector<ModeMark> modes;           // oscillatory and real modes, with their frequencies
};

// The analysis of a model with its inputs: the transfer functions of each
// input to `outputs` (0-based over kStates), or to the input's default
// outputs when `outputs` is empty; the state space and the transfer
// functions with the speed in the unit of `units`.
ControlAnalysis analyse_controls(const LinearModel& model, const InputMatrix& inputs,
                                 const std::vector<int>& outputs, const std::vector<ModeMark>& modes,
                                 std::string title, std::string controls_file,
                                 UnitSystem units = UnitSystem::US);

// "-11.73 (s + 1.919)(s + 0.05219) s": gain and factors, a quadratic
// factor written (s^2 + 2*zeta*wn s + wn^2) with its zeta and wn.
std::string factored(const FactoredPolynomial& p);
// The transfer-function section of the mode summary.
std::string transfer_function_summary(const ControlAnalysis& a);
// One transfer function as JSON: gain, factors, polynomials, poles, zeros.
Json transfer_function_json(const TransferFunction& tf);

// The state space: {"states": [...], "A": rows, "B": rows, ...}.
Json state_space_json(const StateSpace& ss, const std::string& title);
// A Python script that builds the model with numpy (and the state-space
// object of the control-systems library when it is importable).
std::string state_space_python(const StateSpace& ss, const std::string& title);
// A MATLAB/Octave script: ss(A, B, C, D, 'StateName', ..., 'InputName', ...).
std::string state_space_matlab(const StateSpace& ss, const std::string& title);

// The pairs and frequency responses of the public API.
using linstab::bode_pairs;
using linstab::BodePair;
using linstab::FrequencyResponse;
// The frequency responses of the pairs of the analysis' state space
// (linstab::frequency_responses).
std::vector<FrequencyResponse> frequency_responses(const ControlAnalysis& a, const std::vector<BodePair>& pairs);
// The frequency table for the JSON.
Json frequency_responses_json(const std::vector<FrequencyResponse>& r);
// The Bode plot: magnitude (dB) and phase (deg) against frequency (log),
// one curve per pair, the modes' natural frequencies marked.
std::string bode_svg(const ControlAnalysis& a, const std::vector<FrequencyResponse>& r);

// Everything the JSON results gain with a controls file: the state space,
// the transfer functions and the frequency responses (a `controls` field).
Json controls_json(const ControlAnalysis& a, const std::vector<FrequencyResponse>& r);

}  // namespace linstab::controls
