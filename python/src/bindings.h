#pragma once

// The parts of the extension module pellmora._pellmora, each adding its
// functions and constants to the module.

#include <pybind11/pybind11.h>

#include <filesystem>
#include <string>

namespace pellmora::python {

namespace py = pybind11;

// Names of the 24 Euler order codes, indexed by code.
inline constexpr const char* EULER_ORDER_NAMES[24] = {
    "EULER_XYZ_STATIC", "EULER_ZYX_ROTATING", "EULER_XYX_STATIC", "EULER_XYX_ROTATING",
    "EULER_XZY_STATIC", "EULER_YZX_ROTATING", "EULER_XZX_STATIC", "EULER_XZX_ROTATING",
    "EULER_YZX_STATIC", "EULER_XZY_ROTATING", "EULER_YZY_STATIC", "EULER_YZY_ROTATING",
    "EULER_YXZ_STATIC", "EULER_ZXY_ROTATING", "EULER_YXY_STATIC", "EULER_YXY_ROTATING",
    "EULER_ZXY_STATIC", "EULER_YXZ_ROTATING", "EULER_ZXZ_STATIC", "EULER_ZXZ_ROTATING",
    "EULER_ZYX_STATIC", "EULER_XYZ_ROTATING", "EULER_ZYZ_STATIC", "EULER_ZYZ_ROTATING"};

void bindRotation(py::module_& m);
void bindMotion(py::module_& m);
void bindCapture(py::module_& m);

// Raises the OSError of `error` (FileNotFoundError and the like) for `path`.
[[noreturn]] void raiseOsError(int error, const std::filesystem::path& path);

// Raises ValueError("<path>: <reason>"), the path as os.fsdecode gives it and
// the reason as UTF-8, so that no byte of either loses the message; with `code`, the
// check's code of the reason as the error's attribute `code`.
[[noreturn]] void raiseFileValueError(const std::filesystem::path& path, const std::string& reason,
                                      const std::string& code = {});

}  // namespace pellmora::python
