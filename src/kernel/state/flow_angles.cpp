// SETUP's flow-angle step, shared with every other start of a state from a
// speed and flow angles (the reference state of a derivative set).
#include <cmath>

#include "kernel/state/state.h"

namespace linstab {

void flow_angles(State& s, double ALPHA, double BETA, bool speed_given) {
  s.SINA = std::sin(ALPHA);
  s.SINB = std::sin(BETA);
  s.COSA = std::cos(ALPHA);
  s.COSB = std::cos(BETA);
  s.TANA = std::tan(ALPHA);
  s.TANB = std::tan(BETA);

  if (speed_given) {
    s.U = (s.COSA * s.VT) * s.COSB;
    s.V = s.SINB * s.VT;
    s.W = (s.SINA * s.VT) * s.COSB;
  }
}

}  // namespace linstab
