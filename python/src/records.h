#pragma once

// The results the library gives out (report/report_fields.h) as Python values, field by
// field from the one list of their fields: a record is a dict of its Python attributes,
// for the package's dataclass of it (python/pellmora/_api.py).

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "report/report_fields.h"
#include "report/report_json.h"

namespace pellmora::python {

namespace py = pybind11;

// Text as Python reads it: a name keeps bytes that are not UTF-8 as surrogate escapes
// (os.fsencode-like round trips give them back), other text shows them as U+FFFD.
inline py::object pythonText(std::string_view text, bool name) {
  return py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
      text.data(), static_cast<py::ssize_t>(text.size()), name ? "surrogateescape" : "replace"));
}

template <ResultRecord R>
py::dict recordDict(const R& record);

inline py::object pythonValue(const std::string& text, unsigned form) {
  if ((form & FIELD_OPTIONAL) != 0 && (form & FIELD_PYTHON_TEXT) == 0 && text.empty()) {
    return py::none();
  }
  return pythonText(text, (form & FIELD_NAME) != 0);
}

inline py::object pythonValue(FindingLevel level, unsigned /*form*/) {
  return py::str(level == FindingLevel::WARNING ? "warning" : "note");
}

template <class T>
requires std::is_arithmetic_v<T> py::object pythonValue(T value, unsigned /*form*/) {
  return py::cast(value);
}

template <ResultRecord R>
py::object pythonValue(const R& record, unsigned /*form*/) {
  if constexpr (MaybeAbsent<R>) {
    if (Fields<R>::absent(record)) return py::none();
  }
  return recordDict(record);
}

template <ResultRecord R>
py::object pythonValue(const std::vector<R>& records, unsigned /*form*/) {
  py::list list;
  for (const R& record : records) list.append(recordDict(record));
  return list;
}

// The record's fields that Python shows, by their attribute names.
template <ResultRecord R>
py::dict recordDict(const R& record) {
  py::dict fields;
  Fields<R>::each([&](const auto& field) {
    if (field.python != nullptr)
      fields[field.python] = pythonValue(record.*field.member, field.form);
  });
  return fields;
}

// The attribute names of a record, in order: what its dataclass declares.
template <ResultRecord R>
std::vector<std::string> recordAttributes() {
  std::vector<std::string> names;
  Fields<R>::each([&](const auto& field) {
    if (field.python != nullptr) names.emplace_back(field.python);
  });
  return names;
}

// A JSON value of the report (report_json.h) as Python values: objects as dicts, texts as
// other text (U+FFFD for bytes that are not UTF-8).
inline py::object pythonOfJson(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return py::none();
    case Json::value_t::boolean: return py::bool_(value.get<bool>());
    case Json::value_t::number_integer: return py::int_(value.get<long long>());
    case Json::value_t::number_unsigned: return py::int_(value.get<unsigned long long>());
    case Json::value_t::number_float: return py::float_(value.get<double>());
    case Json::value_t::string: return pythonText(value.get_ref<const std::string&>(), false);
    case Json::value_t::array: {
      py::list list;
      for (const Json& item : value) list.append(pythonOfJson(item));
      return list;
    }
    case Json::value_t::object: {
      py::dict dict;
      for (const auto& [key, item] : value.items())
        dict[pythonText(key, false)] = pythonOfJson(item);
      return dict;
    }
    default: return py::none();
  }
}

}  // namespace pellmora::python
