// The extension module pellmora._pellmora; the package pellmora re-exports it.

#include <pybind11/pybind11.h>

#include "bindings.h"

PYBIND11_MODULE(_pellmora, m) {
  m.doc() = "Pellmora's captures, motion files and rotations as NumPy arrays.";
  m.attr("__version__") = PELLMORA_VERSION;
  pellmora::python::bindRotation(m);
  pellmora::python::bindMotion(m);
  pellmora::python::bindCapture(m);
}
