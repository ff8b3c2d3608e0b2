// Reference results for the Python tests, computed by the library's own
// functions one record at a time:
//
//   pellmora_py_reference COMMAND [ARG...] < input > output
//
// Input and output are raw native float32 records: each input record of the
// command's size gives one output record. `evaluate FILE CHANNEL` reads a motion
// file and evaluates one of its channels at each input time; `check FILE`
// prints the capture check's report as text.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "pellmora/check/capture_check.h"
#include "pellmora/convert/pipeline.h"
#include "pellmora/envelope/envelope.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/motion/motion_reader.h"
#include "pellmora/rotation/euler.h"
#include "pellmora/rotation/quat.h"
#include "pellmora/run/file_check.h"

namespace {

using pellmora::EulerAngles;
using pellmora::Quat;

// One row of the command table. Sizes count floats, not bytes: `run` reads inSize floats from its
// first pointer and writes outSize floats to its second. Its third points at the ARGs after the
// command name, of which main has made sure there are `arguments`. main looks the row up by name
// and calls `run` once per input record.
struct Command {
  const char* name;
  int arguments;
  std::size_t inSize;
  std::size_t outSize;
  std::function<void(const float*, float*, char**)> run;
};

Quat quatAt(const float* p) {
  return {p[0], p[1], p[2], p[3]};
}

// The store overloads fix the component order of the output records. They write to `p` without a
// bound, so a command's outSize must cover what its lambda stores.
void store(const Quat& q, float* p) {
  const float v[4] = {q.x, q.y, q.z, q.w};
  std::copy(v, v + 4, p);
}

// Only the three angles go out; the rotation order is not part of the record, as the caller chose
// it on the command line.
void store(const EulerAngles& e, float* p) {
  const float v[3] = {e.x, e.y, e.z};
  std::copy(v, v + 3, p);
}

void store(const pellmora::Vec3& v, float* p) {
  const float c[3] = {v.x, v.y, v.z};
  std::copy(c, c + 3, p);
}

// The rotation order is the first ARG. Commands that call this declare one argument, so args[0]
// exists by the time they run.
int order(char** args) {
  return std::atoi(args[0]);
}

// The lambdas capture nothing and keep no state between records. The numbers after each name are
// arguments, inSize and outSize; they must agree with the indices used in the lambda below them.
std::vector<Command> commands() {
  return {
      {"euler-to-quat", 1, 3, 4,
       [](const float* in, float* out, char** args) {
         const EulerAngles e = pellmora::makeEuler(in[0], in[1], in[2], order(args));
         Quat q{};
         pellmora::eulerToQuat(&e, &q);
         store(q, out);
       }},
      {"euler-to-matrix", 1, 3, 16,
       [](const float* in, float* out, char** args) {
         const EulerAngles e = pellmora::makeEuler(in[0], in[1], in[2], order(args));
         pellmora::HMatrix m{};
         pellmora::eulerToMatrix(&e, &m);
         // The matrix is copied as stored, so its memory order is the record's order; sizeof m.m
         // has to equal the 16 floats declared for the command.
         std::memcpy(out, m.m, sizeof m.m);
       }},
      {"euler-from-matrix", 1, 16, 3,
       [](const float* in, float* out, char** args) {
         pellmora::HMatrix m{};
         std::memcpy(m.m, in, sizeof m.m);
         EulerAngles e{};
         pellmora::eulerFromMatrix(&m, order(args), &e);
         store(e, out);
       }},
      {"euler-from-quat", 1, 4, 3,
       [](const float* in, float* out, char** args) {
         const Quat q = quatAt(in);
         EulerAngles e{};
         pellmora::eulerFromQuat(&q, order(args), &e);
         store(e, out);
       }},
      // The converter's chain, one frame per call.
      {"capture-hpb", 2, 3, 3,
       [](const float* in, float* out, char** args) {
         // Only the rotation is filled in; the frame's other fields stay zero, and only the
         // rotation of the result is written out.
         pellmora::HtrFrame frame{};
         std::copy(in, in + 3, frame.rotation);
         pellmora::MotionFrame motion{};
         // A frame count of 1 lets single structs stand in for arrays. The two ARGs are the names
         // of the rotation order and the units, turned into the library's codes here.
         pellmora::motionFramesFromCapture(&frame, 1, pellmora::htrRotationOrderIndex(args[0]),
                                           pellmora::htrRotationUnitsValue(args[1]), &motion);
         std::copy(motion.rotation, motion.rotation + 3, out);
       }},
      {"quat-normalize", 0, 4, 4,
       [](const float* in, float* out, char**) {
         const Quat q = quatAt(in);
         Quat r{};
         pellmora::quatNormalize(&q, &r);
         store(r, out);
       }},
      {"quat-inverse", 0, 4, 4,
       [](const float* in, float* out, char**) {
         const Quat q = quatAt(in);
         Quat r{};
         pellmora::quatInverse(&q, &r);
         store(r, out);
       }},
      {"quat-multiply", 0, 8, 4,
       [](const float* in, float* out, char**) {
         const Quat a = quatAt(in);
         // The record holds two quaternions back to back: floats 0 to 3 are the left operand and 4
         // to 7 the right.
         const Quat b = quatAt(in + 4);
         Quat r{};
         pellmora::quatMultiply(&a, &b, &r);
         store(r, out);
       }},
      {"quat-to-mat3", 0, 4, 9,
       [](const float* in, float* out, char**) {
         const Quat q = quatAt(in);
         pellmora::Mat3 m{};
         pellmora::quatToMat3(&q, &m);
         std::copy(m.m, m.m + 9, out);
       }},
      {"mat3-to-quat", 0, 9, 4,
       [](const float* in, float* out, char**) {
         pellmora::Mat3 m{};
         std::copy(in, in + 9, m.m);
         Quat r{};
         pellmora::mat3ToQuat(&m, &r);
         store(r, out);
       }},
      {"axis-angle-to-quat", 0, 4, 4,
       [](const float* in, float* out, char**) {
         // Float 0 is the angle and floats 1 to 3 the axis, the same layout quat-to-axis-angle
         // writes.
         const pellmora::Vec3 axis{in[1], in[2], in[3]};
         Quat r{};
         pellmora::axisAngleToQuat(in[0], &axis, &r);
         store(r, out);
       }},
      // Input: the quaternion and the axis the output starts from.
      {"quat-to-axis-angle", 0, 7, 4,
       [](const float* in, float* out, char**) {
         const Quat q = quatAt(in);
         // The axis is preset from floats 4 to 6, so if the library leaves it unwritten the output
         // shows the input axis, not an arbitrary value.
         pellmora::Vec3 axis{in[4], in[5], in[6]};
         pellmora::quatToAxisAngle(&q, &out[0], &axis);
         store(axis, out + 1);
       }},
      {"quat-angle-between", 0, 11, 4,
       [](const float* in, float* out, char**) {
         const Quat a = quatAt(in);
         const Quat b = quatAt(in + 4);
         // Floats 0 to 3 and 4 to 7 are the two quaternions, and 8 to 10 preset the axis. The
         // output is the angle followed by the axis.
         pellmora::Vec3 axis{in[8], in[9], in[10]};
         out[0] = pellmora::quatAngleBetween(&a, &b, &axis);
         store(axis, out + 1);
       }},
  };
}

// Reads standard input to its end in blocks of up to 1024 floats. fread counts whole items, so 1
// to 3 stray bytes at the end are not returned as a float.
std::vector<float> readInput() {
  std::vector<float> data;
  float buffer[1024];
  std::size_t n = 0;
  while ((n = std::fread(buffer, sizeof(float), 1024, stdin)) > 0) {
    data.insert(data.end(), buffer, buffer + n);
  }
  return data;
}

// Returns the exit status. The flush is part of the test because buffered output may fail only
// when it is really written. An empty result succeeds, as 0 items written equals a size of 0.
int writeOutput(const std::vector<float>& out) {
  if (std::fwrite(out.data(), sizeof(float), out.size(), stdout) != out.size() ||
      std::fflush(stdout) != 0) {
    std::fputs("pellmora_py_reference: cannot write the output\n", stderr);
    return 1;
  }
  return 0;
}

// The check report of a capture, one line per item:
//   header NumFrames DataFrameRate EulerRotationOrder RotationUnits CalibrationUnits ScaleFactor
//   base FRAME_BASE
//   segment NAME FILE ROWS FIRST LAST
//   finding CODE LEVEL LINE COUNT MESSAGE
// fields separated by tabs, an absent header entry as "-", numbers as %.17g.
int check(const char* path) {
  pellmora::CaptureReport report;
  std::string error;
  if (!pellmora::checkCaptureFile(path, &report, &error, {}, pellmora::commandAdviceOf)) {
    std::fprintf(stderr, "pellmora_py_reference: %s\n", error.c_str());
    return 1;
  }
  // Only the header's text fields use this; segment names are printed as they are, even when
  // empty.
  const auto text = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
  std::string numFrames = report.hasNumFrames ? std::to_string(report.numFrames) : "-";
  // The dash stays unless the header has the entry. 17 significant digits bring a double back
  // exactly, and the longest such text, 24 characters like -1.2345678901234567e-308, fits the
  // buffer.
  char rate[32] = "-";
  char scale[32] = "-";
  if (report.hasDataFrameRate)
    (void)std::snprintf(rate, sizeof rate, "%.17g", report.dataFrameRate);
  if (report.hasScaleFactor) (void)std::snprintf(scale, sizeof scale, "%.17g", report.scaleFactor);
  // The temporary strings made by text() live until the end of this statement, so their c_str
  // pointers are valid throughout the call.
  std::printf("header\t%s\t%s\t%s\t%s\t%s\t%s\n", numFrames.c_str(), rate,
              text(report.eulerRotationOrder).c_str(), text(report.rotationUnits).c_str(),
              text(report.calibrationUnits).c_str(), scale);
  std::printf("base\t%d\n", report.frameBase);
  for (const pellmora::CaptureSegmentReport& s : report.segments) {
    std::printf("segment\t%s\t%s\t%lld\t%d\t%d\n", s.name.c_str(), s.fileName.c_str(), s.rows,
                s.firstFrame, s.lastFrame);
  }
  // The level words are the ones pythonValue gives for a FindingLevel in records.h, so both sides
  // can be compared as text.
  for (const pellmora::CaptureFinding& f : report.findings) {
    std::printf("finding\t%s\t%s\t%d\t%lld\t%s\n", f.code.c_str(),
                f.level == pellmora::FindingLevel::WARNING ? "warning" : "note", f.line, f.count,
                f.message.c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Evaluates the file's own envelope directly, whereas the Python binding evaluates a copied and
// relinked one; equal results therefore also cover that copying.
int evaluate(const char* path, int channel) {
  pellmora::MotionFile motion{};
  // The channel is checked first, so a bad number fails without reading the file and cannot index
  // motion.channels.
  if (channel < 0 || channel >= pellmora::MOTION_CHANNEL_COUNT ||
      pellmora::readMotionFile(path, &motion, nullptr) != pellmora::MOTION_READ_OK) {
    std::fputs("pellmora_py_reference: cannot read that channel\n", stderr);
    return 1;
  }
  const std::vector<float> times = readInput();
  std::vector<float> out;
  out.reserve(times.size());
  for (float t : times) {
    out.push_back(pellmora::evaluateEnvelope(motion.channels[channel], t));
  }
  // The envelopes are needed until the last evaluation, so they are freed only after the loop.
  pellmora::freeMotionFile(&motion);
  return writeOutput(out);
}

}  // namespace

// Exit status is 0 on success, 1 when reading, checking or writing fails, and 2 for wrong usage.
// The two commands that take a file are handled before the table of record commands.
int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "check") == 0) {
    return check(argv[2]);
  }
  if (argc == 4 && std::strcmp(argv[1], "evaluate") == 0) {
    return evaluate(argv[2], std::atoi(argv[3]));
  }
  for (const Command& command : commands()) {
    // argc is tested first, so argv[1] is not compared when no command was given; the loop then
    // runs out and the usage text is printed.
    if (argc < 2 || std::strcmp(argv[1], command.name) != 0) {
      continue;
    }
    if (argc != 2 + command.arguments) {
      std::fputs("pellmora_py_reference: wrong number of arguments\n", stderr);
      return 2;
    }
    const std::vector<float> in = readInput();
    // The division drops an incomplete last record: 10 floats for a command of size 4 make 2
    // records, and the last 2 floats are ignored.
    const std::size_t records = in.size() / command.inSize;
    std::vector<float> out(records * command.outSize);
    for (std::size_t r = 0; r < records; ++r) {
      // Input and output advance by their own sizes. For euler-to-quat, record 2 reads from float
      // 6 and writes from float 8.
      command.run(in.data() + r * command.inSize, out.data() + r * command.outSize, argv + 2);
    }
    return writeOutput(out);
  }
  std::fputs("usage: pellmora_py_reference COMMAND [ARG...] < input > output\n", stderr);
  return 2;
}
