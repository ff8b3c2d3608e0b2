#include "host/report_text.h"

#include <cmath>
#include <string_view>

#include "host/host_services.h"
#include "pellmora/text/char_class.h"
#include "pellmora/text/shortest_format.h"
#include "pellmora/text/utf8.h"

namespace pellmora {
namespace {

// True for the code points that move or reorder what follows them on a terminal: the
// bidirectional embeddings, overrides, isolates and marks.
bool isBidiMark(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void appendEscape(const char* form, unsigned value, int digits, std::string* out) {
  static const char HEX[] = "0123456789abcdef";
  *out += form;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *out += HEX[(value >> shift) & 0xF];
}

// `text` with every control character escaped (line ends kept): C0, DEL and C1, whether
// encoded or as a lone byte; and every bidirectional mark: "\x1b", "\x9b", "\u202e".
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t n = text::decodeUtf8(text, &c);
    if (n == 0) {
      // A byte that is not UTF-8 stays as it is (a Latin-1 name shows as the terminal
      // reads it), unless an 8-bit terminal would take it for a control (0x80 to 0x9f).
      const auto byte = static_cast<unsigned char>(text[0]);
      if (byte < 0xA0) {
        appendEscape("\\x", byte, 2, &out);
      } else {
        out += text[0];
      }
      text.remove_prefix(1);
      continue;
    }
    if (c == '\n') {
      out += '\n';
    } else if (c < 0x20 || c == 0x7F) {
      appendEscape("\\x", static_cast<unsigned>(c), 2, &out);
    } else if ((c >= 0x80 && c < 0xA0) || isBidiMark(c)) {
      appendEscape("\\u", static_cast<unsigned>(c), 4, &out);
    } else {
      out.append(text.data(), n);
    }
    text.remove_prefix(n);
  }
  return out;
}

// The shortest text that reads back as `value`, the same in every locale.
std::string realText(double value) {
  char buffer[text::SHORTEST_TEXT_SIZE];
  char* end = text::formatShortest(buffer, buffer + sizeof buffer, value);
  return end != nullptr ? std::string(buffer, end) : std::string();
}

// A figure of the proof for people: three significant digits (JSON carries them all).
std::string figureText(double value) {
  if (!std::isfinite(value) || value == 0) return realText(value);
  const double scale = std::pow(10.0, 2 - std::floor(std::log10(std::fabs(value))));
  const double rounded = std::round(value * scale) / scale;
  return realText(std::isfinite(rounded) ? rounded : value);
}

// The findings, one a line: "  warning CODE: message", the line added where the message
// does not say it. With `briefNotes` the notes come as one line of codes.
void appendFindings(const CaptureReport& report, bool warningsOnly, bool briefNotes,
                    std::string* text) {
  std::vector<std::string> noteCodes;
  for (const CaptureFinding& f : report.findings) {
    const bool warning = f.level == FindingLevel::WARNING;
    if (warningsOnly && !warning) continue;
    // After a conversion, a note an option answered is what was done; the notes line
    // lists only those that still stand.
    if (!warning && briefNotes && f.answered) {
      *text += "  " + f.message + "\n";
      continue;
    }
    if (!warning && briefNotes) {
      noteCodes.push_back(f.code);
      continue;
    }
    *text += std::string(warning ? "  warning " : "  note ") + f.code;
    const std::string where = "line " + std::to_string(f.line);
    if (f.line > 0 && f.message.find(where) == std::string::npos) *text += ", " + where;
    *text += ": " + f.message + "\n";
  }
  if (!noteCodes.empty()) {
    *text += "  " + std::string(noteCodes.size() == 1 ? "note: " : "notes: ") +
             joinedNames(noteCodes, "") + " (--check says more)\n";
  }
}

std::string headerText(const CaptureReport& r) {
  const auto entry = [](const char* name, bool present, const std::string& value) {
    return std::string(name) + " " + (present ? value : "absent");
  };
  // A value the converter does not know: say what it uses instead.
  const auto used = [](const std::string& written, const std::string& effective) {
    return written.empty() || text::equalsIgnoringCase(written, effective)
               ? std::string()
               : " (uses " + effective + ")";
  };
  return "  " + entry("NumFrames", r.hasNumFrames, std::to_string(r.numFrames)) + ", " +
         entry("DataFrameRate", r.hasDataFrameRate, realText(r.dataFrameRate)) + ", " +
         entry("EulerRotationOrder", !r.eulerRotationOrder.empty(), r.eulerRotationOrder) +
         used(r.eulerRotationOrder, r.effectiveEulerRotationOrder) + ", " +
         entry("RotationUnits", !r.rotationUnits.empty(), r.rotationUnits) +
         used(r.rotationUnits, r.effectiveRotationUnits) + ", " +
         entry("CalibrationUnits", !r.calibrationUnits.empty(), r.calibrationUnits) + ", " +
         entry("ScaleFactor", r.hasScaleFactor, realText(r.scaleFactor)) + "\n";
}

// What --check found: the header, the frame numbering, the segments, the findings.
std::string checkText(const CaptureReport& r) {
  std::string text = headerText(r);
  text += "  frames from " + std::to_string(r.frameBase) + ", " +
          plural(static_cast<long long>(r.segments.size()), "segment", "segments") +
          (r.segments.empty() ? "\n" : ":\n");
  for (const CaptureSegmentReport& s : r.segments) {
    text += "    " + s.name + " -> " + s.fileName + ": " + plural(s.rows, "row", "rows");
    if (s.rows > 0) {
      text += ", frames " + std::to_string(s.firstFrame) + " to " + std::to_string(s.lastFrame);
    }
    if (s.takes.size() > 1)
      text += ", " + plural(static_cast<long long>(s.takes.size()), "take", "takes");
    text += "\n";
  }
  text += "  output: about " + std::to_string(r.outputBytes) + " bytes of motion files\n";
  appendFindings(r, false, false, &text);
  text += "  " + plural(countFindings(r, FindingLevel::WARNING), "warning", "warnings") + ", " +
          plural(countFindings(r, FindingLevel::NOTE), "note", "notes") + "\n";
  return text;
}

// The account, one line a quantity: "  key rate: declared 30; 25 keys per second (...)".
std::string accountText(const CaptureOutcome& o) {
  std::string text;
  for (const ConversionAccountEntry& e : o.account) {
    text += "  " + e.quantity + ": declared " + (e.declared.empty() ? "none" : e.declared);
    if (!e.assumed.empty()) text += ", assumed " + e.assumed;
    text += "; " + e.used;
    if (!e.option.empty()) text += " (--" + e.option + ")";
    text += "\n";
  }
  return text;
}

// The proof's lines: the largest joint distance and its bound, the joint nearest its
// bound, the largest rotation difference, and the verdict.
std::string verifyText(const CaptureOutcome& o) {
  if (!o.verified) return "";
  const VerifyResult& v = o.verify;
  if (!v.error.empty()) return "  proof failed: " + v.error + "\n";
  // Every take of a capture of several: its motion files and frames over all of them.
  const bool takes = o.report.takes > 1 && v.segments > static_cast<int>(o.report.segments.size());
  // A resampled conversion is proved at its keys.
  const char* one = v.atKeys ? "key" : "frame";
  const std::string at = std::string(", ") + one + " ";
  std::string text = std::string(v.atKeys ? "  proof at the keys: " : "  proof: ") +
                     (takes ? std::to_string(o.report.takes) + " takes, " +
                                  std::to_string(v.segments) + " motion files, " +
                                  plural(v.frames, one, v.atKeys ? "keys" : "frames") + " in all"
                            : std::to_string(v.segments) + " segments, " +
                                  plural(v.frames, one, v.atKeys ? "keys" : "frames")) +
                     "; largest joint distance " + figureText(v.maxDistance) +
                     " capture units = " + figureText(v.maxDistanceMm) + " mm" +
                     (v.unitsKnown ? "" : " (units unknown: mm assumed)");
  if (!v.distanceJoint.empty())
    text += " at " + v.distanceJoint + at + std::to_string(v.distanceFrame) + " (bound " +
            figureText(v.maxDistanceBoundMm) + " mm)";
  text += "; largest distance over its bound " + figureText(v.worstRatio) + " times";
  if (!v.worstJoint.empty())
    text += " at " + v.worstJoint + at + std::to_string(v.worstFrame) + " (" +
            figureText(v.worstDistanceMm) + " mm of " + figureText(v.worstBoundMm) + " mm)";
  text += "; largest rotation difference " + figureText(v.maxRotationDegrees) + " degrees";
  if (!v.rotationJoint.empty())
    text += " at " + v.rotationJoint + at + std::to_string(v.rotationFrame);
  text += std::string("\n  proof ") + (v.passed ? "passed" : "FAILED") +
          " (each joint within the motion files' precision, up to " + figureText(v.maxBoundMm) +
          " mm, plus " + figureText(v.toleranceMm) + " mm" +
          (v.reduceToleranceMm > 0.0
               ? ", plus " + figureText(v.reduceToleranceMm) + " mm: reduced within it"
               : std::string()) +
          ")\n";
  if (v.atKeys || v.keysWritten != v.keysOneKeyPerFrame) {
    text += "  keys written " + std::to_string(v.keysWritten) + " of " +
            std::to_string(v.keysOneKeyPerFrame) + " with one key per frame (" +
            figureText(v.keysOneKeyPerFrame > 0 ? static_cast<double>(v.keysWritten) /
                                                      static_cast<double>(v.keysOneKeyPerFrame)
                                                : 0.0) +
            "), bytes " + std::to_string(v.bytesWritten) + " of " +
            std::to_string(v.bytesOneKeyPerFrame) + "\n";
  }
  if (v.atKeys) {
    text += "  between the keys, at the capture frames (" +
            plural(v.deviationFrames, "frame", "frames") + "): largest joint distance " +
            figureText(v.deviationMm) + " mm";
    if (!v.deviationJoint.empty())
      text += " at " + v.deviationJoint + ", frame " + std::to_string(v.deviationFrame);
    if (v.framesAfterLastKey > 0) {
      text += "; after the last key, its value held (" +
              plural(v.framesAfterLastKey, "frame", "frames") +
              "): " + figureText(v.afterLastKeyMm) + " mm";
      if (!v.afterLastKeyJoint.empty())
        text += " at " + v.afterLastKeyJoint + ", frame " + std::to_string(v.afterLastKeyFrame);
    }
    text += " (measured, not judged)\n";
  }
  if (!v.passed && !v.fault.segment.empty())
    text += "  error starts at " + verifyFaultText(v.fault) + "\n";
  if (!v.passed && v.otherOptionsLikely)
    text += "  " + std::to_string(v.farOffJoints) + " of " + std::to_string(v.boundedJoints) +
            " joints are more than 100 times their bound: the files may have been made with "
            "other options\n";
  return text;
}

// The error line of a proof that did not pass, after `lead`; "" otherwise.
std::string proofErrors(const CaptureOutcome& o, const std::string& lead) {
  if (!o.verified || o.verify.passed) return "";
  const VerifyResult& v = o.verify;
  if (!v.error.empty()) return lead + "proof failed: " + v.error + "\n";
  std::string text = lead + "proof failed: joint " + v.worstJoint + " off by " +
                     figureText(v.worstDistanceMm) + " mm at " + (v.atKeys ? "key " : "frame ") +
                     std::to_string(v.worstFrame) + " (bound " + figureText(v.worstBoundMm) +
                     " mm, tolerance " + figureText(v.toleranceMm + v.reduceToleranceMm) + " mm)";
  if (!v.fault.segment.empty()) text += "; the error starts at " + verifyFaultText(v.fault);
  if (v.distanceJoint != v.worstJoint)
    text += "; farthest off: " + v.distanceJoint + ", " + figureText(v.maxDistanceMm) + " mm";
  if (v.otherOptionsLikely) text += "; the files may have been made with other options";
  return text + "\n";
}

// What a conversion did: refused, or the result and the files; then the findings.
std::string conversionText(const CaptureOutcome& o) {
  std::string text;
  if (!o.refused.empty()) {
    text += "  not converted: " + o.refused + "\n";
  } else if (o.ran) {
    text +=
        "  result " + std::to_string(o.result) + ": " + hostResultText(o.result, o.reason) + "\n";
    for (const auto& name : o.created) text += "  created  " + o.directory + name + "\n";
    for (const auto& name : o.replaced) text += "  replaced " + o.directory + name + "\n";
    for (const auto& name : o.notWritten) text += "  not written: " + o.directory + name + "\n";
    if (o.created.empty() && o.replaced.empty()) text += "  no motion file created or replaced\n";
    text += "  " + std::to_string(o.created.size()) + " created, " +
            std::to_string(o.replaced.size()) + " replaced\n";
    if (o.changed) {
      text +=
          "  the capture changed during the conversion: the files above may mix its old "
          "and new data\n";
    }
    text += verifyText(o);
  }
  text += accountText(o);
  appendFindings(o.report, false, true, &text);
  return text;
}

std::string rawOutcomeText(const CaptureOutcome& o, bool quiet) {
  if (quiet) {
    if (!o.read || !hasWarnings(o.report)) return "";
    std::string text = o.path + "\n";
    appendFindings(o.report, true, false, &text);
    return text;
  }
  const std::string text = o.path + "\n";
  if (!o.read) return text + "  " + o.error + "\n";
  return text +
         (o.converting
              ? conversionText(o)
              : checkText(o.report) +
                    (o.refused.empty() ? ""
                                       : "  the conversion would refuse it: " + o.refused + "\n") +
                    accountText(o) + verifyText(o));
}

std::string rawOutcomeErrors(const CaptureOutcome& o) {
  const std::string lead = "pellmora-host: " + o.path + ": ";
  if (!o.read) return lead + o.error + "\n";
  std::string text;
  if (!o.converting)
    return (o.refused.empty() ? "" : lead + "the conversion would refuse it: " + o.refused + "\n") +
           proofErrors(o, lead);
  if (!o.refused.empty()) return lead + "not converted: " + o.refused + "\n";
  if (!o.ran) return "";
  if (o.result != ACTIVATION_OK) {
    text += lead + "result " + std::to_string(o.result) + " (" +
            hostResultText(o.result, o.reason) + ")\n";
  }
  if (o.changed) {
    std::vector<std::string> written = o.created;
    written.insert(written.end(), o.replaced.begin(), o.replaced.end());
    text += lead + "changed during the conversion" +
            (written.empty() ? std::string()
                             : "; written from it: " + joinedNames(written, o.directory)) +
            "\n";
  }
  if (!o.notWritten.empty()) {
    text += lead + "not written: " + joinedNames(o.notWritten, o.directory) + "\n";
  }
  text += proofErrors(o, lead);
  if (o.created.empty() && o.replaced.empty()) {
    // The warnings explain an empty run that succeeded; a failed run says its own reason
    // above (a full disk is no fault of the capture's).
    std::vector<std::string> codes;
    for (const CaptureFinding& f : o.report.findings) {
      if (f.level == FindingLevel::WARNING && o.result == ACTIVATION_OK) codes.push_back(f.code);
    }
    text += lead + "no motion file written" +
            (codes.empty() ? std::string() : " (" + joinedNames(codes, "") + ")") + "\n";
  }
  return text;
}

}  // namespace

std::string outcomeText(const CaptureOutcome& o, bool quiet) {
  return printable(rawOutcomeText(o, quiet));
}

std::string outcomeErrors(const CaptureOutcome& o) {
  return printable(rawOutcomeErrors(o));
}

}  // namespace pellmora
