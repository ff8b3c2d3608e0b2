/*
 * Builds a capture outcome from fixed values, scaled only by the segment count, and compares two
 * outcomes through the host's own text, error and JSON functions rather than member by member.
 */
#pragma once

// Capture outcomes for the host's tests: one with every field set, and the comparison of
// two by everything the host prints of them.

#include <gtest/gtest.h>

#include <string>

#include "host/capture_run.h"
#include "host/report_json.h"
#include "host/report_text.h"

namespace pellmora::testing {

// Gives an empty string for a report without segments, so an outcome built with zero segments gets
// empty joint names instead of an out-of-range read.
inline std::string name0(const CaptureOutcome& o) {
  return o.report.segments.empty() ? std::string() : o.report.segments[0].name;
}

// An outcome with every field set, and bytes that are not UTF-8 in its names.
inline CaptureOutcome fullOutcome(const std::string& path, int segments) {
  CaptureOutcome o;
  o.path = path;
  o.converting = true;
  o.read = true;
  o.report.hasNumFrames = true;
  o.report.numFrames = 12;
  o.report.hasDataFrameRate = true;
  o.report.dataFrameRate = 29.97;
  o.report.eulerRotationOrder = "ZYX";
  o.report.calibrationUnits = "mm";
  o.report.frameBase = 0;
  for (int i = 0; i < segments; ++i) {
    // The lone byte 0xE9 followed by an ASCII digit is never valid UTF-8; the index keeps the
    // names distinct.
    const std::string name = "Kn\xe9" + std::to_string(i);
    o.report.segments.push_back({name, name + ".mot", 12, 0, 11});
  }
  o.report.findings.push_back({"frame-gap", FindingLevel::WARNING, "frames 3 to 4", 40, 2});
  o.report.findings.push_back({"key-rate", FindingLevel::NOTE, "plays slower", 0, 0});
  o.directory = "out/";
  o.ran = true;
  o.result = 3;
  o.created = {"A.mot"};
  o.replaced = {"B.mot"};
  o.notWritten = {"C.mot"};
  o.verified = true;
  VerifyResult& v = o.verify;
  v.passed = true;
  v.segments = segments;
  v.frames = 4;
  // Needs the segments already pushed above, since the name comes from the first of them.
  v.distanceJoint = v.worstJoint = v.rotationJoint = name0(o);
  v.maxDistance = v.maxDistanceMm = 0.001;
  v.atKeys = true;
  v.deviationJoint = v.afterLastKeyJoint = name0(o);
  v.deviation = v.deviationMm = 12.5;
  v.deviationFrame = 7;
  v.deviationFrames = 10;
  v.framesAfterLastKey = 2;
  v.afterLastKeyMm = 20.25;
  v.afterLastKeyFrame = 11;
  // The LL factor makes the product long long: 2 segments give 48 here and 144 below.
  v.keysWritten = 24LL * segments;
  v.keysOneKeyPerFrame = 72LL * segments;
  v.bytesWritten = 900;
  v.bytesOneKeyPerFrame = 2700;
  return o;
}

inline void expectSame(const CaptureOutcome& a, const CaptureOutcome& b) {
  EXPECT_EQ(outcomeText(a, false), outcomeText(b, false));
  EXPECT_EQ(outcomeErrors(a), outcomeErrors(b));
  // CBOR is compared as bytes, so names that are not UTF-8 need no text dump, which would reject
  // them.
  EXPECT_EQ(Json::to_cbor(outcomeJson(a)), Json::to_cbor(outcomeJson(b)));
  EXPECT_EQ(a.report.hasScaleFactor, b.report.hasScaleFactor);
  EXPECT_EQ(a.report.rotationUnits, b.report.rotationUnits);
}

}  // namespace pellmora::testing
