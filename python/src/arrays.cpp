#include "arrays.h"

namespace pellmora::python {

std::string shapeText(const py::array& a) {
  std::string text = "(";
  for (py::ssize_t d = 0; d < a.ndim(); ++d) {
    if (d > 0) {
      text += ", ";
    }
    text += std::to_string(a.shape(d));
  }
  if (a.ndim() == 1) {
    text += ",";
  }
  return text + ")";
}

std::vector<py::ssize_t> leadingShape(const py::array& a, std::initializer_list<py::ssize_t> tail,
                                      const char* what) {
  const auto tailRank = static_cast<py::ssize_t>(tail.size());
  bool fits = a.ndim() >= tailRank;
  py::ssize_t d = a.ndim() - tailRank;
  for (py::ssize_t size : tail) {
    if (!fits) {
      break;
    }
    fits = a.shape(d) == size;
    ++d;
  }
  if (!fits) {
    std::string expected = "(...";
    for (py::ssize_t size : tail) {
      expected += ", " + std::to_string(size);
    }
    throw py::value_error(std::string(what) + ": expected an array of shape " + expected +
                          "), got " + shapeText(a));
  }
  return {a.shape(), a.shape() + (a.ndim() - tailRank)};
}

std::size_t elementCount(const std::vector<py::ssize_t>& shape) {
  std::size_t count = 1;
  for (py::ssize_t size : shape) {
    count *= static_cast<std::size_t>(size);
  }
  return count;
}

FloatArray makeFloatArray(std::vector<py::ssize_t> lead, std::initializer_list<py::ssize_t> tail) {
  lead.insert(lead.end(), tail.begin(), tail.end());
  return FloatArray(lead);
}

void checkEulerOrder(int order) {
  if (order < 0 || order > 23) {
    throw py::value_error("order: expected an Euler order code from 0 to 23, got " +
                          std::to_string(order));
  }
}

}  // namespace pellmora::python
