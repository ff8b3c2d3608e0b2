#pragma once

// What a conversion may do beyond its default: the options record the
// pipeline takes, how its values are read from text (the host's command line,
// the module's environment, Python), and how they are settled against one
// capture's header. With every option at its default the motion files are
// byte for byte those of a conversion without options.
//
//   key-rate   25 (default) | capture | a positive number of keys per second;
//              key i at i / rate. "capture" takes DataFrameRate, and 25
//              (assumed) when the capture gives none usable.
//   unwrap     each key's heading, pitch and bank chosen among the
//              equivalent solutions as the one nearest the previous key.
//   units      capture (default: positions x 0.0001) | metres (x the length
//              of CalibrationUnits in metres x ScaleFactor) | a positive
//              number (x that number).
//   with-base  each segment's base pose composed into its motion (pose.h).
//   rows       relative (default: each row a change from the base pose) |
//              whole (each row the segment's whole local transform, pose.h):
//              how with-base, the proof and the viewer pose the rows; alone it
//              changes no motion file, and under it with-base adds only what
//              the rows do not give.
//   take       0: every take of the capture; N from 1 up: only take N
//              (htr_frames.h), its files named as in a conversion of every take.
//   resample   keys at i / rate over the take's duration, frame f standing for
//              f / DataFrameRate (25 assumed when it gives none usable), each
//              key's value taken from the capture at its time (resample.h).
//   reduce     the fewest keys per channel that keep every joint within
//              a distance and its world rotation within an angle of the
//              capture's at every key time (reduce.h); TOL "0.5mm,0.05deg".
//   fill-gaps  each run of frames holding the missing-data marker filled from
//              the nearest good frames (gap_fill.h).
//   up         capture (default: the capture's axes as they are) | y: a capture
//              declaring Z up turned to Y up by the rotation UP_Z_TO_Y outside
//              each root's whole transform; a Y-up or undeclared one as it is;
//              X up, or an axis not read, refused.

#include <string>
#include <string_view>
#include <vector>

#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_skeleton.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/pose/pose.h"

namespace pellmora {

// How the key rate is chosen.
inline constexpr int KEY_RATE_DEFAULT = 0;  // 25 keys per second
inline constexpr int KEY_RATE_CAPTURE = 1;  // the capture's DataFrameRate
inline constexpr int KEY_RATE_NUMBER = 2;   // ConversionOptions::keyRate

// How positions are scaled.
inline constexpr int UNITS_CAPTURE = 0;  // x 0.0001
inline constexpr int UNITS_METRES = 1;   // to metres by CalibrationUnits and ScaleFactor
inline constexpr int UNITS_NUMBER = 2;   // x ConversionOptions::unitsScale

// The key rates and position scales a conversion takes: keys distinct and
// finite for every frame number, positions within the key line's room.
inline constexpr double MIN_KEY_RATE = 0.001;
inline constexpr double MAX_KEY_RATE = 100000.0;
inline constexpr double MAX_UNITS_SCALE = 1000.0;

// Which way up the motion is written.
inline constexpr int UP_CAPTURE = 0;  // the capture's axes as they are
inline constexpr int UP_Y = 1;        // Y up: a Z-up capture turned

// The turn of a Z-up capture to Y up, for column vectors: R(-90 degrees about X),
// (x, y, z) -> (x, z, -y). A rotation, not a swap of two axes (a mirror), so the
// capture keeps its handedness and every rotation its sense; the one that keeps X.
inline constexpr double UP_Z_TO_Y[3][3] = {{1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, -1.0, 0.0}};

// The environment variables the module's boundary reads the options from.
inline constexpr const char* KEY_RATE_VARIABLE = "PELLMORA_KEY_RATE";
inline constexpr const char* UNWRAP_VARIABLE = "PELLMORA_UNWRAP";
inline constexpr const char* UNITS_VARIABLE = "PELLMORA_UNITS";
inline constexpr const char* WITH_BASE_VARIABLE = "PELLMORA_WITH_BASE";
inline constexpr const char* TAKE_VARIABLE = "PELLMORA_TAKE";
inline constexpr const char* FILL_GAPS_VARIABLE = "PELLMORA_FILL_GAPS";
inline constexpr const char* RESAMPLE_VARIABLE = "PELLMORA_RESAMPLE";
inline constexpr const char* UP_VARIABLE = "PELLMORA_UP";
inline constexpr const char* REDUCE_VARIABLE = "PELLMORA_REDUCE";

// The default tolerance of a reduction, and the range each part takes.
inline constexpr double REDUCE_DEFAULT_MM = 0.5;
inline constexpr double REDUCE_DEFAULT_DEGREES = 0.05;
inline constexpr double REDUCE_MIN_MM = 0.001;
inline constexpr double REDUCE_MAX_MM = 1000.0;
inline constexpr double REDUCE_MIN_DEGREES = 0.0001;
inline constexpr double REDUCE_MAX_DEGREES = 10.0;
inline constexpr const char* ROWS_VARIABLE = "PELLMORA_ROWS";

// The highest take number an option may ask for.
inline constexpr int MAX_TAKE = 1000000;

struct ConversionOptions {
  int keyRateMode = KEY_RATE_DEFAULT;
  double keyRate = 25.0;  // with KEY_RATE_NUMBER: keys per second, positive and finite
  bool unwrap = false;
  int unitsMode = UNITS_CAPTURE;
  double unitsScale = 0.0001;  // with UNITS_NUMBER: position per file unit
  bool withBase = false;
  int take = 0;                                   // 0: every take; N: only take N
  bool fillGaps = false;                          // fill frames marked missing
  double resampleRate = 0.0;                      // 0: one key per frame; else keys per second
  int rows = POSE_ROWS_RELATIVE;                  // POSE_ROWS_RELATIVE or POSE_ROWS_WHOLE (pose.h)
  int up = UP_CAPTURE;                            // UP_CAPTURE or UP_Y
  bool reduce = false;                            // the fewest keys within the tolerance below
  double reduceMillimetres = REDUCE_DEFAULT_MM;   // joint distance
  double reduceDegrees = REDUCE_DEFAULT_DEGREES;  // world rotation of each joint
};

// True when the key rate, resample, unwrap, units, with-base and up options are at
// their defaults (the take and the gap fill aside): the motion files are then keyed,
// scaled and posed as by a conversion without options.
bool conversionOptionsAreDefault(const ConversionOptions* options);

// The names of the options whose values are read below, as a refusal names them.
inline constexpr const char* KEY_RATE_OPTION = "key-rate";
inline constexpr const char* RESAMPLE_OPTION = "resample";
inline constexpr const char* UNITS_OPTION = "units";
inline constexpr const char* REDUCE_OPTION = "reduce";
inline constexpr const char* UP_OPTION = "up";
inline constexpr const char* ROWS_OPTION = "rows";

// Why an option's value cannot be used: which option, and the rest of the sentence
// (`reason`, e.g. "\"fast\" is not a number ..."), so that a caller names the option as
// its users spell it. The std::string forms below say "OPTION REASON".
struct OptionRefusal {
  const char* option = "";
  std::string reason;
};
int parseKeyRateOption(std::string_view text, ConversionOptions* options, OptionRefusal* refusal);
int parseResampleOption(std::string_view text, ConversionOptions* options, OptionRefusal* refusal);
int parseUnitsOption(std::string_view text, ConversionOptions* options, OptionRefusal* refusal);
int parseReduceOption(std::string_view text, ConversionOptions* options, OptionRefusal* refusal);
int parseUpOption(std::string_view text, ConversionOptions* options, OptionRefusal* refusal);
int parseRowsOption(std::string_view text, ConversionOptions* options, OptionRefusal* refusal);

// Reads a key-rate value: "25", "capture" or a decimal number from
// MIN_KEY_RATE to MAX_KEY_RATE.
// Returns 1, or 0 with a sentence naming the value in `error`.
int parseKeyRateOption(std::string_view text, ConversionOptions* options, std::string* error);

// Reads a resample value: a decimal number from MIN_KEY_RATE to MAX_KEY_RATE.
// Returns 1, or 0 with a sentence naming the value in `error`.
int parseResampleOption(std::string_view text, ConversionOptions* options, std::string* error);

// Reads a reduce tolerance and turns the reduction on: "default" (0.5 mm and
// 0.05 degrees), or one or both of "<number>mm" (REDUCE_MIN_MM to REDUCE_MAX_MM)
// and "<number>deg" (REDUCE_MIN_DEGREES to REDUCE_MAX_DEGREES) separated by a
// comma, a bare number meaning millimetres; a part left out keeps its default.
// Returns 1, or 0 with a sentence naming the value in `error`.
int parseReduceOption(std::string_view text, ConversionOptions* options, std::string* error);

// The tolerance of `options` as parseReduceOption reads it ("0.5mm,0.05deg").
std::string reduceToleranceText(const ConversionOptions* options);

// Reads a units value: "capture", "metres" (or "meters") or a positive
// decimal number up to MAX_UNITS_SCALE. Returns 1, or 0 with a sentence in `error`.
int parseUnitsOption(std::string_view text, ConversionOptions* options, std::string* error);

// Reads an up value: "capture" or "y" (or "Y"). Returns 1, or 0 with a sentence in `error`.
int parseUpOption(std::string_view text, ConversionOptions* options, std::string* error);

// Reads a rows value: "relative" or "whole". Returns 1, or 0 with a sentence in `error`.
int parseRowsOption(std::string_view text, ConversionOptions* options, std::string* error);

// The rows option as the library names it: "rows=whole", or "" for the default.
std::string rowsOptionText(const ConversionOptions* options);

// Reads a yes/no value of `name`: "1", "yes", "true", "on" or "0", "no",
// "false", "off" (lower case). Returns 1, or 0 with a sentence in `error`.
int parseSwitchOption(std::string_view text, const char* name, bool* value, std::string* error);

// Reads the text of PELLMORA_TAKE and PELLMORA_FILL_GAPS (null when unset)
// into `options`, which keeps its fields for an unset or empty variable.
// PELLMORA_TAKE: a decimal take number from 1 to MAX_TAKE, or 0 for every
// take; PELLMORA_FILL_GAPS: "1" fills, "0" does not. Returns false, leaving
// `options` as it was, when either holds anything else.
[[nodiscard]] bool conversionOptionsFromText(const char* take, const char* fillGaps,
                                             ConversionOptions* options);

// A variable's text by its name, null when it is unset: how a caller hands the library
// the variables it read (the module's boundary: its environment).
using VariableLookup = const char* (*)(const char* name);

// Reads PELLMORA_KEY_RATE, PELLMORA_UNWRAP, PELLMORA_UNITS, PELLMORA_WITH_BASE,
// PELLMORA_TAKE, PELLMORA_FILL_GAPS, PELLMORA_RESAMPLE, PELLMORA_ROWS, PELLMORA_UP and
// PELLMORA_REDUCE, as `variable` gives
// them, into `options`, which keeps its fields for an unset or empty variable (so a fresh record
// gets the defaults). Returns 1, or 0 with a sentence naming the variable in `error` and `options`
// as it was, when a value cannot be used.
int conversionOptionsFromVariables(VariableLookup variable, ConversionOptions* options,
                                   std::string* error);

// The length of one `units` (a CalibrationUnits value) in metres: mm, cm, dm,
// m, km, in, ft, yd (also the long names and "meters"/"metres"), each
// optionally after a number and "/" ("1/10.000 m": a tenth of a metre) or
// before it. Returns 1 with `metres` set, 0 for units it does not know.
int lengthUnitMetres(std::string_view units, double* metres);

// SettledConversion::upDeclared of a capture that declares no up axis, and of one
// whose GlobalAxisofGravity is not X, Y or Z.
inline constexpr int UP_UNDECLARED = -1;
inline constexpr int UP_UNREAD = -2;

// One option settled against one capture: the value the conversion uses and
// what the capture declared.
struct SettledConversion {
  // Keys per second; with resampling, the rate the capture's frames stand for.
  double keyRate = 25.0;
  bool keyRateAssumed = false;    // "capture" or resample asked, none usable: 25 assumed
  double resampleRate = 0.0;      // 0: one key per frame; else the keys per second written
  double positionScale = 0.0001;  // motion position per file unit
  bool unwrap = false;
  bool withBase = false;
  bool reduce = false;  // the keys reduced within the two tolerances below
  double reduceMillimetres = REDUCE_DEFAULT_MM;
  double reduceDegrees = REDUCE_DEFAULT_DEGREES;
  // The capture's GlobalAxisofGravity: 0 X, 1 Y, 2 Z; UP_UNDECLARED, UP_UNREAD.
  int upDeclared = UP_UNDECLARED;
  bool turnUp = false;  // up y on a Z-up capture: each root's motion turned by UP_Z_TO_Y
  int rows = POSE_ROWS_RELATIVE;
  bool isDefault = true;  // every option at its default, or without effect: today's bytes
  // The capture's header, as the skeleton reader took it.
  double declaredFrameRate = 0.0;  // 0: none usable
  std::string calibrationUnits;    // "mm" when none
  double scaleFactor = 1.0;
  double metresPerFileUnit = 0.001;  // CalibrationUnits x ScaleFactor; assumed mm when unknown
  bool unitsKnown = true;
  // With withBase, turnUp or reduce: the capture's rig (reading the rows as `rows` says,
  // turning its roots with turnUp), and each section's segment in it.
  SkeletonRig rig;
  std::vector<int> sectionSegment;
};

// Settles `options` for the capture `capture` (its first `sectionCount`
// sections) that htrScanNoted scanned into `notes`: reads the header and,
// with `withBase`, the skeleton. Returns 1, or 0 with a sentence in `error` (resample with a
// key-rate number, which would re-time the frames it takes its values from; units metres with
// CalibrationUnits it does not know; with-base on a capture whose skeleton
// cannot be read or lacks a section's segment; up y on a capture declaring X up
// or an axis not read, or one with a root that has no section to carry the turn).
int settleConversion(const WorkArea* capture, const HtrScanNotes* notes, int sectionCount,
                     const ConversionOptions* options, SettledConversion* settled,
                     std::string* error);

// UP_Z_TO_Y as a transform.
RigidTransform upTurn();

}  // namespace pellmora
