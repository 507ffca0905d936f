// Helpers for the response tests: the model of an example deck, run in
// memory, and a fine fixed-step integration to check responses against.
#pragma once

#include <string>

#include "golden_util.h"
#include "linstab/run.h"
#include "response/response.h"

namespace linstab::testing {

// The run and the model of the example deck examples/<rel> ("airship/airship.dat"), reports kept in memory.
struct ExampleModel {
  RunResult results;
  response::RunModel model;
};

// With ignore_direct_input, a direct-input deck's model has no aerodynamic
// derivatives (seven zero roots).
inline ExampleModel example_model(const std::string& rel, bool ignore_direct_input = false) {
  RunOptions opt;
  opt.reports_in_memory = true;
  opt.ignore_direct_input = ignore_direct_input;
  ExampleModel m;
  m.results = run_deck_text(read_file(source_dir() / "examples" / rel), opt);
  m.model = response::run_model(*m.results.model, m.results.modal ? &*m.results.modal : nullptr,
                                m.results.deck.title);
  return m;
}

// The state and the heading change after integrating x' = A x,
// psi' = c x from x0 over t with n classical fourth-order Runge-Kutta steps.
struct Rk4Result {
  response::StateVector x;
  double psi = 0;
};

inline Rk4Result rk4(const response::StateMatrix& A, const response::StateRow& c,
                     const response::StateVector& x0, double t, int n) {
  using V9 = Eigen::Matrix<double, 9, 1>;
  Eigen::Matrix<double, 9, 9> M = Eigen::Matrix<double, 9, 9>::Zero();
  M.topLeftCorner<8, 8>() = A;
  M.block<1, 8>(8, 0) = c;
  V9 y = V9::Zero();
  y.head<8>() = x0;
  const double h = t / n;
  for (int k = 0; k < n; ++k) {
    const V9 k1 = M * y;
    const V9 k2 = M * (y + 0.5 * h * k1);
    const V9 k3 = M * (y + 0.5 * h * k2);
    const V9 k4 = M * (y + h * k3);
    y += h / 6.0 * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
  }
  return {y.head<8>(), y(8)};
}

}  // namespace linstab::testing
