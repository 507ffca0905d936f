// Pieces of the Python module linstab._linstab, one per kind of value:
// the deck, the model and its analysis, the batch run and the errors.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/numpy.h>

#include <complex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "linstab/linstab.h"

namespace linstab::python {

namespace py = pybind11;

// Raises linstab.DeckError carrying the structured diagnostic `d`.
[[noreturn]] void raise_deck_error(const Diagnostic& d);

// A read-only numpy view on the column-major matrix `m`, kept alive by `owner`.
py::array_t<double> matrix_view(const Matrix8& m, py::handle owner);
// A writable numpy copy of `m`.
py::array_t<double> matrix_copy(const Matrix8& m);
// The messages of `warnings`, as a list of str.
py::list warning_messages(const std::vector<Warning>& warnings);
// A read-only numpy view on `n` values at `data`, kept alive by `owner`.
template <class T>
py::array_t<T> vector_view(const T* data, std::size_t n, py::handle owner) {
  py::array_t<T> a({static_cast<py::ssize_t>(n)}, {static_cast<py::ssize_t>(sizeof(T))}, data,
                   owner);
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return a;
}
// The airplane Class and Flight Phase Category of the flying-qualities
// Levels from their names ("I", "II-L", ...; "A", "B", "C"): nullopt when
// both are None; ValueError when only one is given, a name is unknown or
// the criteria do not apply to the pair.
std::optional<std::pair<fq::AircraftClass, fq::Category>> class_and_category(
    const std::optional<std::string>& aircraft_class, const std::optional<std::string>& category);
// Whether the directly given derivatives of a direct-input deck enter the
// matrices, from direct_input="apply" or "ignore" (ValueError otherwise).
bool applies_direct_input(const std::string& direct_input);
// The unit system of units="us" or "si" (ValueError otherwise).
UnitSystem units_of(const std::string& units);
// A list of Python strings.
py::list string_list(const std::vector<std::string>& v);

void bind_errors(py::module_& m);
void bind_deck(py::module_& m);
void bind_model(py::module_& m);
void bind_analysis(py::module_& m);
void bind_run(py::module_& m);
void bind_study(py::module_& m);
void bind_analyses(py::module_& m);

}  // namespace linstab::python
