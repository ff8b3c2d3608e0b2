// Captures as arrays: the converter's own load and scan, then each matched
// section's frames as the motion file writer takes them (frames from key 0,
// a frame no row gives is zero, a later row for a frame overwrites).

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "arrays.h"
#include "bindings.h"
#include "pellmora/convert/pipeline.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/motion/motion_file.h"

namespace pellmora::python {

namespace {

const char* unitsName(int units) {
  return units == ROTATION_RADIANS ? "radians" : "degrees";
}

// Loads and scans the capture at `path` as the converter does; returns the
// number of matched sections. Raises what the converter would refuse.
int loadCapture(const std::filesystem::path& path, WorkArea* area) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    raiseOsError(EISDIR, path);
  }
  errno = 0;
  if (!htrLoadFile(area, path.c_str())) {
    raiseOsError(errno != 0 ? errno : EIO, path);
  }
  const int sections = htrScan(area);
  if (area->frameCount > MAX_FRAME_NUMBER) {
    throw py::value_error(path.string() + ": announces " + std::to_string(area->frameCount) +
                          " frames (NumFrames), more than the " + std::to_string(MAX_FRAME_NUMBER) +
                          " a capture may have");
  }
  if (sections == 0) {
    throw py::value_error(path.string() +
                          ": not an HTR capture (no segment section of the [BasePosition] names)");
  }
  return sections;
}

py::dict readCapture(const std::filesystem::path& path) {
  auto area = std::make_unique<WorkArea>();
  const int sections = loadCapture(path, area.get());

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

// The most threads a conversion may be asked for.
constexpr long long MAX_CONVERT_THREADS = 64;

// A path as os.fsdecode gives it, whatever bytes it holds.
py::object fsName(const std::string& path) {
  return py::reinterpret_steal<py::object>(
      PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<py::ssize_t>(path.size())));
}

// The motion file paths of a conversion, each once, in the order of the first
// section that names it, with what stood at each before the run.
struct Target {
  std::string path;
  bool existed;
  struct stat before;
};

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

py::dict convertCapture(const std::filesystem::path& path, const std::filesystem::path& outDir,
                        const py::object& threads) {
  // The pipeline writes the segments in order on the calling thread; a count
  // is checked so that a bad one fails the same way once it spreads them.
  if (!threads.is_none()) {
    const auto n = threads.cast<long long>();
    if (n < 1 || n > MAX_CONVERT_THREADS) {
      throw py::value_error("threads: expected None or a count from 1 to " +
                            std::to_string(MAX_CONVERT_THREADS) + ", got " + std::to_string(n));
    }
  }
  std::error_code ec;
  const std::filesystem::file_status outStatus = std::filesystem::status(outDir, ec);
  if (!std::filesystem::exists(outStatus)) {
    raiseOsError(ENOENT, outDir);
  }
  if (!std::filesystem::is_directory(outStatus)) {
    raiseOsError(ENOTDIR, outDir);
  }
  auto area = std::make_unique<WorkArea>();
  const int sections = loadCapture(path, area.get());
  std::string directory = outDir.string();
  if (directory.empty() || directory.back() != '/') {
    directory += '/';
  }

  std::vector<Target> targets;
  for (int u = 0; u < sections; ++u) {
    std::string file;
    motionFileName(directory.c_str(), area->segments[static_cast<std::size_t>(u)].name, &file);
    if (std::none_of(targets.begin(), targets.end(),
                     [&file](const Target& t) { return t.path == file; })) {
      Target target{file, false, {}};
      target.existed = ::stat(file.c_str(), &target.before) == 0;
      targets.push_back(std::move(target));
    }
  }
  int allWritten = 0;
  {
    const py::gil_scoped_release release;
    allWritten = writeMotionFiles(area.get(), sections, directory.c_str());
  }
  py::list created;
  py::list replaced;
  py::list failed;
  for (const Target& target : targets) {
    struct stat after {};
    const bool exists = ::stat(target.path.c_str(), &after) == 0;
    py::object name = fsName(target.path);
    if (exists && !target.existed) {
      created.append(name);
    } else if (exists && (allWritten != 0 || !sameFile(target.before, after))) {
      replaced.append(name);
    } else {
      failed.append(name);
    }
  }
  py::dict result;
  result["created"] = created;
  result["replaced"] = replaced;
  result["failed"] = failed;
  return result;
}

}  // namespace

void bindCapture(py::module_& m) {
  m.def("_read_capture", &readCapture, py::arg("path"),
        "The scan of a capture as a dict of arrays and header values; see read_capture.");
  m.def("_convert", &convertCapture, py::arg("path"), py::arg("out_dir"), py::arg("threads"),
        "Converts a capture into out_dir; a dict of the paths created, replaced and failed; see "
        "convert.");
}

}  // namespace pellmora::python
