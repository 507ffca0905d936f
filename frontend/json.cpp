// The machine-readable results of a run (JSON, schema kSchemaVersion; the
// fields are listed in README, "Machine-readable results (--json)").
// Numbers that are not finite are written as null.
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "frontend/api.h"

namespace linstab::api {
namespace {

using Json = nlohmann::ordered_json;

Json number(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

Json number(const std::optional<double>& x) { return x ? number(*x) : Json(nullptr); }

Json complex(Complex z) { return Json{{"re", number(z.re)}, {"im", number(z.im)}}; }

// A matrix with the names of its states and its rows, row by row.
Json matrix(const Mat8& m, const std::array<const char*, 8>& states) {
  Json rows = Json::array();
  for (int i = 1; i <= 8; ++i) {
    Json row = Json::array();
    for (int j = 1; j <= 8; ++j) row.push_back(number(m(i, j)));
    rows.push_back(row);
  }
  Json names = Json::array();
  for (const char* s : states) names.push_back(s);
  return Json{{"states", names}, {"rows", rows}};
}

Json flight_condition(const FlightCondition& f) {
  const double rtd = 180.0 / std::acos(-1.0);
  return Json{
      {"as_read",
       {{"INFO1", f.INFO1},
        {"X1", number(f.X1)},
        {"X2", number(f.X2)},
        {"X3", number(f.X3)},
        {"THETA_deg", number(f.THETA_deg)},
        {"PHI_deg", number(f.PHI_deg)},
        {"P_rad_s", number(f.P)},
        {"Q_rad_s", number(f.Q)},
        {"R_rad_s", number(f.R)},
        {"QBAR_lb_ft2", number(f.QBAR)},
        {"mach", number(f.EM)}}},
      {"derived",
       {{"speed_ft_s", number(f.VT)},
        {"alpha_rad", number(f.ALPHA)},
        {"alpha_deg", number(f.ALPHA * rtd)},
        {"beta_rad", number(f.BETA)},
        {"beta_deg", number(f.BETA * rtd)},
        {"u_ft_s", number(f.U)},
        {"v_ft_s", number(f.V)},
        {"w_ft_s", number(f.W)},
        {"TLONA_rad", number(f.TLONA)},
        {"TLATA_rad", number(f.TLATA)}}}};
}

Json eigen_analysis(const Results& r) {
  Json poly = Json::array();
  for (double c : r.polynomial) poly.push_back(number(c));
  Json eig = Json::array();
  for (const Complex& z : r.eigenvalues) eig.push_back(complex(z));
  Json search = nullptr;
  if (r.corrected) {
    search = Json::array();
    for (const Complex& z : r.search_roots) search.push_back(complex(z));
  }
  Json vecs = Json::array();
  for (const Eigenvector& v : r.eigenvectors) {
    Json comps = Json::array();
    for (std::size_t s = 0; s < 8 && s < static_cast<std::size_t>(r.N); ++s) {
      comps.push_back(Json{{"state", kStates[s]},
                           {"re", number(v.component[s].re)},
                           {"im", number(v.component[s].im)},
                           {"relative_modulus", number(v.relative_modulus[s])},
                           {"angle_deg", number(v.angle_deg[s])}});
    }
    vecs.push_back(Json{{"index", v.index},
                        {"eigenvalue", complex(v.eigenvalue)},
                        {"components", comps}});
  }
  const bool all_vectors = static_cast<int>(r.eigenvectors.size()) == r.N;
  return Json{{"order", r.N},
              {"legacy_roots", r.legacy_roots},
              {"characteristic_polynomial", poly},
              {"cayley_hamilton_residual", number(r.residual)},
              {"roots_converged", r.roots_converged},
              {"corrected", r.corrected},
              {"eigenvalues", eig},
              {"search_roots", search},
              {"eigenvectors", vecs},
              {"eigenvectors_missing_from",
               all_vectors ? Json(nullptr) : Json(static_cast<int>(r.eigenvectors.size()) + 1)}};
}

Json modes(const Results& r) {
  Json out = Json::array();
  for (const Mode& m : r.modes) {
    const bool shaped = m.kind == ModeKind::Oscillatory || m.kind == ModeKind::Real;
    out.push_back(Json{{"name", m.name},
                       {"kind", to_string(m.kind)},
                       {"group", shaped ? Json(to_string(m.group)) : Json(nullptr)},
                       {"stability", to_string(m.stability)},
                       {"eigenvalues", m.eigenvalues},
                       {"eigenvalue", complex(m.eigenvalue)},
                       {"natural_frequency_rad_s", number(m.natural_frequency)},
                       {"damping_ratio", number(m.damping_ratio)},
                       {"damped_period_s", number(m.damped_period)},
                       {"time_constant_s", number(m.time_constant)},
                       {"time_to_half_s", number(m.time_to_half)},
                       {"time_to_double_s", number(m.time_to_double)},
                       {"longitudinal_share", shaped ? number(m.longitudinal_share) : Json(nullptr)},
                       {"dominant_state",
                        m.dominant_state.empty() ? Json(nullptr) : Json(m.dominant_state)},
                       {"coupled", m.coupled},
                       {"note", m.note}});
  }
  return out;
}

}  // namespace

std::string results_json(const Results& r) {
  Json j;
  j["schema_version"] = kSchemaVersion;
  j["program"] = "linstab";
  j["version"] = kVersion;
  j["deck"] = r.deck;
  j["exit_status"] = r.exit_status;
  j["complete"] = r.complete;
  j["warnings"] = r.warnings;
  j["diagnostics"] = r.diagnostics;
  if (r.complete) {
    j["title"] = r.title;
    j["switches"] = {
        {"IEIG", r.IEIG}, {"INFO1", r.flight.INFO1}, {"INFO2", r.INFO2}, {"IDATA", r.IDATA}};
    j["vehicle"] = {{"B_ft", number(r.B)},
                    {"CBAR_ft", number(r.CBAR)},
                    {"S_ft2", number(r.S)},
                    {"mass_slug", number(r.AM)},
                    {"buoyancy_mass_slug", number(r.SMW)}};
    j["flight_condition"] = flight_condition(r.flight);
    j["matrices"] = {{"E", matrix(r.E, kBodyStates)},
                     {"Z", matrix(r.Z, kBodyStates)},
                     {"ASYS", matrix(r.ASYS, kBodyStates)},
                     {"ATRANS", matrix(r.ATRANS, kStates)}};
    j["eigen_analysis"] = r.eigen_computed ? eigen_analysis(r) : Json(nullptr);
    j["modes"] = modes(r);
  } else {
    for (const char* k : {"title", "switches", "vehicle", "flight_condition", "matrices",
                          "eigen_analysis", "modes"})
      j[k] = nullptr;
  }
  return j.dump(2) + "\n";
}

}  // namespace linstab::api
