// The flight condition, reference scales and mass properties a linear model
// carries, from the state its matrices were formed in: one filling for the
// model of a deck and the model of a derivative set.
#pragma once

#include "kernel/state/state.h"
#include "linstab/model.h"

namespace linstab {

// What the state keeps only as trigonometry: the flow angles and the
// thrust-line angles, rad.
struct ModelAngles {
  double alpha = 0;      // ALPHA
  double beta = 0;       // BETA
  double thrust_xz = 0;  // TLONA
  double thrust_xy = 0;  // TLATA
};

// Sets m.flight, m.scales and m.mass from `s`, the angles and the
// acceleration of gravity of the force matrix.
void set_model_context(const State& s, const ModelAngles& angles, double gravity_ft_s2,
                       LinearModel& m);

}  // namespace linstab
