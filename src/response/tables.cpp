// A response as text: its description, the console note, the CSV table and
// the JSON value.  Angles are shown in degrees and rates in deg/s.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "response/response.h"
#include "response/text.h"

namespace linstab::response {
namespace {

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

// "V_ft_s" (or "V_m_s"), "ALPHA_deg", "Q_deg_s": the name of a state's column.
std::string column(int s, UnitSystem units) {
  std::string unit(shown_unit(s, units));
  for (char& ch : unit)
    if (ch == '/') ch = '_';
  return std::string(kStateNames[static_cast<std::size_t>(s)]) + "_" + unit;
}

Json finite(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

// "elevator_deg", "throttle_1": the name of an input's column.
std::string input_column(const Response& r, std::size_t j) {
  return r.input_names[j] + "_" + r.input_units[j];
}

}  // namespace

std::string describe_state(const StateVector& x0, UnitSystem units) {
  std::string s;
  for (int i = 0; i < 8; ++i) {
    if (x0(i) == 0.0) continue;
    s += (s.empty() ? "" : ", ") + std::string(kStateNames[static_cast<std::size_t>(i)]) + " = " +
         fmt("%.4g", x0(i) * shown_factor(i, units)) + " " + std::string(shown_unit(i, units));
  }
  return s.empty() ? "no perturbation" : s;
}

std::string describe_mode_start(const ModeInput& mode, const StateVector& x0) {
  int k = 1;
  for (int i = 0; i < 8; ++i)
    if (quantity_of(i) == Quantity::Angle && std::fabs(x0(i)) > std::fabs(x0(k))) k = i;
  std::string what;
  if (x0(k) != 0.0)
    what = ", largest angle " + std::string(kStateNames[static_cast<std::size_t>(k)]) + " = " +
           fmt("%.4g", x0(k) * kRadToDeg) + " deg";
  return mode.name + " mode shape (real part of its eigenvector)" + what;
}

std::string response_note(const ResponseCase& c) {
  return std::string(c.response.input_names.empty() ? "response from " : "response to ") + c.description + ": duration " + fmt("%.6g", c.grid.duration) + " s (" +
         c.grid.duration_rule + "), time step " + fmt("%.6g", c.grid.dt) + " s (" + c.grid.step_rule +
         "), " + std::to_string(c.grid.steps) + " steps, step error " + fmt("%.2g", c.response.step_error);
}

std::string response_csv(const ResponseCase& c) {
  const Response& r = c.response;
  const bool gamma = !r.flight_path_angle.empty();
  const bool heading = !r.heading.empty();
  std::string out = "time_s";
  for (int s = 0; s < 8; ++s) {
    out += ',';
    out += column(s, c.units);
  }
  if (gamma) out += ",gamma_deg";
  if (heading) out += ",heading_deg";
  for (std::size_t j = 0; j < r.input_names.size(); ++j) {
    out += ',';
    out += input_column(r, j);
  }
  out += '\n';
  out.reserve(out.size() * (r.times.size() + 1) * 2);
  char buf[32];
  auto put = [&](double x, bool first) {
    if (!first) out += ',';
    // As printf's %.10g writes it, without its cost.
    out.append(buf, std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 10).ptr);
  };
  for (std::size_t k = 0; k < r.times.size(); ++k) {
    put(r.times[k], true);
    for (int s = 0; s < 8; ++s) put(r.states(s, static_cast<Eigen::Index>(k)) * shown_factor(s, c.units), false);
    if (gamma) put(r.flight_path_angle[k] * kRadToDeg, false);
    if (heading) put(r.heading[k] * kRadToDeg, false);
    for (std::size_t j = 0; j < r.input_names.size(); ++j)
      put(r.inputs(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(k)), false);
    out += '\n';
  }
  return out;
}

Json response_json(const ResponseCase& c) {
  const Response& r = c.response;
  Json j = Json::object();
  j["initial_condition"] = c.initial.text;
  j["description"] = c.description;
  Json& x0 = j["initial_state"] = Json::object();
  for (int s = 0; s < 8; ++s) x0[column(s, c.units)] = finite(c.x0(s) * shown_factor(s, c.units));
  j["duration_s"] = c.grid.duration;
  j["duration_rule"] = c.grid.duration_rule;
  j["time_step_s"] = c.grid.dt;
  j["time_step_rule"] = c.grid.step_rule;
  j["steps"] = c.grid.steps;
  j["step_error"] = finite(r.step_error);
  Json& series = j["series"] = Json::object();
  series["time_s"] = r.times;
  for (int s = 0; s < 8; ++s) {
    Json values = Json::array();
    for (Eigen::Index k = 0; k < r.states.cols(); ++k) values.push_back(finite(r.states(s, k) * shown_factor(s, c.units)));
    series[column(s, c.units)] = std::move(values);
  }
  auto degrees = [](const std::vector<double>& v) {
    if (v.empty()) return Json(nullptr);
    Json a = Json::array();
    for (double x : v) a.push_back(finite(x * kRadToDeg));
    return a;
  };
  series["gamma_deg"] = degrees(r.flight_path_angle);
  series["heading_deg"] = degrees(r.heading);
  if (!r.input_names.empty()) {
    Json& inputs = j["inputs"] = Json::array();
    for (std::size_t i = 0; i < r.input_names.size(); ++i) {
      Json values = Json::array();
      for (Eigen::Index k = 0; k < r.inputs.cols(); ++k)
        values.push_back(finite(r.inputs(static_cast<Eigen::Index>(i), k)));
      inputs.push_back(Json{{"name", r.input_names[i]}, {"unit", r.input_units[i]}, {"values", std::move(values)}});
    }
  }
  return j;
}

}  // namespace linstab::response
