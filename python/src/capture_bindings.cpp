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
#include <utility>
#include <vector>

#include "arrays.h"
#include "bindings.h"
#include "pellmora/convert/capture_check.h"
#include "pellmora/convert/parallel.h"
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

// Loads the capture at `path` as the converter does, or raises the OSError
// of why it cannot be read.
void loadCaptureFile(const std::filesystem::path& path, WorkArea* area, HtrLoadStatus* status) {
  // A folder opens but cannot be read; a read error part-way would leave a
  // text cut short without a word of it.
  if (!htrLoadFile(area, path.c_str(), status) || status->error != 0) {
    raiseOsError(status->error != 0 ? status->error : EIO, path);
  }
}

// Raises the ValueError of a capture the converter would not convert: no
// segment section, or too many frames (the check's words for them).
void refuseUnconvertible(const std::filesystem::path& path, const CaptureReport& report) {
  for (const CaptureFinding& finding : report.findings) {
    if (finding.code == "not-htr" || finding.code == "too-many-frames") {
      raiseFileValueError(path, finding.message + " [" + finding.code + "]");
    }
  }
}

// The check report as plain Python values, for pellmora.CaptureCheck.
py::dict reportDict(const CaptureReport& report) {
  py::dict header;
  header["NumFrames"] = report.hasNumFrames ? py::object(py::int_(report.numFrames)) : py::none();
  header["DataFrameRate"] =
      report.hasDataFrameRate ? py::object(py::float_(report.dataFrameRate)) : py::none();
  const auto text = [](const std::string& value) {
    return value.empty() ? py::object(py::none())
                         : py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
                               value.data(), static_cast<py::ssize_t>(value.size()), "replace"));
  };
  header["EulerRotationOrder"] = text(report.eulerRotationOrder);
  header["RotationUnits"] = text(report.rotationUnits);
  header["CalibrationUnits"] = text(report.calibrationUnits);
  header["ScaleFactor"] =
      report.hasScaleFactor ? py::object(py::float_(report.scaleFactor)) : py::none();

  py::list findings;
  for (const CaptureFinding& f : report.findings) {
    findings.append(py::make_tuple(f.code, f.level == FindingLevel::WARNING ? "warning" : "note",
                                   text(f.message), f.line, f.count));
  }
  py::list segments;
  for (const CaptureSegmentReport& s : report.segments) {
    segments.append(
        py::make_tuple(text(s.name), text(s.fileName), s.rows, s.firstFrame, s.lastFrame));
  }
  py::dict result;
  result["header"] = header;
  result["frame_base"] = report.frameBase;
  result["findings"] = findings;
  result["segments"] = segments;
  return result;
}

py::dict readCapture(const std::filesystem::path& path) {
  auto area = std::make_unique<WorkArea>();
  HtrLoadStatus status;
  loadCaptureFile(path, area.get(), &status);
  CaptureReport report;
  const int sections = checkLoadedCapture(area.get(), status.cutAtNul, &report);
  refuseUnconvertible(path, report);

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
  result["check"] = reportDict(report);
  return result;
}

// A path as os.fsdecode gives it, whatever bytes it holds.
py::object fsName(const std::string& path) {
  return py::reinterpret_steal<py::object>(
      PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<py::ssize_t>(path.size())));
}

// The thread count of convert(threads=...): 0 (the module's own choice,
// conversionThreadCount) for None, else a count from 1 to MAX_THREADS.
int threadCountOf(const py::object& threads) {
  if (threads.is_none()) return 0;
  const auto n = threads.cast<long long>();
  if (n < 1 || n > MAX_THREADS) {
    throw py::value_error("threads: expected None or a count from 1 to " +
                          std::to_string(MAX_THREADS) + ", got " + std::to_string(n));
  }
  return static_cast<int>(n);
}

// The output folder as the module's directory text (with its trailing '/'),
// or the OSError of why it is not a folder.
std::string outputDirectory(const std::filesystem::path& outDir) {
  std::error_code ec;
  const std::filesystem::file_status outStatus = std::filesystem::status(outDir, ec);
  if (!std::filesystem::exists(outStatus)) {
    raiseOsError(ENOENT, outDir);
  }
  if (!std::filesystem::is_directory(outStatus)) {
    raiseOsError(ENOTDIR, outDir);
  }
  std::string directory = outDir.string();
  if (directory.empty() || directory.back() != '/') {
    directory += '/';
  }
  return directory;
}

// The paths of the files created, replaced and failed, in the plan's order,
// and the error number of each failed one.
py::dict outcomeLists(const std::vector<MotionFileOutcome>& outcomes) {
  py::list created;
  py::list replaced;
  py::list failed;
  py::list errors;
  for (const MotionFileOutcome& outcome : outcomes) {
    py::object name = fsName(outcome.path);
    switch (outcome.result) {
      case MotionFileResult::CREATED: created.append(name); break;
      case MotionFileResult::REPLACED: replaced.append(name); break;
      case MotionFileResult::FAILED:
        failed.append(name);
        errors.append(outcome.error);
        break;
    }
  }
  py::dict result;
  result["created"] = created;
  result["replaced"] = replaced;
  result["failed"] = failed;
  result["errors"] = errors;
  return result;
}

py::dict convertCapture(const std::filesystem::path& path, const std::filesystem::path& outDir,
                        const py::object& threads) {
  const int threadCount = threadCountOf(threads);
  const std::string directory = outputDirectory(outDir);
  auto area = std::make_unique<WorkArea>();
  HtrLoadStatus status;
  loadCaptureFile(path, area.get(), &status);
  const int sections = htrScan(area.get());
  if (sections == 0 || area->frameCount > MAX_FRAME_NUMBER) {
    // Nothing is written; the check says why, from the text already loaded.
    CaptureReport report;
    (void)checkLoadedCapture(area.get(), status.cutAtNul, &report);
    refuseUnconvertible(path, report);
  }
  std::vector<MotionFileOutcome> outcomes;
  {
    const py::gil_scoped_release release;
    (void)writeMotionFiles(area.get(), sections, directory.c_str(), threadCount, &outcomes);
  }
  return outcomeLists(outcomes);
}

}  // namespace

void bindCapture(py::module_& m) {
  m.def("_read_capture", &readCapture, py::arg("path"),
        "The scan of a capture as a dict of arrays and header values; see read_capture.");
  m.def("_convert", &convertCapture, py::arg("path"), py::arg("out_dir"), py::arg("threads"),
        "Converts a capture into out_dir; a dict of the paths created, replaced and failed, and "
        "the errno of each failed one; see convert.");
}

}  // namespace pellmora::python
