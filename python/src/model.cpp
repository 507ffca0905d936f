// linstab.LinearModel: the matrices as read-only numpy views, the states
// and their units, the derived flight condition; linstab.build_model.
#include <pybind11/stl.h>

#include "bindings.h"
#include "linstab/controls.h"
#include "linstab/derivatives.h"

namespace linstab::python {
namespace {

py::list names_of(const std::array<std::string_view, 8>& a) {
  py::list out;
  for (std::string_view s : a) out.append(py::str(s.data(), s.size()));
  return out;
}

// The matrix property `member` of a LinearModel, as a view.
constexpr auto kDoubleSize = static_cast<py::ssize_t>(sizeof(double));

template <Matrix8 LinearModel::*member>
py::array_t<double> matrix_of(py::object self) {
  return matrix_view(self.cast<const LinearModel&>().*member, self);
}

// The controls file at `path` (str or os.PathLike).
ControlSet controls_of(const py::object& path) {
  return read_controls(py::module_::import("os").attr("fspath")(path).cast<std::string>());
}

// The inputs of `controls` about the deck's flight condition, as the state
// space takes them: (B over kStates, input names, input units).
py::tuple inputs_of(const Deck& deck, const ControlSet& controls) {
  InputMatrix in;
  {
    py::gil_scoped_release unlocked;
    in = build_inputs(deck, controls);
  }
  const auto cols = static_cast<py::ssize_t>(in.B.cols());
  py::array_t<double> B({py::ssize_t{8}, cols},
                        {kDoubleSize, 8 * kDoubleSize}, in.B.data());
  return py::make_tuple(B, string_list(in.names), string_list(in.units));
}

// The derivatives of a model as the derivatives file holds them, a dict.
py::object derivatives_dict(const py::object& self, const std::string& units) {
  const UnitSystem u = units_of(units);
  std::string text;
  try {
    Derivatives d = derivatives_of(self.cast<const LinearModel&>());
    // The title of the model's deck, or of its derivatives.
    if (py::hasattr(self, "_deck")) d.title = self.attr("_deck").cast<const Deck&>().title;
    if (py::hasattr(self, "_title")) d.title = self.attr("_title").cast<std::string>();
    text = derivatives_json(d, u);
  } catch (const DerivativesError& e) {
    throw py::value_error(e.what());
  }
  return py::module_::import("json").attr("loads")(text);
}

// The model of a derivatives dict (or a derivatives file, str or os.PathLike).
py::object model_of_derivatives(const py::object& source, const py::object& controls) {
  Derivatives d;
  if (py::isinstance<py::dict>(source)) {
    const std::string text = py::module_::import("json").attr("dumps")(source).cast<std::string>();
    d = read_derivatives_text(text, "<dict>");
  } else {
    d = read_derivatives(py::module_::import("os").attr("fspath")(source).cast<std::string>());
  }
  std::optional<ControlSet> set;
  if (!controls.is_none()) set = controls_of(controls);
  LinearModel model;
  InputMatrix in;
  try {
    model = model_from_derivatives(d);
    in = set ? build_inputs(d, model, *set) : inputs_from_derivatives(d, model);
  } catch (const DerivativesError& e) {
    throw py::value_error(e.what());
  }
  py::object out = py::cast(std::move(model));
  out.attr("_title") = d.title;
  if (set || !d.controls.empty()) {
    const auto cols = static_cast<py::ssize_t>(in.B.cols());
    py::array_t<double> B({py::ssize_t{8}, cols}, {kDoubleSize, 8 * kDoubleSize}, in.B.data());
    out.attr("_inputs") = py::make_tuple(B, string_list(in.names), string_list(in.units));
  }
  return out;
}

}  // namespace

constexpr auto kDouble = static_cast<py::ssize_t>(sizeof(double));

py::array_t<double> matrix_view(const Matrix8& m, py::handle owner) {
  py::array_t<double> a({8, 8}, {kDouble, 8 * kDouble}, m.data(), owner);
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return a;
}

py::array_t<double> matrix_copy(const Matrix8& m) {
  return py::array_t<double>({8, 8}, {kDouble, 8 * kDouble}, m.data());
}

py::list warning_messages(const std::vector<Warning>& warnings) {
  py::list out;
  for (const Warning& w : warnings) out.append(w.message);
  return out;
}

void bind_model(py::module_& m) {
  py::class_<FlightCondition>(m, "FlightCondition",
                              "The flight condition as derived from the deck (SI of the deck: "
                              "ft/s and radians).")
      .def_readonly("speed_ft_s", &FlightCondition::speed_ft_s, "VT, total speed")
      .def_readonly("alpha_rad", &FlightCondition::alpha_rad, "ALPHA, angle of attack")
      .def_readonly("beta_rad", &FlightCondition::beta_rad, "BETA, sideslip angle")
      .def_readonly("u_ft_s", &FlightCondition::u_ft_s, "U, body x velocity")
      .def_readonly("v_ft_s", &FlightCondition::v_ft_s, "V, body y velocity")
      .def_readonly("w_ft_s", &FlightCondition::w_ft_s, "W, body z velocity")
      .def_readonly("theta_rad", &FlightCondition::theta_rad, "THETA, pitch attitude")
      .def_readonly("phi_rad", &FlightCondition::phi_rad, "PHI, bank angle")
      .def_readonly("thrust_angle_xz_rad", &FlightCondition::thrust_angle_xz_rad,
                    "TLONA, thrust line in the body x-z plane")
      .def_readonly("thrust_angle_xy_rad", &FlightCondition::thrust_angle_xy_rad,
                    "TLATA, thrust line in the body x-y plane")
      .def("__repr__", [](const FlightCondition& f) {
        return "<linstab.FlightCondition VT=" + std::to_string(f.speed_ft_s) +
               " ft/s, alpha=" + std::to_string(f.alpha_rad) + " rad>";
      });

  py::class_<LinearModel>(m, "LinearModel", py::dynamic_attr(), R"doc(The linear model of a deck's vehicle about its flight condition.

E xdot = Z x over the body states U, W, Q, THETA, V, P, R, PHI
(body_states, body_units); ASYS = E^-1 Z over the same states; A, the
system matrix, over the states V, ALPHA, Q, THETA, BETA, P, R, PHI
(states, units).  The matrices are read-only numpy views on the model,
row i the equation of state i; use numpy.array(model.A) for a copy to
change.  A model from build_model(deck, controls=path) also carries the
input matrix of the controls file (see to_statespace).)doc")
      .def_property_readonly("E", &matrix_of<&LinearModel::E>,
                             "Inertia matrix over body_states, as built (before inversion).")
      .def_property_readonly("Z", &matrix_of<&LinearModel::Z>, "Force matrix over body_states.")
      .def_property_readonly("ASYS", &matrix_of<&LinearModel::ASYS>,
                             "E^-1 Z over body_states, 1/s.")
      .def_property_readonly("A", &matrix_of<&LinearModel::A>,
                             "The system matrix over states, 1/s.")
      .def_readonly("det_E", &LinearModel::det_E, "Determinant of E (0: singular).")
      .def_property_readonly(
          "states", [](const LinearModel& l) { return names_of(l.states); },
          "States of A: V, ALPHA, Q, THETA, BETA, P, R, PHI.")
      .def_property_readonly(
          "units", [](const LinearModel& l) { return names_of(l.units); },
          "Units of states: ft/s, rad, rad/s, rad, rad, rad/s, rad/s, rad.")
      .def_property_readonly(
          "body_states", [](const LinearModel& l) { return names_of(l.body_states); },
          "States of E, Z and ASYS: U, W, Q, THETA, V, P, R, PHI.")
      .def_property_readonly(
          "body_units", [](const LinearModel& l) { return names_of(l.body_units); },
          "Units of body_states.")
      .def_readonly("flight", &LinearModel::flight, "The derived flight condition.")
      .def_readonly("eigen_analysis", &LinearModel::eigen_analysis,
                    "The deck asks for the eigen-analysis (IEIG).")
      .def_readonly("derivative_source", &LinearModel::derivative_source, "INFO2 of the deck.")
      .def_property_readonly(
          "warnings", [](const LinearModel& l) { return warning_messages(l.warnings); },
          "Warnings of the build, in the order raised (list of str).")
      .def(
          "to_statespace",
          [](py::object self, const py::object& controls) {
            const LinearModel& l = self.cast<const LinearModel&>();
            py::object inputs = py::none();
            if (!controls.is_none()) {
              if (!py::hasattr(self, "_deck"))
                throw py::value_error(
                    "the control inputs need the model's deck: build the model with "
                    "linstab.build_model(deck)");
              inputs = inputs_of(self.attr("_deck").cast<const Deck&>(), controls_of(controls));
            } else if (py::hasattr(self, "_inputs")) {
              inputs = self.attr("_inputs");
            }
            const py::object make = py::module_::import("linstab._statespace").attr("statespace");
            if (inputs.is_none()) return make(matrix_copy(l.A), names_of(l.states), names_of(l.units));
            const py::tuple t = inputs;
            return make(matrix_copy(l.A), names_of(l.states), names_of(l.units), t[0], t[1], t[2]);
          },
          py::arg("controls") = py::none(),
          R"doc(The state-space form (A, B, C, D) of the model.

Returns a StateSpace, a tuple of four numpy arrays that unpacks as
A, B, C, D = model.to_statespace() and goes straight into the usual Python
control-systems library: ss(*model.to_statespace()).  A is a copy of the
system matrix over the states, C the identity (every state an output),
D zero.  B has one column per control input, in the file's order and per
unit of each input as the file gives it (per deg for a "deg" control):
from controls, a controls file (path) read now, or else from the file
given to build_model(deck, controls=...); with neither, B and D have no
columns.  Its attributes states, units, inputs, input_units and outputs
name the rows and columns.  A bad controls file raises DeckError.)doc")
      .def(
          "derivatives",
          [](const py::object& self, const std::string& units) { return derivatives_dict(self, units); },
          py::arg("units") = "us",
          R"doc(The dimensional derivatives of the model in stability axes, as a dict
laid out as the derivatives file (docs/derivatives.md): the reference
condition, mass and inertia, and under "derivatives" every symbol (Xu,
Mwdot, Nr ...: X, Y, Z per unit mass, L, M, N per unit moment of inertia),
with "unit_of" naming each unit.  units: "us" (ft, slug) or "si" (m, kg).
Raises ValueError for a model without that form (zero mass or inertia).)doc")
      .def_static("from_derivatives", &model_of_derivatives, py::arg("derivatives"), py::kw_only(),
                  py::arg("controls") = py::none(),
                  R"doc(The linear model of a derivative set: a dict laid out as the
derivatives file (docs/derivatives.md), or the path of such a file.  Absent
derivatives are zero; "units" is "us" (default) or "si".  Its controls, or
those of controls, a controls file (path) in their place as --controls
takes it beside --derivatives (coefficient derivatives in stability axes
made dimensional with the set's dynamic pressure, area and lengths), give
the input matrix of to_statespace() and the inputs of response(),
transfer_functions() and bode().  Raises DeckError naming the key for a
bad set or the line for a bad controls file.)doc")
      .def("__repr__", [](const LinearModel& l) {
        return "<linstab.LinearModel VT=" + std::to_string(l.flight.speed_ft_s) + " ft/s, " +
               std::to_string(l.warnings.size()) + " warnings>";
      });

  m.def(
      "build_model",
      [](const Deck& deck, const py::object& controls, const std::string& direct_input) {
        Deck copy = deck;
        copy.direct.apply = applies_direct_input(direct_input);
        std::optional<ControlSet> set;
        if (!controls.is_none()) set = controls_of(controls);
        LinearModel model;
        {
          py::gil_scoped_release unlocked;
          model = build_model(copy);
        }
        py::object out = py::cast(std::move(model));
        out.attr("_deck") = py::cast(copy);  // for to_statespace(controls=...)
        if (set) out.attr("_inputs") = inputs_of(copy, *set);
        return out;
      },
      py::arg("deck"), py::kw_only(), py::arg("controls") = py::none(),
      py::arg("direct_input") = "apply",
      R"doc(Builds the linear model of a Deck: the derived flight condition, the
derivatives, E, Z, ASYS = E^-1 Z and A.  Never raises for a deck that was
read: what makes a result meaningless is in model.warnings.

direct_input="ignore" keeps the directly given derivatives of an INFO2 =
2 or 3 deck out of the matrices, as --direct-input=ignore does.

controls, a controls file (path, as --controls takes it), adds the input
matrix of its controls about the deck's flight condition: to_statespace()
then gives B and the input names.  A bad controls file raises DeckError.)doc");
}

}  // namespace linstab::python
