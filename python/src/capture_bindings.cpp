// Captures as arrays: the converter's own load and scan, then each matched
// section's frames as the motion file writer takes them (frames from key 0,
// a frame no row gives is zero, a later row for a frame overwrites).

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "arrays.h"
#include "bindings.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/work_area.h"

namespace pellmora::python {

namespace {

const char* unitsName(int units) {
  return units == ROTATION_RADIANS ? "radians" : "degrees";
}

py::dict readCapture(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    raiseOsError(EISDIR, path);
  }
  auto area = std::make_unique<WorkArea>();
  errno = 0;
  if (!htrLoadFile(area.get(), path.c_str())) {
    raiseOsError(errno != 0 ? errno : EIO, path);
  }
  const int sections = htrScan(area.get());
  if (area->frameCount > MAX_FRAME_NUMBER) {
    throw py::value_error(path.string() + ": announces " + std::to_string(area->frameCount) +
                          " frames (NumFrames), more than the " + std::to_string(MAX_FRAME_NUMBER) +
                          " a capture may have");
  }
  if (sections == 0) {
    throw py::value_error(path.string() +
                          ": not an HTR capture (no segment section of the [BasePosition] names)");
  }

  const auto frames = static_cast<py::ssize_t>(area->frameCount);
  const auto segments = static_cast<py::ssize_t>(sections);
  FloatArray translation({frames, segments, py::ssize_t{3}});
  FloatArray rotation({frames, segments, py::ssize_t{3}});
  float* t = translation.mutable_data();
  float* r = rotation.mutable_data();
  std::vector<HtrFrame> track(static_cast<std::size_t>(frames));
  py::list names;
  for (int u = 0; u < sections; ++u) {
    htrSegmentFrames(area.get(), u, area->frameCount, track.data());
    for (py::ssize_t i = 0; i < frames; ++i) {
      const HtrFrame& frame = track[static_cast<std::size_t>(i)];
      const py::ssize_t at = (i * segments + u) * 3;
      std::copy(frame.translation, frame.translation + 3, t + at);
      std::copy(frame.rotation, frame.rotation + 3, r + at);
    }
    const std::string_view name = area->segments[static_cast<std::size_t>(u)].name;
    names.append(py::str(name.data(), name.size()));
  }
  py::list baseNames;
  for (std::string_view name : area->segmentNames) {
    baseNames.append(py::str(name.data(), name.size()));
  }

  py::dict result;
  result["translation"] = translation;
  result["rotation"] = rotation;
  result["segments"] = names;
  result["base_position_names"] = baseNames;
  result["frame_count"] = area->frameCount;
  result["frame_base"] = area->frameBase;
  result["rotation_order"] = HTR_ROTATION_ORDERS[area->rotationOrder].name;
  result["rotation_units"] = unitsName(area->rotationUnits);
  return result;
}

}  // namespace

void bindCapture(py::module_& m) {
  m.def("_read_capture", &readCapture, py::arg("path"),
        "The scan of a capture as a dict of arrays and header values; see read_capture.");
}

}  // namespace pellmora::python
