#pragma once

// The fields of each result record the host, the viewer and Python give out: the capture
// check's findings and segments, the account and the proof. Each field is named here once,
// with its JSON key and its Python attribute; report_json.h writes and reads them as JSON,
// the Python package binds them, so a new field is one line here (and, when Python shows
// it, its attribute in python/pellmora/_api.py and __init__.pyi).

#include <cstdint>

#include "pellmora/check/capture_check.h"
#include "pellmora/check/conversion_account.h"
#include "pellmora/proof/verify.h"

namespace pellmora {

// How a field is given out.
enum FieldForm : std::uint8_t {
  FIELD_PLAIN = 0,
  // An empty text is null in JSON and None in Python.
  FIELD_OPTIONAL = 1,
  // A name from the capture (a segment, a file): Python keeps bytes that are not UTF-8 as
  // surrogate escapes; other texts show them as U+FFFD.
  FIELD_NAME = 2,
  // Python keeps an empty text as "" although JSON writes null (the proof's joints).
  FIELD_PYTHON_TEXT = 4,
};

// One field of `Record`: its JSON key, its Python attribute (null: not given to Python)
// and the member that holds it.
template <class Record, class Value>
struct RecordField {
  const char* json;
  const char* python;
  Value Record::*member;
  unsigned form = FIELD_PLAIN;
};

template <class Record, class Value>
RecordField(const char*, const char*, Value Record::*, unsigned) -> RecordField<Record, Value>;
template <class Record, class Value>
RecordField(const char*, const char*, Value Record::*) -> RecordField<Record, Value>;

// The fields of a record, in the order they are written: `Fields<R>::each(visit)` calls
// `visit(field)` for each. `absent(r)`, where given, says that a nested record is none
// (null in JSON, None in Python).
template <class Record>
struct Fields;

// A record whose fields are named here, and one of them that may be none.
template <class T>
concept ResultRecord = requires {
  sizeof(Fields<T>);
};
template <class T>
concept MaybeAbsent = ResultRecord<T> && requires(const T& r) {
  Fields<T>::absent(r);
};

template <>
struct Fields<CaptureFinding> {
  template <class Visit>
  static void each(Visit&& visit) {
    using R = CaptureFinding;
    visit(RecordField{"code", "code", &R::code});
    visit(RecordField{"level", "level", &R::level});
    visit(RecordField{"message", "message", &R::message});
    visit(RecordField{"line", "line", &R::line});
    visit(RecordField{"count", "count", &R::count});
    visit(RecordField{"answered", nullptr, &R::answered});
  }
};

template <>
struct Fields<CaptureTakeReport> {
  template <class Visit>
  static void each(Visit&& visit) {
    using R = CaptureTakeReport;
    visit(RecordField{"take", "take", &R::take});
    visit(RecordField{"rows", "rows", &R::rows});
    visit(RecordField{"firstFrame", "first_frame", &R::firstFrame});
    visit(RecordField{"lastFrame", "last_frame", &R::lastFrame});
    visit(RecordField{"frames", "frames", &R::frameCount});
    visit(RecordField{"file", "file_name", &R::fileName, FIELD_NAME});
  }
};

template <>
struct Fields<CaptureSegmentReport> {
  template <class Visit>
  static void each(Visit&& visit) {
    using R = CaptureSegmentReport;
    visit(RecordField{"name", "name", &R::name, FIELD_NAME});
    visit(RecordField{"file", "file_name", &R::fileName, FIELD_NAME});
    visit(RecordField{"rows", "rows", &R::rows});
    visit(RecordField{"firstFrame", "first_frame", &R::firstFrame});
    visit(RecordField{"lastFrame", "last_frame", &R::lastFrame});
    visit(RecordField{"takes", nullptr, &R::takes});
  }
};

template <>
struct Fields<ConversionAccountEntry> {
  template <class Visit>
  static void each(Visit&& visit) {
    using R = ConversionAccountEntry;
    visit(RecordField{"quantity", "quantity", &R::quantity});
    visit(RecordField{"declared", "declared", &R::declared, FIELD_OPTIONAL});
    visit(RecordField{"assumed", "assumed", &R::assumed, FIELD_OPTIONAL});
    visit(RecordField{"used", "used", &R::used});
    visit(RecordField{"option", "option", &R::option, FIELD_OPTIONAL});
  }
};

template <>
struct Fields<VerifyFault> {
  template <class Visit>
  static void each(Visit&& visit) {
    using R = VerifyFault;
    visit(RecordField{"segment", "segment", &R::segment});
    visit(RecordField{"take", "take", &R::take});
    visit(RecordField{"file", "file", &R::file});
    visit(RecordField{"channel", "channel", &R::channel});
    visit(RecordField{"key", "key", &R::key});
    visit(RecordField{"frame", "frame", &R::frame});
  }
  static bool absent(const VerifyFault& fault) {
    return fault.segment.empty();
  }
};

template <>
struct Fields<VerifyResult> {
  template <class Visit>
  static void each(Visit&& visit) {
    using R = VerifyResult;
    constexpr unsigned JOINT = FIELD_OPTIONAL | FIELD_PYTHON_TEXT;
    visit(RecordField{"error", "error", &R::error, FIELD_OPTIONAL});
    visit(RecordField{"passed", "passed", &R::passed});
    visit(RecordField{"toleranceMm", "tolerance_mm", &R::toleranceMm});
    visit(RecordField{"reduceToleranceMm", "reduce_tolerance_mm", &R::reduceToleranceMm});
    visit(RecordField{"segments", "segments", &R::segments});
    visit(RecordField{"frames", "frames", &R::frames});
    visit(RecordField{"maxDistance", "max_distance", &R::maxDistance});
    visit(RecordField{"maxDistanceMm", "max_distance_mm", &R::maxDistanceMm});
    visit(RecordField{"unitsKnown", "units_known", &R::unitsKnown});
    visit(RecordField{"distanceJoint", "distance_joint", &R::distanceJoint, JOINT});
    visit(RecordField{"distanceFrame", "distance_frame", &R::distanceFrame});
    visit(RecordField{"maxRotationDegrees", "max_rotation_degrees", &R::maxRotationDegrees});
    visit(RecordField{"rotationJoint", "rotation_joint", &R::rotationJoint, JOINT});
    visit(RecordField{"rotationFrame", "rotation_frame", &R::rotationFrame});
    visit(RecordField{"maxDistanceBoundMm", "max_distance_bound_mm", &R::maxDistanceBoundMm});
    visit(RecordField{"maxBoundMm", "max_bound_mm", &R::maxBoundMm});
    visit(RecordField{"worstRatio", "worst_ratio", &R::worstRatio});
    visit(RecordField{"worstDistanceMm", "worst_distance_mm", &R::worstDistanceMm});
    visit(RecordField{"worstBoundMm", "worst_bound_mm", &R::worstBoundMm});
    visit(RecordField{"worstJoint", "worst_joint", &R::worstJoint, JOINT});
    visit(RecordField{"worstFrame", "worst_frame", &R::worstFrame});
    visit(RecordField{"boundedJoints", "bounded_joints", &R::boundedJoints});
    visit(RecordField{"farOffJoints", "far_off_joints", &R::farOffJoints});
    visit(RecordField{"otherOptionsLikely", "other_options_likely", &R::otherOptionsLikely});
    visit(RecordField{"atKeys", "at_keys", &R::atKeys});
    visit(RecordField{"deviation", "deviation", &R::deviation});
    visit(RecordField{"deviationMm", "deviation_mm", &R::deviationMm});
    visit(RecordField{"deviationJoint", "deviation_joint", &R::deviationJoint, JOINT});
    visit(RecordField{"deviationFrame", "deviation_frame", &R::deviationFrame});
    visit(RecordField{"deviationFrames", "deviation_frames", &R::deviationFrames});
    visit(RecordField{"framesAfterLastKey", "frames_after_last_key", &R::framesAfterLastKey});
    visit(RecordField{"afterLastKeyMm", "after_last_key_mm", &R::afterLastKeyMm});
    visit(RecordField{"afterLastKeyJoint", "after_last_key_joint", &R::afterLastKeyJoint, JOINT});
    visit(RecordField{"afterLastKeyFrame", "after_last_key_frame", &R::afterLastKeyFrame});
    visit(RecordField{"keysWritten", "keys_written", &R::keysWritten});
    visit(RecordField{"keysOneKeyPerFrame", "keys_one_key_per_frame", &R::keysOneKeyPerFrame});
    visit(RecordField{"bytesWritten", "bytes_written", &R::bytesWritten});
    visit(RecordField{"bytesOneKeyPerFrame", "bytes_one_key_per_frame", &R::bytesOneKeyPerFrame});
    visit(RecordField{"fault", "fault", &R::fault});
  }
};

}  // namespace pellmora
