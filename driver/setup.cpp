// SETUP: the deck's title, eigen-analysis switch, vehicle data and flight
// condition, and the speed, flow angles and body velocity derived from them.
#include <cmath>

#include "driver/driver.h"
#include "recio/recio.h"

namespace linstab {

// Reads deck records 1 to 8 (title, IEIG, geometry and mass, inertia, body
// rates, velocity, flight condition, force-axes switch), echoes records 3 to
// 8 to the echo file as read (angles in degrees), then forms the thrust-line
// trigonometry, the speed VT, the flow angles ALPHA and BETA (rad), their
// sines, cosines and tangents, the body velocity U, V, W (ft/s), and turns
// THETA and PHI into radians.
void SETUP(Run& run, double& ALPHA, double& BETA, std::int32_t& INFO2, std::string& TITLE,
           bool& IEIG) {
  State& s = run.s;
  SetupData& p = run.setup;
  recio::write_free(run.console, {" ENTER SETUP HERE"});

  p.DTR = std::acos(-1.0) / 180.0;

  recio::read_title(run.unit4, TITLE);
  recio::read_free(run.unit4, recio::ReadList().logical(IEIG, "IEIG"));
  recio::read_free(run.unit4, recio::ReadList()
                                  .real(s.B, "B")
                                  .real(s.CBAR, "CBAR")
                                  .real(s.S, "S")
                                  .real(s.AM, "AM")
                                  .real(s.CTE, "CTE"));
  recio::read_free(run.unit4, recio::ReadList()
                                  .real(s.XXI, "XXI")
                                  .real(s.YYI, "YYI")
                                  .real(s.ZZI, "ZZI")
                                  .real(s.XYI, "XYI")
                                  .real(s.XZI, "XZI")
                                  .real(s.YZI, "YZI"));
  recio::read_free(run.unit4, recio::ReadList().real(s.P, "P").real(s.Q, "Q").real(s.R, "R"));
  recio::read_free(run.unit4, recio::ReadList()
                                  .integer(p.INFO1, "INFO1")
                                  .real(p.X1, "X1")
                                  .real(p.X2, "X2")
                                  .real(p.X3, "X3"));
  recio::read_free(run.unit4, recio::ReadList()
                                  .integer(INFO2, "INFO2")
                                  .real(s.THETA, "THETA")
                                  .real(s.PHI, "PHI")
                                  .real(s.QBAR, "QBAR")
                                  .real(s.EM, "EM")
                                  .real(p.TLONA, "TLONA")
                                  .real(p.TLATA, "TLATA"));
  recio::read_free(run.unit4, recio::ReadList().integer(s.IDATA, "IDATA"));

  recio::write_free(run.unit6, {" B,CBAR,S,AM,CTE=", s.B, s.CBAR, s.S, s.AM, s.CTE});
  recio::write_free(run.unit6,
                    {" XXI,YYI,ZZI,XYI,XZI,YZI=", s.XXI, s.YYI, s.ZZI, s.XYI, s.XZI, s.YZI});
  recio::write_free(run.unit6, {" P,Q,R =", s.P, s.Q, s.R});
  recio::write_free(run.unit6, {" INFO1,X1,X2,X3=", p.INFO1, p.X1, p.X2, p.X3});
  recio::write_free(run.unit6, {" INFO2,THETA,PHI,QBAR,EM,TLONA,TLATA=", INFO2, s.THETA, s.PHI,
                                s.QBAR, s.EM, p.TLONA, p.TLATA});
  recio::write_free(run.unit6, {" IDATA =", s.IDATA});

  p.THETA_DEG = s.THETA;
  p.PHI_DEG = s.PHI;

  p.TLONA = p.DTR * p.TLONA;
  p.TLATA = p.DTR * p.TLATA;
  s.STLONA = std::sin(p.TLONA);
  s.STLATA = std::sin(p.TLATA);
  s.CTLONA = std::cos(p.TLONA);
  s.CTLATA = std::cos(p.TLATA);

  if (p.INFO1 == 1) {
    ALPHA = p.DTR * p.X1;
    BETA = p.DTR * p.X2;
    s.VT = p.X3;
  } else {
    s.U = p.X1;
    s.V = p.X2;
    s.W = p.X3;
    s.VT = std::sqrt((s.U * s.U + s.V * s.V) + s.W * s.W);
    ALPHA = std::atan2(s.W, s.U);
    BETA = std::asin(s.V / s.VT);
  }

  s.SINA = std::sin(ALPHA);
  s.SINB = std::sin(BETA);
  s.COSA = std::cos(ALPHA);
  s.COSB = std::cos(BETA);
  s.TANA = std::tan(ALPHA);
  s.TANB = std::tan(BETA);

  if (p.INFO1 == 1) {
    s.U = (s.COSA * s.VT) * s.COSB;
    s.V = s.SINB * s.VT;
    s.W = (s.SINA * s.VT) * s.COSB;
  }

  s.THETA = p.DTR * s.THETA;
  s.PHI = p.DTR * s.PHI;
}

}  // namespace linstab
