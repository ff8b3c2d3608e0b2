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
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "arrays.h"
#include "bindings.h"
#include "cli/command_line.h"
#include "pellmora/bvh/bvh_reader.h"
#include "pellmora/check/capture_check.h"
#include "pellmora/convert/capture_scan.h"
#include "pellmora/convert/conversion_options.h"
#include "pellmora/convert/pipeline.h"
#include "pellmora/htr/htr_frames.h"
#include "pellmora/htr/htr_load.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/htr_rows.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/htr_skeleton.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/motion/motion_file.h"
#include "pellmora/parallel/parallel.h"
#include "pellmora/pose/pose.h"
#include "pellmora/proof/verify.h"
#include "pellmora/run/conversion_run.h"
#include "records.h"

namespace pellmora::python {

namespace {

// Python is a boundary of the module's: the run's threads (`threads` from 1 up, else
// PELLMORA_THREADS) and the size from which a capture is scanned from its file
// (PELLMORA_STREAM_BYTES), read here as the module reads them.
CaptureReading environmentReading(int threads) {
  CaptureReading reading;
  reading.threads = threads >= 1 ? threads : conversionThreadCount(std::getenv(THREADS_VARIABLE));
  reading.streamBytes = htrStreamBytesFromText(std::getenv(STREAM_BYTES_VARIABLE));
  return reading;
}

// A segment name as Python text: UTF-8, other bytes kept as the host keeps
// them (surrogateescape, so os.fsencode-like round trips give the bytes back).
py::object nameText(std::string_view name) {
  return py::reinterpret_steal<py::object>(
      PyUnicode_DecodeUTF8(name.data(), static_cast<py::ssize_t>(name.size()), "surrogateescape"));
}

const char* unitsName(int units) {
  return units == ROTATION_RADIANS ? "radians" : "degrees";
}

// Loads the capture at `path` as the converter does, or raises the OSError
// of why it cannot be read; a stream (FIFO, pipe, device) that goes on past
// `streamLimit` bytes raises ValueError naming the limit.
void loadCaptureFile(const std::filesystem::path& path, WorkArea* area, HtrLoadStatus* status,
                     std::uint64_t streamLimit = HTR_MAX_STREAM_CAPTURE) {
  // A folder opens but cannot be read; a read error part-way would leave a
  // text cut short without a word of it.
  const int opened = htrLoadFile(area, path.c_str(), status, 1, streamLimit);
  if (status->pastLimit) {
    raiseFileValueError(path, "the stream goes on past max_capture=" + std::to_string(streamLimit) +
                                  " bytes; pass a larger max_capture to read it");
  }
  if (!opened || status->error != 0) {
    raiseOsError(status->error != 0 ? status->error : EIO, path);
  }
}

// Raises the ValueError of a capture the converter would not convert: no
// segment section, or too many frames (the check's words for them).
void refuseUnconvertible(const std::filesystem::path& path, const CaptureReport& report) {
  for (const CaptureFinding& finding : report.findings) {
    if (finding.code == "not-htr" || finding.code == "too-many-frames" ||
        bvhRefusalCode(finding.code)) {
      raiseFileValueError(path, finding.message + " [" + finding.code + "]", finding.code);
    }
  }
}

// The check report as plain Python values, for pellmora.CaptureCheck: the header as the
// report's JSON gives it, the segments and findings by their fields.
py::dict reportDict(const CaptureReport& report) {
  Json object;
  addCaptureReportJson(report, &object);
  py::dict result;
  result["header"] = pythonOfJson(object.at("header"));
  result["frame_base"] = report.frameBase;
  result["findings"] = pythonValue(report.findings, FIELD_PLAIN);
  result["segments"] = pythonValue(report.segments, FIELD_PLAIN);
  return result;
}

// The skeleton of a capture, posed by the library's composition
// (pellmora/pose/pose.h): every segment of the skeleton, and which of them
// each column of the arrays is.
class Skeleton {
 public:
  Skeleton(SkeletonRig rig, std::vector<int> columnSegment, std::vector<int> columnOrders,
           int rotationUnits)
      : rig_(std::move(rig)),
        columnSegment_(std::move(columnSegment)),
        columnOrders_(std::move(columnOrders)),
        rotationUnits_(rotationUnits) {}

  // Joint positions (frames, segments, 3) of the capture's arrays.
  py::array_t<double> worldPositions(const FloatArray& translation, const FloatArray& rotation,
                                     int convention, int rows) const {
    const auto columns = static_cast<py::ssize_t>(columnSegment_.size());
    if (translation.ndim() != 3 || translation.shape(1) != columns || translation.shape(2) != 3) {
      throw py::value_error("translation: expected an array of shape (frames, " +
                            std::to_string(columns) + ", 3), got " + shapeText(translation));
    }
    if (rotation.ndim() != 3 || rotation.shape(0) != translation.shape(0) ||
        rotation.shape(1) != columns || rotation.shape(2) != 3) {
      throw py::value_error("rotation: expected the shape of translation " +
                            shapeText(translation) + ", got " + shapeText(rotation));
    }
    const py::ssize_t frames = translation.shape(0);
    py::array_t<double> out({frames, columns, py::ssize_t{3}});
    const float* t = translation.data();
    const float* r = rotation.data();
    double* o = out.mutable_data();
    SkeletonRig rig = rig_;
    rig.convention = convention;
    rig.rows = rows;
    const py::gil_scoped_release release;
    const std::size_t count = rig.base.size();
    // Every segment is a column; a frame of zeros until then.
    SegmentFrame still{};
    const HtrFrame zero{};
    poseSegmentFrame(&zero, HTR_DEFAULT_ROTATION_ORDER, rotationUnits_, &still);
    std::vector<SegmentFrame> local(count, still);
    std::vector<RigidTransform> world(count);
    std::vector<double> joints(3 * count);
    for (py::ssize_t f = 0; f < frames; ++f) {
      for (py::ssize_t u = 0; u < columns; ++u) {
        const py::ssize_t at = (f * columns + u) * 3;
        HtrFrame row{};
        std::copy(t + at, t + at + 3, row.translation);
        std::copy(r + at, r + at + 3, row.rotation);
        poseSegmentFrame(&row, columnOrders_[static_cast<std::size_t>(u)], rotationUnits_,
                         &local[static_cast<std::size_t>(columnSegment_[u])]);
      }
      poseJointPositions(&rig, local.data(), world.data(), joints.data());
      for (py::ssize_t u = 0; u < columns; ++u) {
        const double* joint = &joints[3 * static_cast<std::size_t>(columnSegment_[u])];
        std::copy(joint, joint + 3, o + (f * columns + u) * 3);
      }
    }
    return out;
  }

 private:
  SkeletonRig rig_;
  std::vector<int> columnSegment_;  // the skeleton segment of each column
  std::vector<int> columnOrders_;   // each column's rotation order
  int rotationUnits_;
};

// The capture's hierarchy as the arrays' columns: the sections first, then
// the skeleton's segments without a section, in the skeleton's order.
struct CaptureList {
  HtrSkeleton skeleton;
  bool complete = false;
  std::string why;                 // when not complete
  std::vector<int> columnSegment;  // the skeleton segment of each column
};

CaptureList captureList(const WorkArea* area, const HtrScanNotes& notes, int sections) {
  CaptureList list;
  const int read = htrReadCaptureSkeleton(area, notes, &list.skeleton, &list.why);
  list.complete = read == HTR_SKELETON_OK;
  std::vector<bool> listed(list.skeleton.segments.size(), false);
  for (int u = 0; u < sections && list.complete; ++u) {
    const int at =
        htrSkeletonFind(&list.skeleton, area->segments[static_cast<std::size_t>(u)].name);
    list.complete = at >= 0;
    if (at >= 0) {
      list.columnSegment.push_back(at);
      listed[static_cast<std::size_t>(at)] = true;
    }
  }
  if (!list.complete) {
    if (read == HTR_SKELETON_OK) list.why = "a segment section is not in the skeleton";
    list.columnSegment.clear();
    return list;
  }
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (!listed[i]) list.columnSegment.push_back(static_cast<int>(i));
  }
  return list;
}

// Raises the ValueError of a capture whose arrays would take more than
// `maxBytes` (None: no limit), before anything of that size is allocated.
void refuseOversized(const std::filesystem::path& path, int frames, int sections,
                     const py::object& maxBytes) {
  if (maxBytes.is_none()) {
    return;
  }
  const auto limit = maxBytes.cast<unsigned long long>();
  // Two float32 arrays (translation, rotation) of frames x sections x 3.
  const unsigned long long bytes = static_cast<unsigned long long>(frames) *
                                   static_cast<unsigned long long>(sections) * 3ULL *
                                   sizeof(float) * 2ULL;
  if (bytes > limit) {
    raiseFileValueError(path, "the capture announces " + std::to_string(frames) + " frames of " +
                                  std::to_string(sections) + " segments, arrays of " +
                                  std::to_string(bytes) +
                                  " bytes, more than max_bytes=" + std::to_string(limit) +
                                  "; pass a larger max_bytes, or None, to read it");
  }
}

// The skeleton's attributes over the list's columns, and the Skeleton that
// poses them; parents, base pose and bone lengths are None when the capture's
// hierarchy or base position cannot be read (skeleton_error says why).
void addSkeleton(const WorkArea* area, CaptureList* list, int sections, py::dict* result) {
  if (!list->complete) {
    (*result)["parents"] = py::none();
    (*result)["base_translation"] = py::none();
    (*result)["base_rotation"] = py::none();
    (*result)["bone_length"] = py::none();
    (*result)["skeleton"] = py::none();
    // A message: names in it that are not UTF-8 show as U+FFFD.
    (*result)["skeleton_error"] = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
        list->why.data(), static_cast<py::ssize_t>(list->why.size()), "replace"));
    return;
  }
  const HtrSkeleton& skeleton = list->skeleton;
  std::vector<int> columnOf(skeleton.segments.size(), -1);
  const auto count = static_cast<py::ssize_t>(list->columnSegment.size());
  for (py::ssize_t u = 0; u < count; ++u) {
    columnOf[static_cast<std::size_t>(list->columnSegment[static_cast<std::size_t>(u)])] =
        static_cast<int>(u);
  }
  IntArray parents(count);
  FloatArray baseTranslation({count, py::ssize_t{3}});
  FloatArray baseRotation({count, py::ssize_t{3}});
  FloatArray boneLength(count);
  for (py::ssize_t u = 0; u < count; ++u) {
    const HtrSegment& segment =
        skeleton
            .segments[static_cast<std::size_t>(list->columnSegment[static_cast<std::size_t>(u)])];
    parents.mutable_data()[u] =
        segment.parent < 0 ? -1 : columnOf[static_cast<std::size_t>(segment.parent)];
    std::copy(segment.baseTranslation, segment.baseTranslation + 3,
              baseTranslation.mutable_data() + 3 * u);
    std::copy(segment.baseRotation, segment.baseRotation + 3, baseRotation.mutable_data() + 3 * u);
    boneLength.mutable_data()[u] = segment.boneLength;
  }
  SkeletonRig rig;
  skeletonRigFromHtr(&skeleton, area->rotationOrder, area->rotationUnits, 1.0, &rig);
  // The parts each segment's rows give, for world_positions(rows="whole").
  skeletonRigReadRows(area, sections, &skeleton, POSE_ROWS_RELATIVE, &rig);
  (*result)["parents"] = parents;
  (*result)["base_translation"] = baseTranslation;
  (*result)["base_rotation"] = baseRotation;
  (*result)["bone_length"] = boneLength;
  std::vector<int> orders(static_cast<std::size_t>(count), area->rotationOrder);
  for (int u = 0; u < sections; ++u)
    orders[static_cast<std::size_t>(u)] = htrTrackRotationOrder(*area, u);
  (*result)["skeleton"] = Skeleton(std::move(rig), std::move(list->columnSegment),
                                   std::move(orders), area->rotationUnits);
  (*result)["skeleton_error"] = py::none();
}

// The take number of read_capture(take=) and convert(take=): 0 for None,
// else a number from 1 to MAX_TAKE.
int takeOf(const py::object& take) {
  if (take.is_none()) return 0;
  const auto n = take.cast<long long>();
  if (n < 1 || n > MAX_TAKE) {
    throw py::value_error("take: expected None or a take number from 1 to " +
                          std::to_string(MAX_TAKE) + ", got " + std::to_string(n));
  }
  return static_cast<int>(n);
}

// Raises the ValueError of a take the capture does not have.
void refuseMissingTake(const std::filesystem::path& path, const WorkArea* area, int take) {
  const int takes = htrTakeCount(area);
  if (take > takes) {
    raiseFileValueError(path, "take=" + std::to_string(take) + ": the capture holds " +
                                  std::to_string(takes) + (takes == 1 ? " take" : " takes"));
  }
}

py::dict readCapture(const std::filesystem::path& path, const py::object& maxBytes,
                     const py::object& takeArgument, std::uint64_t maxCapture) {
  const int wanted = takeOf(takeArgument);
  const int take = wanted == 0 ? 1 : wanted;
  HtrLoadStatus status;
  const CaptureReading reading = environmentReading(0);
  // A file is opened and scanned by the conversion run with writing off, as the converter
  // opens it: a large file is scanned from itself, its rows left there and read again
  // straight into the arrays; a BVH capture (its first word HIERARCHY) is read whole by its
  // own reader. A stream, which the run does not read, is loaded whole, up to max_capture.
  ConversionResult run;
  CaptureScan scan;
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) {
    ConversionRequest request;
    request.path = path.string();
    request.reading = reading;
    request.write = false;
    request.notes = true;
    {
      const py::gil_scoped_release release;
      run = runConversion(request);
    }
    if (run.status.code != RunCode::OK)
      raiseOsError(run.status.error != 0 ? run.status.error : EIO, path);
    scan.notes = std::move(run.notes);
    scan.sections = run.sections;
    scan.bvhFaults = std::move(run.formatFaults);
  } else {
    run.capture = std::make_unique<WorkArea>();
    loadCaptureFile(path, run.capture.get(), &status, maxCapture);
    scanCaptureText(run.capture.get(), true, 1, &scan);
    if (run.capture->readError != 0) raiseOsError(run.capture->readError, path);
  }
  WorkArea* area = run.capture.get();
  // The scan alone says how large the arrays would be; the check, which
  // looks at every frame, comes only once that size is allowed.
  const HtrScanNotes& notes = scan.notes;
  const int sections = scan.sections;
  const bool cutAtNul = status.cutAtNul || area->cutAtNul;
  CaptureReport report;
  const auto check = [&] {
    std::string why;
    const int failed = checkScannedCapture(*area, notes, cutAtNul, &report, &why, reading.threads,
                                           nullptr, commandAdviceOf);
    if (failed != 0) raiseOsError(failed, path);
    addFormatFindings(scan.bvhFaults, &report);
  };
  if (sections == 0 || area->frameCount > MAX_FRAME_NUMBER) {
    check();
    refuseUnconvertible(path, report);
  }
  refuseMissingTake(path, area, take);
  const int takeFrames = htrTakeFrameCount(area, take);
  // The hierarchy's segments without a section are columns of zeros.
  CaptureList list = captureList(area, notes, sections);
  const int columns = list.complete ? static_cast<int>(list.columnSegment.size()) : sections;
  refuseOversized(path, takeFrames, columns, maxBytes);
  check();
  refuseUnconvertible(path, report);

  // The frames of one take: a segment without it is the zero pose throughout.
  std::vector<HtrTake> takes;
  htrTakes(area, sections, take, &takes);
  std::vector<const HtrTake*> segmentTake(static_cast<std::size_t>(sections), nullptr);
  for (const HtrTake& t : takes) segmentTake[static_cast<std::size_t>(t.segment)] = &t;
  const auto frames = static_cast<py::ssize_t>(takeFrames);
  const auto segments = static_cast<py::ssize_t>(columns);
  FloatArray translation({frames, segments, py::ssize_t{3}});
  FloatArray rotation({frames, segments, py::ssize_t{3}});
  float* t = translation.mutable_data();
  float* r = rotation.mutable_data();
  std::fill(t, t + translation.size(), 0.0f);
  std::fill(r, r + rotation.size(), 0.0f);
  std::vector<HtrFrame> track(static_cast<std::size_t>(frames));
  HtrRows read;
  py::list names;
  for (int u = 0; u < sections; ++u) {
    const HtrTake* of = segmentTake[static_cast<std::size_t>(u)];
    read.rows = nullptr;
    read.count = 0;
    if (of) {
      if (const int failed = htrReadTakeRows(area, nullptr, *of, &read); failed != 0)
        raiseOsError(failed, path);
    }
    htrReplayRows(read.rows, read.count, takeFrames, track.data());
    for (py::ssize_t i = 0; i < frames; ++i) {
      const HtrFrame& frame = track[static_cast<std::size_t>(i)];
      const py::ssize_t at = (i * segments + u) * 3;
      std::copy(frame.translation, frame.translation + 3, t + at);
      std::copy(frame.rotation, frame.rotation + 3, r + at);
    }
    names.append(nameText(area->segments[static_cast<std::size_t>(u)].name));
  }
  py::list hasSection;
  for (int u = 0; u < columns; ++u) {
    hasSection.append(u < sections);
    if (u >= sections) {
      const std::string& name =
          list.skeleton
              .segments[static_cast<std::size_t>(list.columnSegment[static_cast<std::size_t>(u)])]
              .name;
      names.append(nameText(name));
    }
  }
  py::list baseNames;
  for (std::string_view name : area->segmentNames) {
    baseNames.append(nameText(name));
  }

  py::dict result;
  result["translation"] = translation;
  result["rotation"] = rotation;
  result["segments"] = names;
  result["has_section"] = hasSection;
  result["base_position_names"] = baseNames;
  result["frame_count"] = takeFrames;
  result["take"] = take;
  result["takes"] = htrTakeCount(area);
  result["frame_base"] = area->frameBase;
  result["rotation_order"] = HTR_ROTATION_ORDERS[area->rotationOrder].name;
  py::list orders;
  for (int u = 0; u < columns; ++u) {
    orders.append(
        HTR_ROTATION_ORDERS[u < sections ? htrTrackRotationOrder(*area, u) : area->rotationOrder]
            .name);
  }
  result["rotation_orders"] = orders;
  result["rotation_units"] = unitsName(area->rotationUnits);
  result["check"] = reportDict(report);
  addSkeleton(area, &list, sections, &result);
  return result;
}

// A path as os.fsdecode gives it, whatever bytes it holds.
py::object fsName(const std::string& path) {
  return py::reinterpret_steal<py::object>(
      PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<py::ssize_t>(path.size())));
}

// The thread count of convert(threads=...): 0 (the module's own choice,
// PELLMORA_THREADS or the CPUs) for None, else a count from 1 to MAX_THREADS.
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

// The keyword argument of convert and verify that gives the library's option `option`.
std::string keywordOf(std::string_view option) {
  static const std::pair<const char*, const char*> keywords[] = {{KEY_RATE_OPTION, "key_rate"},
                                                                 {RESAMPLE_OPTION, "resample"},
                                                                 {UNITS_OPTION, "units"},
                                                                 {UP_OPTION, "up"},
                                                                 {REDUCE_OPTION, "reduce"}};
  for (const auto& [name, keyword] : keywords) {
    if (option == name) return keyword;
  }
  return std::string(option);
}

// The options record of convert's and verify's key_rate, unwrap, units and
// with_base (the texts as the Python half spells them), or the ValueError of a
// value it cannot use.
ConversionOptions conversionOptionsOf(const std::string& keyRate, bool unwrap,
                                      const std::string& units, bool withBase) {
  ConversionOptions options;
  OptionRefusal refusal;
  if (!parseKeyRateOption(keyRate, &options, &refusal) ||
      !parseUnitsOption(units, &options, &refusal))
    throw py::value_error(keywordOf(refusal.option) + " " + refusal.reason);
  options.unwrap = unwrap;
  options.withBase = withBase;
  return options;
}

// Sets convert's and verify's rows ("relative" or "whole") into `options`, or raises the
// ValueError of a value it cannot use.
void rowsOf(const std::string& rows, ConversionOptions* options) {
  OptionRefusal refusal;
  if (!parseRowsOption(rows, options, &refusal))
    throw py::value_error(keywordOf(refusal.option) + " " + refusal.reason);
}

// Sets convert's and verify's up ("capture" or "y") into `options`, or raises the
// ValueError of a value it cannot use.
void upOf(const std::string& up, ConversionOptions* options) {
  OptionRefusal refusal;
  if (!parseUpOption(up, options, &refusal))
    throw py::value_error(keywordOf(refusal.option) + " " + refusal.reason);
}

// Sets convert's and verify's resample ("" for none) into `options`, or raises the
// ValueError of a value it cannot use.
void resampleOf(const std::string& resample, ConversionOptions* options) {
  OptionRefusal refusal;
  if (!resample.empty() && !parseResampleOption(resample, options, &refusal))
    throw py::value_error(keywordOf(refusal.option) + " " + refusal.reason);
}

// Sets convert's and verify's reduce ("" for none) into `options`, or raises the
// ValueError of a tolerance it cannot use.
void reduceOf(const std::string& reduce, ConversionOptions* options) {
  OptionRefusal refusal;
  if (!reduce.empty() && !parseReduceOption(reduce, options, &refusal))
    throw py::value_error(keywordOf(refusal.option) + " " + refusal.reason);
}

py::dict convertCapture(const std::filesystem::path& path, const std::filesystem::path& outDir,
                        const py::object& threads, const std::string& keyRate, bool unwrap,
                        const std::string& units, bool withBase, const py::object& take,
                        bool fillGaps, const std::string& resample, const std::string& rows,
                        const std::string& up, const std::string& reduce) {
  const int threadCount = threadCountOf(threads);
  ConversionOptions options = conversionOptionsOf(keyRate, unwrap, units, withBase);
  resampleOf(resample, &options);
  rowsOf(rows, &options);
  upOf(up, &options);
  reduceOf(reduce, &options);
  options.take = takeOf(take);
  options.fillGaps = fillGaps;
  const std::string directory = outputDirectory(outDir);
  // The conversion run every caller uses; what Python refuses beyond it is refused before
  // anything is written, from the capture the run has scanned.
  ConversionRequest request;
  request.path = path.string();
  request.directory = directory;
  request.options = options;
  // The scan's chunks go over as many threads as the segments.
  request.reading = environmentReading(threadCount);
  request.beforeWriting = [&path, &request](const ConversionResult& sofar) {
    const py::gil_scoped_acquire acquire;
    WorkArea* area = sofar.capture.get();
    if (sofar.sections == 0 || area->frameCount > MAX_FRAME_NUMBER) {
      // Nothing is written; the check says why, from the capture already open.
      CaptureReport report;
      if (!sofar.notes.format.empty()) {  // a BVH capture: its text is no longer in the area
        (void)checkScannedCapture(*area, sofar.notes, area->cutAtNul, &report, nullptr,
                                  request.reading.threads, nullptr, commandAdviceOf);
        addFormatFindings(sofar.formatFaults, &report);
      } else {
        (void)checkLoadedCapture(area, area->cutAtNul, &report, request.reading.threads,
                                 commandAdviceOf);
      }
      refuseUnconvertible(path, report);
    }
    refuseMissingTake(path, area, request.options.take);
    return std::string();
  };
  ConversionResult result;
  {
    const py::gil_scoped_release release;
    result = runConversion(request);
  }
  switch (result.status.code) {
    case RunCode::CANNOT_READ:
      raiseOsError(result.status.error != 0 ? result.status.error : EIO, path);
      break;
    case RunCode::BAD_OPTION:
      raiseFileValueError(path, result.status.message + "; nothing written");
    default: break;
  }
  return outcomeLists(result.outcomes);
}

// The proof of the conversion of `path` into `motionDir`, as a dict of its figures.
py::dict verifyCapture(const std::filesystem::path& path, const std::filesystem::path& motionDir,
                       const std::string& keyRate, bool unwrap, const std::string& units,
                       bool withBase, const py::object& take, bool fillGaps,
                       const std::string& resample, const std::string& rows, const std::string& up,
                       const std::string& reduce, double toleranceMm) {
  ConversionOptions options = conversionOptionsOf(keyRate, unwrap, units, withBase);
  resampleOf(resample, &options);
  rowsOf(rows, &options);
  upOf(up, &options);
  reduceOf(reduce, &options);
  options.take = takeOf(take);
  options.fillGaps = fillGaps;
  VerifyResult r;
  const CaptureReading reading = environmentReading(0);
  {
    const py::gil_scoped_release release;
    (void)verifyConversion(path.c_str(), motionDir.c_str(), &options, toleranceMm, &r, reading);
  }
  return recordDict(r);
}

}  // namespace

void bindCapture(py::module_& m) {
  py::class_<Skeleton>(m, "_Skeleton", "A capture's skeleton, posed by the library.")
      .def("world_positions", &Skeleton::worldPositions, py::arg("translation"),
           py::arg("rotation"), py::arg("convention"), py::arg("rows"));
  m.def("_read_capture", &readCapture, py::arg("path"), py::arg("max_bytes"), py::arg("take"),
        py::arg("max_capture"),
        "The scan of a capture as a dict of arrays and header values; see read_capture.");
  m.attr("_MAX_THREADS") = MAX_THREADS;
  m.attr("_MAX_TAKE") = MAX_TAKE;
  m.attr("_MAX_STREAM_CAPTURE") = HTR_MAX_STREAM_CAPTURE;
  m.def("_verify", &verifyCapture, py::arg("path"), py::arg("motion_dir"), py::arg("key_rate"),
        py::arg("unwrap"), py::arg("units"), py::arg("with_base"), py::arg("take"),
        py::arg("fill_gaps"), py::arg("resample"), py::arg("rows"), py::arg("up"),
        py::arg("reduce"), py::arg("tolerance_mm"),
        "The proof of a conversion as a dict of its figures; see verify.");
  m.def(
      "_record_attributes",
      [](const std::string& name) {
        if (name == "Finding") return recordAttributes<CaptureFinding>();
        if (name == "SegmentReport") return recordAttributes<CaptureSegmentReport>();
        if (name == "VerifyFault") return recordAttributes<VerifyFault>();
        if (name == "VerifyResult") return recordAttributes<VerifyResult>();
        throw py::key_error(name);
      },
      py::arg("name"), "The attributes the extension gives a result record of the package.");
  m.def("_convert", &convertCapture, py::arg("path"), py::arg("out_dir"), py::arg("threads"),
        py::arg("key_rate"), py::arg("unwrap"), py::arg("units"), py::arg("with_base"),
        py::arg("take"), py::arg("fill_gaps"), py::arg("resample"), py::arg("rows"), py::arg("up"),
        py::arg("reduce"),
        "Converts a capture into out_dir; a dict of the paths created, replaced and failed, and "
        "the errno of each failed one; see convert.");
}

}  // namespace pellmora::python
