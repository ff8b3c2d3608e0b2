// Synthetic HTR captures for the benchmarks.

#include "bench/capture_gen.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pellmora::bench {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double FRAME_RATE = 120.0;

// A small self-contained generator (SplitMix64), enough for test data.
struct SeedSequence {
  std::uint64_t state;
};

std::uint64_t nextBits(SeedSequence* seq) {
  seq->state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = seq->state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Returns a double uniformly drawn from [lo, hi).
double drawUniform(SeedSequence* seq, double lo, double hi) {
  double unit = static_cast<double>(nextBits(seq) >> 11) * 0x1.0p-53;
  return lo + (hi - lo) * unit;
}

struct Wave {
  double amplitude;
  double frequency;  // cycles per second
  double phase;      // radians
};

// One channel: a rest value, an optional steady drift and three waves.
struct Channel {
  double rest;
  double drift;  // units per second
  std::array<Wave, 3> waves;
};

struct Segment {
  std::string name;
  std::string parent;
  std::array<Channel, 6> channels;  // Tx Ty Tz Rx Ry Rz
  double boneLength;
};

// Names of a typical body; longer captures continue with numbered joints.
constexpr std::array<std::string_view, 18> BODY_NAMES = {
    "Hips",      "LowerBack",   "Chest",    "Neck",          "Head",       "LeftShoulder",
    "LeftArm",   "LeftForearm", "LeftHand", "RightShoulder", "RightArm",   "RightForearm",
    "RightHand", "LeftThigh",   "LeftShin", "LeftFoot",      "RightThigh", "RightShin"};

Channel makeChannel(SeedSequence* seq, double rest, double amplitude, double drift) {
  Channel c{rest, drift, {}};
  for (Wave& w : c.waves) {
    w.amplitude = drawUniform(seq, 0.2, 1.0) * amplitude;
    w.frequency = drawUniform(seq, 0.05, 1.5);
    w.phase = drawUniform(seq, 0.0, 2.0 * PI);
  }
  return c;
}

std::vector<Segment> makeSegments(int segmentCount, std::uint64_t seed) {
  SeedSequence seq{seed};
  std::vector<Segment> segments(static_cast<std::size_t>(segmentCount));
  for (int s = 0; s < segmentCount; ++s) {
    Segment& seg = segments[static_cast<std::size_t>(s)];
    if (s < static_cast<int>(BODY_NAMES.size())) {
      seg.name = BODY_NAMES[static_cast<std::size_t>(s)];
    } else {
      char buf[32];
      (void)std::snprintf(buf, sizeof buf, "Joint%03d", s);  // fits: s < 10^9
      seg.name = buf;
    }
    seg.parent = s == 0 ? "GLOBAL" : segments[static_cast<std::size_t>((s - 1) / 2)].name;
    bool root = s == 0;
    // The root walks forward and sways; the others hold a bone offset and wobble.
    double offset = drawUniform(&seq, 5.0, 40.0);
    seg.channels[0] =
        makeChannel(&seq, root ? 0.0 : drawUniform(&seq, -10.0, 10.0), root ? 30.0 : 0.5, 0.0);
    seg.channels[1] = makeChannel(&seq, root ? 950.0 : offset, root ? 20.0 : 0.5, 0.0);
    seg.channels[2] = makeChannel(&seq, 0.0, root ? 15.0 : 0.5, root ? 1300.0 : 0.0);
    for (int a = 3; a < 6; ++a) {
      seg.channels[static_cast<std::size_t>(a)] =
          makeChannel(&seq, drawUniform(&seq, -20.0, 20.0), drawUniform(&seq, 5.0, 40.0), 0.0);
    }
    seg.boneLength = offset;
  }
  return segments;
}

double channelValue(const Channel* c, double t) {
  double v = c->rest + c->drift * t;
  for (const Wave& w : c->waves) {
    v += w.amplitude * std::sin(2.0 * PI * w.frequency * t + w.phase);
  }
  return v;
}

// Output gathered in blocks of about a megabyte; numbers formatted without the locale.
struct Sink {
  CaptureSink deliver;
  void* context;
  std::string buffer;
};

void flushSink(Sink* sink) {
  if (!sink->buffer.empty()) {
    sink->deliver(sink->context, sink->buffer);
  }
  sink->buffer.clear();
}

void put(Sink* sink, std::string_view text) {
  sink->buffer.append(text);
  if (sink->buffer.size() >= (1u << 20)) {
    flushSink(sink);
  }
}

void putInt(Sink* sink, long value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  put(sink, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void putFixed(Sink* sink, double value, int decimals) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  // Keep the rows free of "-0.0000": a vendor writer prints the rounded value.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string_view::npos) {
    text.remove_prefix(1);
  }
  put(sink, text);
}

void writeSections(Sink* sink, const CaptureOptions* opt, const std::vector<Segment>& segments) {
  put(sink, "# Synthetic HTR capture (pellmora-make-capture, seed ");
  putInt(sink, static_cast<long>(opt->seed));
  put(sink,
      ")\n[Header]\n# KeyWord<space>Value<CR>\nFileType htr\nDataType HTRS\nFileVersion "
      "1\nNumSegments ");
  putInt(sink, static_cast<long>(segments.size()));
  put(sink, "\nNumFrames ");
  putInt(sink, opt->frames);
  put(sink,
      "\nDataFrameRate 120\nEulerRotationOrder ZYX\nCalibrationUnits mm\nRotationUnits Degrees\n"
      "GlobalAxisofGravity Y\nBoneLengthAxis Y\nScaleFactor 1.00\n"
      "[SegmentNames&Hierarchy]\n# ObjectName<tab>ParentObjectName<CR>\n");
  for (const Segment& seg : segments) {
    put(sink, seg.name);
    put(sink, "\t");
    put(sink, seg.parent);
    put(sink, "\n");
  }
  put(sink,
      "[BasePosition]\n# "
      "ObjectName<tab>Tx<tab>Ty<tab>Tz<tab>Rx<tab>Ry<tab>Rz<tab>BoneLength<CR>\n");
  for (const Segment& seg : segments) {
    put(sink, seg.name);
    for (const Channel& c : seg.channels) {
      put(sink, "\t");
      putFixed(sink, c.rest, opt->decimals);
    }
    put(sink, "\t");
    putFixed(sink, seg.boneLength, opt->decimals);
    put(sink, "\n");
  }
  for (const Segment& seg : segments) {
    put(sink, "[");
    put(sink, seg.name);
    put(sink, "]\n# Tx<tab>Ty<tab>Tz<tab>Rx<tab>Ry<tab>Rz<tab>BoneScaleFactor<CR>\n");
    for (long f = 0; f < opt->frames; ++f) {
      double t = static_cast<double>(f) / FRAME_RATE;
      putInt(sink, opt->firstFrame + f);
      for (const Channel& c : seg.channels) {
        put(sink, "\t");
        putFixed(sink, channelValue(&c, t), opt->decimals);
      }
      put(sink, "\t");
      putFixed(sink, 1.0, opt->decimals);
      put(sink, "\n");
    }
  }
  put(sink, "[EndOfFile]\n");
}

// The same motion as a BVH capture: joints nested as the HTR hierarchy nests them.
void writeBvh(Sink* sink, const CaptureOptions* opt, const std::vector<Segment>& segments) {
  put(sink, "HIERARCHY\n");
  const auto count = static_cast<long>(segments.size());
  // Parent s has children 2s + 1 and 2s + 2 (makeSegments), so a depth-first walk by index.
  std::vector<long> stack = {0};
  std::vector<int> visits(segments.size(), 0);
  std::vector<long> order;  // the joints in hierarchy order, as the frame lines list them
  while (!stack.empty()) {
    const long s = stack.back();
    const Segment& seg = segments[static_cast<std::size_t>(s)];
    int& seen = visits[static_cast<std::size_t>(s)];
    const std::string indent(stack.size() - 1, '\t');
    if (seen == 0) {
      order.push_back(s);
      put(sink, indent);
      put(sink, s == 0 ? "ROOT " : "JOINT ");
      put(sink, seg.name);
      put(sink, "\n");
      put(sink, indent);
      put(sink, "{\n");
      put(sink, indent);
      put(sink, "\tOFFSET");
      for (int k = 0; k < 3; ++k) {
        put(sink, " ");
        putFixed(sink, seg.channels[static_cast<std::size_t>(k)].rest, opt->decimals);
      }
      put(sink, s == 0 ? "\n" + indent +
                             "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation "
                             "Xrotation\n"
                       : "\n" + indent + "\tCHANNELS 3 Zrotation Yrotation Xrotation\n");
    }
    const long child = 2 * s + 1 + seen;
    if (seen < 2 && child < count) {
      ++seen;
      stack.push_back(child);
      continue;
    }
    if (2 * s + 1 >= count) {
      for (const std::string_view piece : {"\tEnd Site\n", "\t{\n", "\t\tOFFSET 0 "}) {
        put(sink, indent);
        put(sink, piece);
      }
      putFixed(sink, seg.boneLength, opt->decimals);
      put(sink, " 0\n");
      put(sink, indent);
      put(sink, "\t}\n");
    }
    put(sink, indent);
    put(sink, "}\n");
    stack.pop_back();
  }
  put(sink, "MOTION\nFrames: ");
  putInt(sink, opt->frames);
  put(sink, "\nFrame Time: 0.0083333\n");
  for (long f = 0; f < opt->frames; ++f) {
    const double t = static_cast<double>(f) / FRAME_RATE;
    for (const long s : order) {
      const Segment& seg = segments[static_cast<std::size_t>(s)];
      if (s == 0) {
        for (std::size_t k = 0; k < 3; ++k) {
          if (k > 0) put(sink, " ");
          putFixed(sink, channelValue(&seg.channels[k], t), opt->decimals);
        }
      }
      for (const std::size_t k : {5, 4, 3}) {
        put(sink, " ");
        putFixed(sink, channelValue(&seg.channels[k], t), opt->decimals);
      }
    }
    put(sink, "\n");
  }
}

}  // namespace

void writeCapture(const CaptureOptions* opt, CaptureSink deliver, void* context) {
  Sink sink{deliver, context, {}};
  const std::vector<Segment> segments = makeSegments(static_cast<int>(opt->segments), opt->seed);
  if (opt->bvh) {
    writeBvh(&sink, opt, segments);
  } else {
    writeSections(&sink, opt, segments);
  }
  flushSink(&sink);
}

std::string makeCapture(const CaptureOptions* opt) {
  std::string text;
  writeCapture(
      opt,
      [](void* context, std::string_view piece) {
        static_cast<std::string*>(context)->append(piece);
      },
      &text);
  return text;
}

std::vector<float> captureRotations(const CaptureOptions* opt) {
  std::vector<Segment> segments = makeSegments(static_cast<int>(opt->segments), opt->seed);
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(opt->frames) * segments.size() * 3);
  for (const Segment& seg : segments) {
    for (long f = 0; f < opt->frames; ++f) {
      double t = static_cast<double>(f) / FRAME_RATE;
      for (std::size_t a = 3; a < 6; ++a) {
        out.push_back(static_cast<float>(channelValue(&seg.channels[a], t)));
      }
    }
  }
  return out;
}

}  // namespace pellmora::bench
