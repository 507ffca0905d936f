#include "kernel/state/model_context.h"

namespace linstab {

void set_model_context(const State& s, const ModelAngles& angles, double gravity_ft_s2,
                       LinearModel& m) {
  FlightCondition& f = m.flight;
  f.speed_ft_s = s.VT;
  f.alpha_rad = angles.alpha;
  f.beta_rad = angles.beta;
  f.u_ft_s = s.U;
  f.v_ft_s = s.V;
  f.w_ft_s = s.W;
  f.theta_rad = s.THETA;
  f.phi_rad = s.PHI;
  f.thrust_angle_xz_rad = angles.thrust_xz;
  f.thrust_angle_xy_rad = angles.thrust_xy;
  f.roll_rate_rad_s = s.P;
  f.pitch_rate_rad_s = s.Q;
  f.yaw_rate_rad_s = s.R;
  f.dynamic_pressure_lb_ft2 = s.QBAR;
  f.mach = s.EM;
  ReferenceScales& r = m.scales;
  r.speed_ft_s = s.VT;
  r.span_ft = s.B;
  r.chord_ft = s.CBAR;
  r.area_ft2 = s.S;
  r.mass_slug = s.AM;
  r.buoyancy_mass_slug = s.SMW;
  MassProperties& mp = m.mass;
  mp.Ixx_slug_ft2 = s.XXI;
  mp.Iyy_slug_ft2 = s.YYI;
  mp.Izz_slug_ft2 = s.ZZI;
  mp.Ixy_slug_ft2 = s.XYI;
  mp.Ixz_slug_ft2 = s.XZI;
  mp.Iyz_slug_ft2 = s.YZI;
  mp.buoyancy_x_ft = s.XCB;
  mp.buoyancy_y_ft = s.YCB;
  mp.buoyancy_z_ft = s.ZCB;
  mp.gravity_ft_s2 = gravity_ft_s2;
}

}  // namespace linstab
