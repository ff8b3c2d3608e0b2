#include "tools/plot/svg_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pellmora/channel/channel.h"
#include "pellmora/envelope/envelope.h"
#include "pellmora/motion/motion_reader.h"
#include "pellmora/testing/scratch_dir.h"
#include "tools/plot/plot_sampling.h"

namespace pellmora {
namespace {

// A small XML reader, just enough to take the picture apart again: elements, attributes
// and text; it fails on anything not well formed (unclosed or crossed tags, bad quoting,
// repeated attributes).
struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::vector<XmlElement> children;
  std::string text;
};

class XmlReader {
 public:
  explicit XmlReader(const std::string& text) : text_(text) {}

  bool readDocument(XmlElement* root) {
    skipSpace();
    if (text_.compare(pos_, 5, "<?xml") == 0) {
      std::size_t end = text_.find("?>", pos_);
      if (end == std::string::npos) {
        return false;
      }
      pos_ = end + 2;
    }
    skipSpace();
    if (!readElement(root)) {
      return false;
    }
    skipSpace();
    return pos_ == text_.size();
  }

 private:
  bool readElement(XmlElement* element) {
    if (!take('<')) {
      return false;
    }
    element->name = readName();
    if (element->name.empty()) {
      return false;
    }
    for (;;) {
      skipSpace();
      if (take('/')) {
        return take('>');
      }
      if (take('>')) {
        break;
      }
      std::string name = readName();
      if (name.empty() || !take('=') || !take('"')) {
        return false;
      }
      std::size_t end = text_.find('"', pos_);
      if (end == std::string::npos || element->attributes.count(name) != 0) {
        return false;
      }
      std::string value = text_.substr(pos_, end - pos_);
      if (value.find('<') != std::string::npos) {
        return false;
      }
      element->attributes[name] = value;
      pos_ = end + 1;
    }
    for (;;) {
      if (pos_ >= text_.size()) {
        return false;
      }
      if (text_.compare(pos_, 2, "</") == 0) {
        pos_ += 2;
        return readName() == element->name && take('>');
      }
      if (text_[pos_] == '<') {
        element->children.emplace_back();
        if (!readElement(&element->children.back())) {
          return false;
        }
      } else {
        element->text.push_back(text_[pos_++]);
      }
    }
  }

  std::string readName() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                   text_[pos_] == '-' || text_[pos_] == ':')) {
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }
  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void skipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
      ++pos_;
    }
  }

  const std::string& text_;
  std::size_t pos_ = 0;
};

void collect(const XmlElement& element, const std::string& name, const std::string& cssClass,
             std::vector<const XmlElement*>* found) {
  if (element.name == name) {
    auto it = element.attributes.find("class");
    std::string classes = it == element.attributes.end() ? "" : " " + it->second + " ";
    if (cssClass.empty() || classes.find(" " + cssClass + " ") != std::string::npos) {
      found->push_back(&element);
    }
  }
  for (const XmlElement& child : element.children) {
    collect(child, name, cssClass, found);
  }
}

std::vector<const XmlElement*> find(const XmlElement& root, const std::string& name,
                                    const std::string& cssClass = "") {
  std::vector<const XmlElement*> found;
  collect(root, name, cssClass, &found);
  return found;
}

std::vector<double> numbers(const std::string& text) {
  std::vector<double> out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (*p == ' ' || *p == ',') {
      ++p;
      continue;
    }
    double value = 0;
    std::from_chars_result result = std::from_chars(p, end, value);
    EXPECT_EQ(result.ec, std::errc()) << text;
    if (result.ec != std::errc()) {
      break;
    }
    out.push_back(value);
    p = result.ptr;
  }
  return out;
}

double attrNumber(const XmlElement& element, const char* name) {
  std::vector<double> values = numbers(element.attributes.at(name));
  return values.empty() ? NAN : values[0];
}

// An envelope in test storage: keys of shape TCB at the given times and values.
struct TestEnvelope {
  std::vector<EnvelopeKey> keys;
  Envelope envelope{};

  TestEnvelope(std::vector<float> times, std::vector<float> values) : keys(times.size()) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      keys[i] = EnvelopeKey{};
      keys[i].time = times[i];
      keys[i].value = values[i];
      keys[i].prev = i > 0 ? &keys[i - 1] : nullptr;
      keys[i].next = i + 1 < keys.size() ? &keys[i + 1] : nullptr;
    }
    envelope.keys = keys.empty() ? nullptr : keys.data();
    envelope.keyCount = static_cast<int>(keys.size());
    envelope.preBehavior = BEHAVIOR_CONSTANT;
    envelope.postBehavior = BEHAVIOR_CONSTANT;
  }
  TestEnvelope(const TestEnvelope&) = delete;
};

// A segment of `frames` keys 1/25 s apart, like a converter output: moving positions and
// rotations (radians), constant scale.
struct TestMotion {
  std::vector<TestEnvelope*> owned;
  const Envelope* channels[PLOT_CHANNEL_COUNT];

  explicit TestMotion(int frames, float phase = 0.0f) {
    for (int c = 0; c < PLOT_CHANNEL_COUNT; ++c) {
      std::vector<float> times, values;
      int count = c >= 6 ? 1 : frames;
      for (int i = 0; i < count; ++i) {
        float t = static_cast<float>(i / 25.0);
        times.push_back(t);
        values.push_back(c >= 6 ? 1.0f
                                : static_cast<float>(c + 1) *
                                      std::sin(t * 3 + static_cast<float>(c) + phase));
      }
      owned.push_back(new TestEnvelope(times, values));
      channels[c] = &owned.back()->envelope;
    }
  }
  ~TestMotion() {
    for (TestEnvelope* e : owned) {
      delete e;
    }
  }
};

PlotSegment makeSegment(const char* name, const Envelope* const* channels, int samples = 0) {
  PlotSegment segment;
  segment.name = name;
  samplePlotSegment(channels, samples, &segment);
  return segment;
}

XmlElement parse(const std::string& svg) {
  XmlElement root;
  XmlReader reader(svg);
  EXPECT_TRUE(reader.readDocument(&root)) << "not well formed";
  EXPECT_EQ(root.name, "svg");
  return root;
}

// The data points of a polyline, mapped back from pixels through its panel's frame and axis
// ranges.
struct Curve {
  std::vector<double> times;
  std::vector<double> values;
  double timeTolerance;
  double valueTolerance;
};

Curve readCurve(const XmlElement& panel, const XmlElement& polyline) {
  const XmlElement* frame = nullptr;
  for (const XmlElement& child : panel.children) {
    if (child.name == "rect" && child.attributes.at("class") == "frame") {
      frame = &child;
    }
  }
  EXPECT_NE(frame, nullptr);
  double x = attrNumber(*frame, "x");
  double y = attrNumber(*frame, "y");
  double width = attrNumber(*frame, "width");
  double height = attrNumber(*frame, "height");
  std::vector<double> timeRange = numbers(panel.attributes.at("data-time-range"));
  std::vector<double> valueRange = numbers(panel.attributes.at("data-value-range"));
  std::vector<double> points = numbers(polyline.attributes.at("points"));
  Curve curve;
  // Pixels are written with two decimals, the frame too: at most 0.01 px off in all.
  curve.timeTolerance = 0.011 * (timeRange[1] - timeRange[0]) / width;
  curve.valueTolerance = 0.011 * (valueRange[1] - valueRange[0]) / height;
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    curve.times.push_back(timeRange[0] + (points[i] - x) / width * (timeRange[1] - timeRange[0]));
    curve.values.push_back(valueRange[0] +
                           (y + height - points[i + 1]) / height * (valueRange[1] - valueRange[0]));
  }
  return curve;
}

// Checks every curve of every panel against the envelopes it was drawn from: the point count,
// the first and last time (the key range), and the value range of the envelope evaluated at
// the same times, in degrees for the rotations.
void expectCurvesMatch(const XmlElement& segmentGroup, const Envelope* const* channels, int samples,
                       double spanHi) {
  std::vector<const XmlElement*> panels = find(segmentGroup, "g", "panel");
  ASSERT_EQ(panels.size(), 3u);
  const char* panelNames[3] = {"Position", "Rotation", "Scale"};
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(panels[p]->attributes.at("data-panel"), panelNames[p]);
    std::vector<const XmlElement*> lines = find(*panels[p], "polyline", "curve");
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      int c = p * 3 + i;
      SCOPED_TRACE(CHANNEL_NAMES[c]);
      EXPECT_EQ(lines[i]->attributes.at("data-channel"), CHANNEL_NAMES[c]);
      const Envelope* envelope = channels[c];
      int expectedCount = samples > 0 ? samples : defaultSampleCount(envelope->keyCount);
      Curve curve = readCurve(*panels[p], *lines[i]);
      ASSERT_EQ(curve.times.size(), static_cast<std::size_t>(expectedCount));

      double scale = p == 1 ? 180.0 / std::numbers::pi : 1.0;
      const EnvelopeKey* last = envelope->keys;
      while (last->next != nullptr) {
        last = last->next;
      }
      // Evenly spaced from the first to the last key; a one-key channel spans the others.
      double lo = envelope->keys->time;
      double hi = envelope->keyCount > 1 ? last->time : spanHi;
      int mismatches = 0;
      double valueLo = INFINITY, valueHi = -INFINITY;
      for (int k = 0; k < expectedCount; ++k) {
        float t = static_cast<float>(lo + (hi - lo) * k / (expectedCount - 1));
        double v = evaluateEnvelope(envelope, t) * scale;
        valueLo = std::min(valueLo, v);
        valueHi = std::max(valueHi, v);
        if (std::fabs(curve.times[k] - t) > curve.timeTolerance ||
            std::fabs(curve.values[k] - v) > curve.valueTolerance) {
          ++mismatches;
        }
      }
      EXPECT_EQ(mismatches, 0);
      EXPECT_NEAR(*std::min_element(curve.values.begin(), curve.values.end()), valueLo,
                  curve.valueTolerance);
      EXPECT_NEAR(*std::max_element(curve.values.begin(), curve.values.end()), valueHi,
                  curve.valueTolerance);
    }
  }
}

TEST(SvgPlot, OneSegmentHasThreePanelsWhoseCurvesMatchTheEnvelopes) {
  TestMotion motion(120);
  for (int samples : {0, 2, 37}) {
    SCOPED_TRACE(samples);
    PlotSegment segment = makeSegment("Hips", motion.channels, samples);
    std::string svg = renderPlotSvg(&segment, 1);
    XmlElement root = parse(svg);
    std::vector<const XmlElement*> titles = find(root, "title");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0]->text, "Hips");
    std::vector<const XmlElement*> heading = find(root, "text", "title");
    ASSERT_EQ(heading.size(), 1u);
    EXPECT_EQ(heading[0]->text, "Hips");
    std::vector<const XmlElement*> groups = find(root, "g", "segment");
    ASSERT_EQ(groups.size(), 1u);
    expectCurvesMatch(*groups[0], motion.channels, samples, 119 / 25.0);

    // Stacked: the frames share x and follow each other downwards.
    std::vector<const XmlElement*> frames = find(root, "rect", "frame");
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(attrNumber(*frames[0], "x"), attrNumber(*frames[2], "x"));
    EXPECT_LT(attrNumber(*frames[0], "y") + attrNumber(*frames[0], "height"),
              attrNumber(*frames[1], "y"));
    EXPECT_LT(attrNumber(*frames[1], "y") + attrNumber(*frames[1], "height"),
              attrNumber(*frames[2], "y"));
  }
}

TEST(SvgPlot, RotationsAreDrawnInDegreesAndConstantChannelsSayTheirValue) {
  TestEnvelope heading({0.0f, 1.0f}, {static_cast<float>(std::numbers::pi / 2),
                                      static_cast<float>(std::numbers::pi / 2)});
  TestEnvelope ramp({0.0f, 1.0f}, {0.0f, 2.0f});
  TestEnvelope one({0.0f}, {1.0f});
  const Envelope* channels[PLOT_CHANNEL_COUNT] = {&ramp.envelope,    &ramp.envelope, &ramp.envelope,
                                                  &heading.envelope, &ramp.envelope, &ramp.envelope,
                                                  &one.envelope,     &one.envelope,  &one.envelope};
  PlotSegment segment = makeSegment("Chest", channels);
  XmlElement root = parse(renderPlotSvg(&segment, 1));
  std::vector<const XmlElement*> panels = find(root, "g", "panel");
  ASSERT_EQ(panels.size(), 3u);

  Curve h = readCurve(*panels[1], *find(*panels[1], "polyline", "curve")[0]);
  for (double v : h.values) {
    EXPECT_NEAR(v, 90.0, h.valueTolerance);
  }
  // A one-key scale channel spans the segment's time range.
  Curve sx = readCurve(*panels[2], *find(*panels[2], "polyline", "curve")[0]);
  ASSERT_EQ(sx.times.size(), 2u);
  EXPECT_NEAR(sx.times[0], 0.0, sx.timeTolerance);
  EXPECT_NEAR(sx.times[1], 1.0, sx.timeTolerance);

  std::vector<std::string> legend;
  for (const XmlElement* text : find(root, "text", "legend")) {
    legend.push_back(text->text);
  }
  std::vector<std::string> expected = {"X",    "Y",     "Z",     "heading = 90", "pitch",
                                       "bank", "X = 1", "Y = 1", "Z = 1"};
  EXPECT_EQ(legend, expected);
}

// Few keys get full markers; more, a small one at every key while they lie apart (a
// resampled or reduced file shows where its keys are); one a frame over a long take, none.
// The three scale channels hold one key each: three full markers.
TEST(SvgPlot, KeysAreMarkedWhileTheyLieApart) {
  using Radii = std::map<std::string, std::size_t>;
  const int limit = PLOT_MARKER_KEY_LIMIT;
  const struct {
    int keys;  // on each of the six keyed channels, 1/25 s apart
    Radii marked;
  } cases[] = {
      {limit, {{"2.5", 6u * limit + 3u}}},
      {limit + 1, {{"1.5", 6u * (limit + 1)}, {"2.5", 3u}}},
      {100, {{"1.5", 600u}, {"2.5", 3u}}},  // about 8 px apart
      {1000, {{"2.5", 3u}}},                // under 1 px apart
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    TestMotion motion(c.keys);
    PlotSegment segment = makeSegment("S", motion.channels);
    const XmlElement root = parse(renderPlotSvg(&segment, 1));
    Radii marked;
    for (const XmlElement* circle : find(root, "circle", "key"))
      ++marked[circle->attributes.at("r")];
    EXPECT_EQ(marked, c.marked);
  }
}

TEST(SvgPlot, SeveralSegmentsMakeOneRowEach) {
  TestMotion a(50, 0.0f), b(80, 1.0f), c(20, 2.0f);
  std::vector<PlotSegment> segments = {makeSegment("Hips", a.channels),
                                       makeSegment("LeftUpLeg", b.channels),
                                       makeSegment("Head", c.channels)};
  std::string svg = renderPlotSvg(segments.data(), 3);
  XmlElement root = parse(svg);
  std::vector<const XmlElement*> groups = find(root, "g", "segment");
  ASSERT_EQ(groups.size(), 3u);
  const TestMotion* motions[3] = {&a, &b, &c};
  const char* names[3] = {"Hips", "LeftUpLeg", "Head"};
  const double spans[3] = {49 / 25.0, 79 / 25.0, 19 / 25.0};
  double previousRowY = -1;
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(names[s]);
    expectCurvesMatch(*groups[s], motions[s]->channels, 0, spans[s]);
    std::vector<const XmlElement*> name = find(*groups[s], "text", "name");
    ASSERT_EQ(name.size(), 1u);
    EXPECT_EQ(name[0]->text, names[s]);
    // A row: the three frames side by side at one height, below the previous row; one time
    // axis for the whole sheet.
    std::vector<const XmlElement*> frames = find(*groups[s], "rect", "frame");
    ASSERT_EQ(frames.size(), 3u);
    double y = attrNumber(*frames[0], "y");
    EXPECT_EQ(attrNumber(*frames[1], "y"), y);
    EXPECT_EQ(attrNumber(*frames[2], "y"), y);
    EXPECT_LT(attrNumber(*frames[0], "x") + attrNumber(*frames[0], "width"),
              attrNumber(*frames[1], "x"));
    EXPECT_GT(y, previousRowY);
    previousRowY = y;
    for (const XmlElement* panel : find(*groups[s], "g", "panel")) {
      EXPECT_EQ(panel->attributes.at("data-time-range"),
                find(root, "g", "panel")[0]->attributes.at("data-time-range"));
    }
  }
  EXPECT_EQ(find(root, "title")[0]->text, "3 segments");
}

TEST(SvgPlot, SameInputGivesSameBytes) {
  TestMotion a(64), b(64, 0.5f);
  std::vector<PlotSegment> segments = {makeSegment("A", a.channels), makeSegment("B", b.channels)};
  std::string first = renderPlotSvg(segments.data(), 2);
  std::vector<PlotSegment> again = {makeSegment("A", a.channels), makeSegment("B", b.channels)};
  EXPECT_EQ(renderPlotSvg(again.data(), 2), first);
  PlotSegment one = makeSegment("A", a.channels);
  EXPECT_EQ(renderPlotSvg(&one, 1), renderPlotSvg(&one, 1));
}

TEST(SvgPlot, OddNamesAndDamagedValuesStillGiveWellFormedSvg) {
  TestEnvelope empty({}, {});
  TestEnvelope broken({0.0f, 0.5f, 1.0f}, {0.0f, NAN, INFINITY});
  TestEnvelope flat({0.0f, 0.0f}, {3.0f, 3.0f});
  const Envelope* channels[PLOT_CHANNEL_COUNT] = {
      &empty.envelope, &broken.envelope, &flat.envelope,  &empty.envelope, &empty.envelope,
      &empty.envelope, &empty.envelope,  &empty.envelope, &empty.envelope};
  PlotSegment segment = makeSegment("a<b>&\"c'\x01\xff\xc3\xa9", channels);
  std::string svg = renderPlotSvg(&segment, 1);
  XmlElement root = parse(svg);
  EXPECT_EQ(find(root, "title")[0]->text, "a&lt;b&gt;&amp;&quot;c&apos;??\xc3\xa9");
  std::vector<const XmlElement*> lines = find(root, "polyline", "curve");
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0]->attributes.at("points"), "");
  // The samples where the curve is not a number are left out.
  std::vector<double> points = numbers(lines[1]->attributes.at("points"));
  EXPECT_GT(points.size(), 0u);
  EXPECT_LT(points.size(), 2u * defaultSampleCount(3));
  for (double v : points) {
    EXPECT_TRUE(std::isfinite(v));
  }
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
  std::vector<const XmlElement*> legend = find(root, "text", "legend");
  ASSERT_EQ(legend.size(), 9u);
  EXPECT_EQ(legend[0]->text, "X (no keys)");
  EXPECT_EQ(legend[2]->text, "Z = 3");

  // No segment at all is still a picture.
  XmlElement none = parse(renderPlotSvg(nullptr, 0));
  EXPECT_TRUE(find(none, "g", "panel").empty());
}

// Whatever numbers a damaged file that still reads holds (huge, tiny, not numbers, keys out
// of order), the picture stays well formed and every coordinate is a finite number.
TEST(SvgPlot, MutatedMotionFilesThatStillReadDrawWellFormedPictures) {
  testing::ScratchDir scratch;
  std::ifstream in(std::string(PELLMORA_SOURCE_DIR) + "/pellmora/motion/testdata/three_frames.mot");
  std::ostringstream seedText;
  seedText << in.rdbuf();
  const std::string seed = seedText.str();
  const char alphabet[] = "0123456789.-+eEnaif9";
  std::mt19937 random(1222);
  std::string path = scratch.path("mutated.mot");
  int drawn = 0;
  for (int round = 0; round < 200; ++round) {
    std::string text = seed;
    for (int i = 0; i < 3; ++i) {
      // Edit inside a key line's numbers, so that most files still read.
      std::size_t at = text.find("Key ", random() % text.size());
      if (at == std::string::npos) {
        continue;
      }
      at += 4 + random() % 12;
      text.insert(at, 1 + random() % 3, alphabet[random() % (sizeof alphabet - 1)]);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    MotionFile motion;
    if (readMotionFile(path.c_str(), &motion, nullptr) != MOTION_READ_OK) {
      continue;
    }
    PlotSegment segment;
    segment.name = "Mutated";
    samplePlotSegment(motion.channels, 6, &segment);
    freeMotionFile(&motion);
    std::string svg = renderPlotSvg(&segment, 1);
    XmlElement root = parse(svg);
    EXPECT_EQ(find(root, "g", "panel").size(), 3u);
    for (const XmlElement* line : find(root, "polyline", "curve")) {
      for (double v : numbers(line->attributes.at("points"))) {
        EXPECT_TRUE(std::isfinite(v));
      }
    }
    ++drawn;
  }
  EXPECT_GT(drawn, 50);
}

}  // namespace
}  // namespace pellmora
