// The deck as a plain value: everything an input deck says about a vehicle
// and its flight condition, in the deck's own units (foot-slug-second,
// forces in pounds, angles in degrees, body rates in rad/s).  A Deck is
// cheap to copy and to change; build_model turns it into the linear model.
//
// Every value has a stable name, the name the deck table of README gives it
// ("B", "CBAR", "THETA", "CALPHA(5)", "DIRA3(2)" ...), for get and set; the
// members themselves carry names with units.  Six-entry coefficient arrays
// hold drag, side force, lift (in the axes force_axes names), rolling,
// pitching and yawing moment, entry 1 at index 0.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "linstab/diagnostics.h"

namespace linstab {

using Coefficients = std::array<double, 6>;  // drag, side force, lift, roll, pitch, yaw

// The directly given derivative data of a deck whose derivative_source is 2
// or 3.  With `apply` (the default) build_model puts it into the matrices:
//   derivative_source 2: DIRA1 .. DIRA6 are the dimensional derivatives of
//     drag, side force, lift (the axes force_axes names) and of the body
//     rolling, pitching, yawing moments with respect to u, v, w (lb, ft lb
//     per ft/s) and p, q, r (per rad/s), DIRC the reference drag, side force
//     and lift (lb); they are taken to body axes as the build-up's are.
//   derivative_source 3: entries 3 to 6 of DIRA1 .. DIRA6 are the body-axis
//     Z force and L, M, N moment derivatives with respect to u .. r.
// The other values (DIRB1, DIRB2, the DIRS, DIRC of source 3) are read and
// kept only, and a warning names those that are not zero.  Without `apply`
// none of it enters the matrices.
struct DirectInput {
  std::array<double, 12> scalars{};               // DIRS1 .. DIRS12
  std::array<Coefficients, 6> arrays{};           // DIRA1 .. DIRA6
  std::array<double, 8> row1{};                   // DIRB1
  std::array<double, 8> row2{};                   // DIRB2
  std::array<double, 3> column{};                 // DIRC
  bool apply = true;  // enter the matrices (false: read only, --direct-input=ignore)
};

struct DeckField;

struct Deck {
  // Record 1
  std::string title = std::string(20, ' ');  // the first 20 characters of line 1, blank-padded

  // Switches: set by their own members (set() refuses them)
  bool eigen_analysis = false;     // IEIG: run the eigen-analysis
  std::int32_t velocity_form = 0;  // INFO1: 1 angle of attack, sideslip, speed; other u, v, w
  std::int32_t derivative_source = 0;  // INFO2: 2 or 3 direct input, other the build-up
  std::int32_t force_axes = 0;     // IDATA: axes of the force coefficients (1 wind,
                                   // 2 drag/body side force/lift, 3 body, 4 stability)

  // Record 3: geometry and mass
  double span_ft = 0;                // B, reference length of roll and yaw
  double chord_ft = 0;               // CBAR, mean aerodynamic chord, reference length of pitch
  double area_ft2 = 0;               // S, reference area
  double mass_slug = 0;              // AM
  double thrust_coefficient = 0;     // CTE, thrust = CTE * QBAR * S
  // Record 4: inertia, slug ft^2
  double Ixx_slug_ft2 = 0;           // XXI
  double Iyy_slug_ft2 = 0;           // YYI
  double Izz_slug_ft2 = 0;           // ZZI
  double Ixy_slug_ft2 = 0;           // XYI
  double Ixz_slug_ft2 = 0;           // XZI
  double Iyz_slug_ft2 = 0;           // YZI
  // Record 5: steady body rates, rad/s
  double roll_rate_rad_s = 0;        // P
  double pitch_rate_rad_s = 0;       // Q
  double yaw_rate_rad_s = 0;         // R
  // Record 6: velocity, by velocity_form
  double velocity_1 = 0;             // X1: angle of attack (deg) or u (ft/s)
  double velocity_2 = 0;             // X2: sideslip angle (deg) or v (ft/s)
  double velocity_3 = 0;             // X3: speed or w (ft/s)
  // Record 7: attitude, flight condition, thrust line
  double pitch_attitude_deg = 0;     // THETA
  double bank_angle_deg = 0;         // PHI
  double dynamic_pressure_lb_ft2 = 0;  // QBAR
  double mach = 0;                   // EM
  double thrust_angle_xz_deg = 0;    // TLONA, thrust line in the body x-z plane
  double thrust_angle_xy_deg = 0;    // TLATA, thrust line in the body x-y plane

  // Records 9 and 10: thrust
  double ct_speed = 0;     // CTV, thrust-coefficient derivative with speed, times VT
  double ct_alpha = 0;     // CTA, per rad of angle of attack
  double ct_beta = 0;      // CTB, per rad of sideslip
  double ct_roll = 0;      // CTP, per p B / (2 VT)
  double ct_pitch = 0;     // CTQ, per q CBAR / (2 VT)
  double ct_yaw = 0;       // CTR, per r B / (2 VT)
  double thrust_x_ft = 0;  // XT, body x of the thrust point
  double thrust_y_ft = 0;  // YT
  double thrust_z_ft = 0;  // ZT

  // Build-up: acceleration derivatives
  Coefficients c_alpha_dot{};  // CALDOT, per alpha-dot CBAR / (2 VT)
  Coefficients c_beta_dot{};   // CBEDOT, per beta-dot B / (2 VT)
  Coefficients c_roll_acc{};   // CPDOT, coefficients of the roll acceleration
  Coefficients c_pitch_acc{};  // CQDOT, coefficients of the pitch acceleration
  Coefficients c_yaw_acc{};    // CRDOT, coefficients of the yaw acceleration
  std::array<double, 3> added_mass_slug{};  // ADMASS, along body x, y, z (X_udot, Y_vdot, Z_wdot)
  // Build-up: reference coefficients and velocity derivatives
  Coefficients c_reference{};  // COEFF, coefficients of the flight condition
  Coefficients c_alpha{};      // CALPHA, per rad of angle of attack
  Coefficients c_beta{};       // CBETA, per rad of sideslip
  Coefficients c_mach{};       // CMACH, per unit Mach number
  Coefficients c_thrust{};     // CCTH, per unit thrust coefficient
  // Build-up: rate derivatives
  Coefficients c_roll_rate{};   // CWRTP, per p B / (2 VT)
  Coefficients c_pitch_rate{};  // CWRTQ, per q CBAR / (2 VT)
  Coefficients c_yaw_rate{};    // CWRTR, per r B / (2 VT)
  // Build-up: buoyancy
  double buoyancy_mass_slug = 0;  // SMW, the buoyancy expressed as a mass
  double buoyancy_x_ft = 0;       // XCB, body x of the centre of buoyancy
  double buoyancy_y_ft = 0;       // YCB
  double buoyancy_z_ft = 0;       // ZCB (z down)

  // Direct input (derivative_source 2 or 3), as read
  DirectInput direct;

  // The value of the deck name `name` ("CBAR", "CALPHA(5)", case ignored).
  // Throws DeckFieldError for an unknown name, a missing or out-of-range
  // index, or a switch (read those from their members).
  double get(std::string_view name) const;
  // Sets the value of the deck name `name`.  Throws DeckFieldError as get
  // does; the switches IEIG, INFO1, INFO2, IDATA are set by their members.
  void set(std::string_view name, double value);
  // Where the value of `name` is held, for views that read and write it in
  // place: a single value or one array entry ("CALPHA(5)"), or, for an
  // array named without its index ("CALPHA"), its first entry with the
  // others after it.  `count` (when given) receives the number of values
  // there (1 for a single value or an entry).  Throws DeckFieldError as get
  // does.  The pointer is valid as long as this Deck.
  double* storage(std::string_view name, int* count = nullptr);
  // Every name get and set accept, in deck order ("B", ..., "CALPHA(1)", ...).
  static const std::vector<std::string>& names();
  // The deck name `name` looked up once, for get and set on any deck.
  // Throws DeckFieldError as get does.
  static DeckField field(std::string_view name);
};

// A deck name looked up once (Deck::field): the place of its value in a
// Deck, so that a study sets it case after case with no name to match.
struct DeckField {
  double* (*at)(Deck&) = nullptr;  // the member holding the value (its first element)
  int index = 0;                   // the value's place in that member, from 0
  double get(const Deck& d) const { return at(const_cast<Deck&>(d))[index]; }
  void set(Deck& d, double value) const { at(d)[index] = value; }
};

// One deck value name, what the value means and its unit.
struct DeckName {
  std::string name;     // "CALPHA(5)", as Deck::get takes it
  std::string meaning;  // "pitching-moment coefficient per rad of angle of attack"
  std::string unit;     // "1/rad"; "1" for a number without unit
};
// Every name of Deck::names(), in the same order, with its meaning and unit.
const std::vector<DeckName>& deck_names();

// One deck switch: a whole number that selects how the deck is read and run.
// A switch is held in its own member, not among the values get and set take.
struct DeckSwitch {
  std::string name;     // "IEIG", as the deck writes it
  std::string member;   // "eigen_analysis", the Deck member that holds it
  std::string meaning;  // what its values select
  bool flag = false;    // true or false (IEIG) rather than a whole number
  std::int32_t (*get)(const Deck&) = nullptr;  // its value (a flag: 0 or 1)
  void (*set)(Deck&, std::int32_t) = nullptr;  // sets it (a flag: not 0 is true)
};
// The switches in deck order: IEIG, INFO1, INFO2, IDATA.
const std::vector<DeckSwitch>& deck_switches();
// The switch named `name` (case ignored), or nullptr when it is none.
const DeckSwitch* find_switch(std::string_view name);
// The deck name of the single value the member `value` holds: "QBAR" for
// &Deck::dynamic_pressure_lb_ft2.  Throws std::invalid_argument for a member
// that has no deck name.
std::string_view deck_name(double Deck::*value);

// Reads the deck file at `path`.  Throws DeckError when it cannot be opened
// or a record does not read.
Deck read_deck(const std::filesystem::path& path);
// Reads deck text held in memory; `name` is the file name in diagnostics.
Deck read_deck_text(std::string_view text, std::string name = "navion.dat");

}  // namespace linstab
