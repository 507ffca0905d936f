// Deck values by their deck names: the table of names, get and set.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <string>

#include "linstab/deck.h"

namespace linstab {
namespace {

// One deck name: a scalar (count 0) or an array of `count` values named
// NAME(1) .. NAME(count); what it means and its unit (of an array: the
// meaning after the name of each entry).
struct Field {
  const char* name;
  // Zero, not one, marks a scalar: locate refuses an index on it, and names() and deck_names()
  // list it without one. An array of a single value would still be written NAME(1).
  int count;
  // Gives the address of the scalar, or of the array's first value, inside the deck passed in. The
  // table holds no deck of its own, so one entry serves every Deck object; the index is added by
  // the code that uses the DeckField.
  double* (*at)(Deck&);
  const char* meaning;
  // Empty for the DIRA arrays, whose unit differs from entry to entry; deck_names() works it out.
  const char* unit;
};

// The entries of a six-entry coefficient array, and of ADMASS.
constexpr const char* kCoefficientEntries[6] = {"drag coefficient",           "side-force coefficient",
                                                "lift coefficient",           "rolling-moment coefficient",
                                                "pitching-moment coefficient", "yawing-moment coefficient"};
// Picked by deck_names() through the name ADMASS and not the size alone, so that another
// three-entry array gets no axis names.
constexpr const char* kAxisEntries[3] = {"along body x", "along body y", "along body z"};
// The entries of a direct-input array DIRA1 .. DIRA6, derivatives with
// respect to u, v, w (per ft/s) or p, q, r (per rad/s).
constexpr const char* kDirectEntries[6] = {
    "of the drag (INFO2 = 2, data axes)", "of the side force (INFO2 = 2, data axes)",
    "of the lift (INFO2 = 2, data axes) or of the body Z force (INFO2 = 3)", "of the rolling moment",
    "of the pitching moment", "of the yawing moment"};

// Takes the array size from its argument, so LINSTAB_ARRAY can serve members of any length. The
// pointer leads into the deck and is good for as long as that deck lives.
template <std::size_t N>
double* first(std::array<double, N>& a) {
  return a.data();
}

// MEMBER is pasted in as an expression, which lets it be a nested element such as
// direct.scalars[0]; a pointer to member could not name that. The lambda captures nothing, as it
// must to convert to the plain function pointer of Field::at.
#define LINSTAB_SCALAR(NAME, MEMBER, MEANING, UNIT) \
  {NAME, 0, [](Deck& d) { return &d.MEMBER; }, MEANING, UNIT}
// The count comes from the member's type, so resizing an array in Deck resizes its names here too.
// The reference has to be stripped because an element such as direct.arrays[0] is an lvalue
// expression, whose decltype is a reference, and tuple_size does not accept one.
#define LINSTAB_ARRAY(NAME, MEMBER, MEANING, UNIT) \
  {NAME, static_cast<int>(std::tuple_size_v<std::remove_cvref_t<decltype(std::declval<Deck&>().MEMBER)>>), [](Deck& d) { return first(d.MEMBER); }, MEANING, UNIT}

// In deck order.
const Field kFields[] = {
    LINSTAB_SCALAR("B", span_ft, "span, reference length of roll and yaw", "ft"),
    LINSTAB_SCALAR("CBAR", chord_ft, "mean aerodynamic chord, reference length of pitch", "ft"),
    LINSTAB_SCALAR("S", area_ft2, "reference area", "ft^2"),
    LINSTAB_SCALAR("AM", mass_slug, "mass", "slug"),
    LINSTAB_SCALAR("CTE", thrust_coefficient, "thrust coefficient (thrust = CTE QBAR S)", "1"),
    LINSTAB_SCALAR("XXI", Ixx_slug_ft2, "moment of inertia about body x", "slug ft^2"),
    LINSTAB_SCALAR("YYI", Iyy_slug_ft2, "moment of inertia about body y", "slug ft^2"),
    LINSTAB_SCALAR("ZZI", Izz_slug_ft2, "moment of inertia about body z", "slug ft^2"),
    LINSTAB_SCALAR("XYI", Ixy_slug_ft2, "product of inertia xy", "slug ft^2"),
    LINSTAB_SCALAR("XZI", Ixz_slug_ft2, "product of inertia xz", "slug ft^2"),
    LINSTAB_SCALAR("YZI", Iyz_slug_ft2, "product of inertia yz", "slug ft^2"),
    LINSTAB_SCALAR("P", roll_rate_rad_s, "steady roll rate", "rad/s"),
    LINSTAB_SCALAR("Q", pitch_rate_rad_s, "steady pitch rate", "rad/s"),
    LINSTAB_SCALAR("R", yaw_rate_rad_s, "steady yaw rate", "rad/s"),
    LINSTAB_SCALAR("X1", velocity_1, "angle of attack (INFO1 = 1) or body u", "deg or ft/s"),
    LINSTAB_SCALAR("X2", velocity_2, "sideslip angle (INFO1 = 1) or body v", "deg or ft/s"),
    LINSTAB_SCALAR("X3", velocity_3, "speed (INFO1 = 1) or body w", "ft/s"),
    LINSTAB_SCALAR("THETA", pitch_attitude_deg, "pitch attitude", "deg"),
    LINSTAB_SCALAR("PHI", bank_angle_deg, "bank angle", "deg"),
    LINSTAB_SCALAR("QBAR", dynamic_pressure_lb_ft2, "dynamic pressure", "lb/ft^2"),
    LINSTAB_SCALAR("EM", mach, "Mach number", "1"),
    LINSTAB_SCALAR("TLONA", thrust_angle_xz_deg, "thrust-line angle in the body x-z plane", "deg"),
    LINSTAB_SCALAR("TLATA", thrust_angle_xy_deg, "thrust-line angle in the body x-y plane", "deg"),
    LINSTAB_SCALAR("CTV", ct_speed, "thrust-coefficient derivative with speed, times VT", "1"),
    LINSTAB_SCALAR("CTA", ct_alpha, "thrust-coefficient derivative per rad of angle of attack", "1/rad"),
    LINSTAB_SCALAR("CTB", ct_beta, "thrust-coefficient derivative per rad of sideslip", "1/rad"),
    LINSTAB_SCALAR("CTP", ct_roll, "thrust-coefficient derivative per p B / (2 VT)", "1"),
    LINSTAB_SCALAR("CTQ", ct_pitch, "thrust-coefficient derivative per q CBAR / (2 VT)", "1"),
    LINSTAB_SCALAR("CTR", ct_yaw, "thrust-coefficient derivative per r B / (2 VT)", "1"),
    LINSTAB_SCALAR("XT", thrust_x_ft, "body x of the thrust point", "ft"),
    LINSTAB_SCALAR("YT", thrust_y_ft, "body y of the thrust point", "ft"),
    LINSTAB_SCALAR("ZT", thrust_z_ft, "body z of the thrust point", "ft"),
    LINSTAB_ARRAY("CALDOT", c_alpha_dot, "per alpha-dot CBAR / (2 VT)", "1"),
    LINSTAB_ARRAY("CBEDOT", c_beta_dot, "per beta-dot B / (2 VT)", "1"),
    LINSTAB_ARRAY("CPDOT", c_roll_acc, "of the roll acceleration", "1"),
    LINSTAB_ARRAY("CQDOT", c_pitch_acc, "of the pitch acceleration", "1"),
    LINSTAB_ARRAY("CRDOT", c_yaw_acc, "of the yaw acceleration", "1"),
    LINSTAB_ARRAY("ADMASS", added_mass_slug, "added mass", "slug"),
    LINSTAB_ARRAY("COEFF", c_reference, "of the flight condition", "1"),
    LINSTAB_ARRAY("CALPHA", c_alpha, "per rad of angle of attack", "1/rad"),
    LINSTAB_ARRAY("CBETA", c_beta, "per rad of sideslip", "1/rad"),
    LINSTAB_ARRAY("CMACH", c_mach, "per unit Mach number", "1"),
    LINSTAB_ARRAY("CCTH", c_thrust, "per unit thrust coefficient", "1"),
    LINSTAB_ARRAY("CWRTP", c_roll_rate, "per p B / (2 VT)", "1"),
    LINSTAB_ARRAY("CWRTQ", c_pitch_rate, "per q CBAR / (2 VT)", "1"),
    LINSTAB_ARRAY("CWRTR", c_yaw_rate, "per r B / (2 VT)", "1"),
    LINSTAB_SCALAR("SMW", buoyancy_mass_slug, "buoyancy expressed as a mass", "slug"),
    LINSTAB_SCALAR("XCB", buoyancy_x_ft, "body x of the centre of buoyancy", "ft"),
    LINSTAB_SCALAR("YCB", buoyancy_y_ft, "body y of the centre of buoyancy", "ft"),
    LINSTAB_SCALAR("ZCB", buoyancy_z_ft, "body z of the centre of buoyancy (z down)", "ft"),
    LINSTAB_SCALAR("DIRS1", direct.scalars[0], "direct-input value 1 of INFO2 = 3 (read, not applied)", "as given"),
    LINSTAB_SCALAR("DIRS2", direct.scalars[1], "direct-input value 2 of INFO2 = 3 (read, not applied)", "as given"),
    LINSTAB_SCALAR("DIRS3", direct.scalars[2], "direct-input value 3 of INFO2 = 3 (read, not applied)", "as given"),
    LINSTAB_SCALAR("DIRS4", direct.scalars[3], "direct-input value 4 of INFO2 = 3 (read, not applied)", "as given"),
    LINSTAB_SCALAR("DIRS5", direct.scalars[4], "direct-input value 5 of INFO2 = 3 (read, not applied)", "as given"),
    LINSTAB_SCALAR("DIRS6", direct.scalars[5], "direct-input value 6 of INFO2 = 3 (read, not applied)", "as given"),
    LINSTAB_SCALAR("DIRS7", direct.scalars[6], "direct-input value 7 of INFO2 = 3 (read, not applied)", "as given"),
    LINSTAB_SCALAR("DIRS8", direct.scalars[7], "direct-input value 8 of INFO2 = 3 (read, not applied)", "as given"),
    LINSTAB_SCALAR("DIRS9", direct.scalars[8], "direct-input value 9 of INFO2 = 3 (read, not applied)", "as given"),
    LINSTAB_SCALAR("DIRS10", direct.scalars[9], "direct-input value 10 of INFO2 = 3 (read, not applied)", "as given"),
    LINSTAB_SCALAR("DIRS11", direct.scalars[10], "direct-input value 11 of INFO2 = 3 (read, not applied)", "as given"),
    LINSTAB_SCALAR("DIRS12", direct.scalars[11], "direct-input value 12 of INFO2 = 3 (read, not applied)", "as given"),
    // The direct-input arrays: the meaning is the variable of the derivatives.
    LINSTAB_ARRAY("DIRA1", direct.arrays[0], "u", ""),
    LINSTAB_ARRAY("DIRA2", direct.arrays[1], "v", ""),
    LINSTAB_ARRAY("DIRA3", direct.arrays[2], "w", ""),
    LINSTAB_ARRAY("DIRA4", direct.arrays[3], "p", ""),
    LINSTAB_ARRAY("DIRA5", direct.arrays[4], "q", ""),
    LINSTAB_ARRAY("DIRA6", direct.arrays[5], "r", ""),
    LINSTAB_ARRAY("DIRB1", direct.row1, "direct-input row 1 (read, not applied)", "as given"),
    LINSTAB_ARRAY("DIRB2", direct.row2, "direct-input row 2 (read, not applied)", "as given"),
    LINSTAB_ARRAY("DIRC", direct.column, "reference drag, side force, lift in the data axes (INFO2 = 2; not applied for 3)", "lb"),
};

#undef LINSTAB_SCALAR
#undef LINSTAB_ARRAY

// Compares without regard to case, so "cbar" finds CBAR. The lengths are compared first because
// std::equal reads as many characters from b as a has.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // toupper is undefined for negative values other than EOF, which a plain char above 127
           // can be; the cast keeps such input in range.
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// The place of `name` in a deck; throws DeckFieldError.  Nothing is built
// for a name that is found.  With `whole_array`, an array named without its
// index is its first entry and `count` receives its size.
DeckField locate(std::string_view name, bool whole_array = false, int* count = nullptr) {
  // For "CALPHA(5)" the parenthesis is at 6 and the size is 9: base becomes "CALPHA" and index the
  // 9 - 6 - 2 = 1 character "5". Without a parenthesis base is the whole name and index stays
  // empty.
  std::string_view base = name;
  std::string_view index;
  const std::size_t open = name.find('(');
  if (open != std::string_view::npos) {
    // back() is valid here since the name holds at least the parenthesis. Requiring ')' at the end
    // also keeps the length size - open - 2 from wrapping below zero, as it would for "CALPHA(".
    if (name.back() != ')')
      throw DeckFieldError("deck name '" + std::string(name) +
                           "': an index is written NAME(i), e.g. CALPHA(5)");
    base = name.substr(0, open);
    index = name.substr(open + 1, name.size() - open - 2);
  }
  // Tested before the table so that a switch gets a message naming the Deck member to set, not the
  // general one for unknown names. As base is compared, "INFO1(2)" ends here too.
  if (const DeckSwitch* s = find_switch(base))
    throw DeckFieldError(s->name + " is a switch, not a value: set Deck::" + s->member +
                         " instead");
  // The first match wins, so a name must stand in the table once.
  for (const Field& f : kFields) {
    if (!same_name(base, f.name)) continue;
    if (f.count == 0) {
      if (open != std::string_view::npos)
        throw DeckFieldError(std::string(f.name) + " is a single value and takes no index");
      // count is left alone for a scalar; storage() has set it to 1 beforehand.
      return {f.at, 0};
    }
    // Stays 0 when nothing can be parsed. from_chars skips no blanks and takes no plus sign, so
    // "CALPHA( 5)" and "CALPHA(+5)" are refused below.
    int i = 0;
    const auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), i);
    // Called on the error paths alone, so a successful lookup builds no strings.
    const auto range = [&f] {
      return std::string(f.name) + "(1) to " + f.name + "(" + std::to_string(f.count) + ")";
    };
    // Has to come before the next test, which rejects an array named without an index.
    if (open == std::string_view::npos && whole_array) {
      if (count) *count = f.count;
      return {f.at, 0};
    }
    if (open == std::string_view::npos)
      throw DeckFieldError(std::string(f.name) + " is an array: name one value, " + range());
    // The comparison with the end of the text catches trailing characters, as in "5x", and ec
    // catches empty text and numbers too large for int. The bounds are those of the deck's 1-based
    // index.
    if (ec != std::errc() || end != index.data() + index.size() || i < 1 || i > f.count)
      throw DeckFieldError("deck name '" + std::string(name) + "': the index must be one of " +
                           range());
    // From the deck's index to the array's: CALPHA(5) is element 4.
    return {f.at, i - 1};
  }
  throw DeckFieldError("'" + std::string(name) +
                       "' is not a deck name (see Deck::names(): B, CBAR, S, AM, ..., "
                       "CALPHA(1) ...)");
}

}  // namespace

// Built on the first call and kept to the end of the program, so the pointers that find_switch()
// hands out stay valid. Each entry carries a getter and a setter working on std::int32_t, which
// gives the bool eigen_analysis the same interface as the integer switches: it reads as 0 or 1,
// and any nonzero value sets it.
const std::vector<DeckSwitch>& deck_switches() {
  static const std::vector<DeckSwitch> all = {
      {"IEIG", "eigen_analysis", "true: the run does the eigen-analysis", true,
       [](const Deck& d) { return std::int32_t{d.eigen_analysis}; },
       [](Deck& d, std::int32_t v) { d.eigen_analysis = v != 0; }},
      {"INFO1", "velocity_form",
       "1: X1, X2, X3 are angle of attack, sideslip (deg) and speed (ft/s); any other value: "
       "body u, v, w (ft/s)",
       false, [](const Deck& d) { return d.velocity_form; },
       [](Deck& d, std::int32_t v) { d.velocity_form = v; }},
      {"INFO2", "derivative_source",
       "2 or 3: derivatives given directly (read, not used in the matrices); any other value: "
       "the build-up",
       false, [](const Deck& d) { return d.derivative_source; },
       [](Deck& d, std::int32_t v) { d.derivative_source = v; }},
      {"IDATA", "force_axes",
       "axes of the force coefficients: 1 wind, 2 drag/body side force/lift, 3 body, 4 stability",
       false, [](const Deck& d) { return d.force_axes; },
       [](Deck& d, std::int32_t v) { d.force_axes = v; }},
  };
  return all;
}

// Returns null for a name that is no switch, which locate() takes as the sign to go on to the
// table of values. Case does not matter.
const DeckSwitch* find_switch(std::string_view name) {
  for (const DeckSwitch& s : deck_switches())
    if (same_name(name, s.name)) return &s;
  return nullptr;
}

// Works backwards from a member to its name: the member's address in a probe deck is compared with
// the address each scalar entry yields for the same probe. The view returned refers to a string
// literal, so it outlives the call.
std::string_view deck_name(double Deck::*value) {
  static const Deck probe;
  const double* at = &(probe.*value);
  // The cast is needed because Field::at takes a mutable Deck; just the address is taken and
  // nothing is written to the const probe.
  for (const Field& f : kFields)
    if (f.count == 0 && f.at(const_cast<Deck&>(probe)) == at) return f.name;
  throw std::invalid_argument("deck_name: the member has no deck name");
}

// An unknown name, a switch or a bad index throws DeckFieldError from locate(), here and in set(),
// before the deck is touched.
double Deck::get(std::string_view name) const { return locate(name).get(*this); }

void Deck::set(std::string_view name, double value) { locate(name).set(*this, value); }

// The result holds a place and no deck, so a caller can look a name up once and apply it to many
// decks.
DeckField Deck::field(std::string_view name) { return locate(name); }

// Direct access to the values: "ADMASS" gives its first value with a count of 3, "ADMASS(2)" the
// second with a count of 1. The pointer leads into this deck and must not outlive it. count may be
// null.
double* Deck::storage(std::string_view name, int* count) {
  // Set first because locate() writes the count for a whole array and leaves it as it is
  // otherwise.
  if (count) *count = 1;
  const DeckField f = locate(name, true, count);
  return f.at(*this) + f.index;
}

const std::vector<std::string>& Deck::names() {
  // Built once, in table order. Indices are written from 1 in the form locate() reads, so each
  // name listed can be passed back to get() and set().
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    for (const Field& f : kFields) {
      if (f.count == 0) {
        out.emplace_back(f.name);
        continue;
      }
      for (int i = 1; i <= f.count; ++i)
        out.push_back(std::string(f.name) + "(" + std::to_string(i) + ")");
    }
    return out;
  }();
  return all;
}

// Names with meaning and unit, in the same table order as names(). The text of an array entry is
// put together from the table's meaning and the entry's own words, in one of four ways.
const std::vector<DeckName>& deck_names() {
  static const std::vector<DeckName> all = [] {
    std::vector<DeckName> out;
    for (const Field& f : kFields) {
      if (f.count == 0) {
        out.push_back({f.name, f.meaning, f.unit});
        continue;
      }
      // Names shorter than four characters are fine here: substr stops at their end.
      if (std::string_view(f.name).substr(0, 4) == "DIRA") {
        // The meaning of a DIRA array is the letter of its variable. p, q and r are angular rates;
        // u, v and w are speeds.
        const bool rate = std::string_view("pqr").find(f.meaning[0]) != std::string_view::npos;
        // Fixed at six, the length of kDirectEntries, and not taken from f.count: the two must
        // agree.
        for (int i = 1; i <= 6; ++i) {
          // Entries 1 to 3 are forces and 4 to 6 moments, each divided by ft/s or rad/s. A moment
          // per speed is ft lb / (ft/s) = lb s, the feet cancelling.
          const char* unit = i <= 3 ? (rate ? "lb s/rad" : "lb s/ft") : (rate ? "ft lb s/rad" : "lb s");
          // DIRA5(5) becomes "derivative with respect to q of the pitching moment", in ft lb
          // s/rad.
          out.push_back({std::string(f.name) + "(" + std::to_string(i) + ")",
                         std::string("derivative with respect to ") + f.meaning + " " +
                             kDirectEntries[static_cast<std::size_t>(i - 1)],
                         unit});
        }
        // Keeps the array out of the general loop below, which would list its entries a second
        // time.
        continue;
      }
      for (int i = 1; i <= f.count; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        // CALPHA(5) reads "pitching-moment coefficient per rad of angle of attack" and ADMASS(1)
        // "added mass along body x". The DIR test keeps coefficient names off a six-entry
        // direct-input row; such arrays get the plain form, as in "direct-input row 1 (read, not
        // applied), entry 2".
        std::string meaning = f.count == 6 && std::string_view(f.name).substr(0, 3) != "DIR"
                                  ? std::string(kCoefficientEntries[k]) + " " + f.meaning
                              : f.count == 3 && std::string_view(f.name) == "ADMASS"
                                  ? std::string(f.meaning) + " " + kAxisEntries[k]
                                  : std::string(f.meaning) + ", entry " + std::to_string(i);
        out.push_back({std::string(f.name) + "(" + std::to_string(i) + ")", std::move(meaning), f.unit});
      }
    }
    return out;
  }();
  return all;
}

}  // namespace linstab
