#include "tools/plot/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "pellmora/channel/channel.h"
#include "tools/plot/plot_format.h"

namespace pellmora {

namespace {

// The three panels of a segment and the channels each one draws.
struct PanelSpec {
  const char* title;
  const char* unit;  // null for a unitless panel
  int firstChannel;
  const char* labels[3];
  const char* shortLabels[3];
};

constexpr PanelSpec PANELS[3] = {
    {"Position", "file units", 0, {"X", "Y", "Z"}, {"X", "Y", "Z"}},
    {"Rotation", "deg", 3, {"heading", "pitch", "bank"}, {"H", "P", "B"}},
    {"Scale", nullptr, 6, {"X", "Y", "Z"}, {"X", "Y", "Z"}},
};
static_assert(CHANNEL_NAME_COUNT == PLOT_CHANNEL_COUNT);

// Red, green and blue for the first, second and third channel of every panel.
constexpr const char* SERIES_CLASSES[3] = {"c0", "c1", "c2"};

constexpr const char* STYLE_SHEET =
    "text{fill:#222}"
    ".title{font-size:20px;font-weight:bold}"
    ".name{font-size:15px;font-weight:bold}"
    ".ptitle{font-size:13px;font-weight:bold}"
    ".legend{font-size:12px}"
    ".tick{font-size:11px;fill:#444}"
    ".frame{fill:none;stroke:#555;stroke-width:1}"
    ".grid{stroke:#e3e3e3;stroke-width:1}"
    ".zero{stroke:#bbb;stroke-width:1}"
    ".rule{stroke:#ccc;stroke-width:1}"
    ".curve{fill:none;stroke-width:1.5;stroke-linejoin:round;stroke-linecap:round}"
    ".key{fill:#fff;stroke-width:1.2}"
    ".c0{stroke:#d62728}.c1{stroke:#2a9d3a}.c2{stroke:#1f5fbf}";

struct Box {
  double x;
  double y;
  double width;
  double height;
};

// Where the cells go: one column of three panels for one segment, a row of three panels
// per segment for several, each row under its segment's name.
struct SheetLayout {
  bool sheet;
  double width;
  double height;
  double rowHeader;  // the height of a row's name line above its cells
  double cellWidth;
  double cellHeight;
  double cellGap;
  double plotTop;      // from the cell's top to its plot area: the header's height
  bool legendOwnLine;  // the legend goes under the panel title rather than beside it
  int timeTickTarget;
  int valueTickTarget;
};

constexpr double TOP = 58.0;
constexpr double MARGIN = 16.0;
constexpr double PLOT_LEFT = 62.0;
constexpr double PLOT_RIGHT = 14.0;
constexpr double PLOT_BOTTOM = 46.0;
// Generous average advances of the legend (12 px) and panel title (13 px bold) fonts; the
// SVG cannot measure text, so the header is laid out with these.
constexpr double LEGEND_CHAR_WIDTH = 7.2;
constexpr double TITLE_CHAR_WIDTH = 8.6;
constexpr double LEGEND_SWATCH = 23.0;  // the coloured line and the space after it
constexpr double LEGEND_GAP = 14.0;

double rowHeight(const SheetLayout& layout) {
  return layout.rowHeader + layout.cellHeight + layout.cellGap;
}

SheetLayout chooseLayout(int segmentCount) {
  SheetLayout layout{};
  layout.sheet = segmentCount > 1;
  if (!layout.sheet) {
    layout.rowHeader = 0.0;
    layout.cellWidth = 928.0;
    layout.cellHeight = 236.0;
    layout.cellGap = 4.0;
    layout.width = MARGIN + layout.cellWidth + MARGIN;
    layout.height = TOP + 3 * (layout.cellHeight + layout.cellGap) + MARGIN;
    layout.plotTop = 28.0;
    layout.legendOwnLine = false;
    layout.timeTickTarget = 10;
    layout.valueTickTarget = 5;
  } else {
    layout.rowHeader = 26.0;
    layout.cellWidth = 400.0;
    layout.cellHeight = 222.0;
    layout.cellGap = 8.0;
    layout.plotTop = 44.0;
    layout.legendOwnLine = true;
    layout.width = MARGIN + 3 * layout.cellWidth + 2 * layout.cellGap + MARGIN;
    layout.height = TOP + segmentCount * rowHeight(layout) + MARGIN;
    layout.timeTickTarget = 5;
    layout.valueTickTarget = 4;
  }
  return layout;
}

Box panelCell(const SheetLayout& layout, int segment, int panel) {
  int row = layout.sheet ? segment : panel;
  int column = layout.sheet ? panel : 0;
  return {MARGIN + column * (layout.cellWidth + layout.cellGap),
          TOP + row * rowHeight(layout) + layout.rowHeader, layout.cellWidth, layout.cellHeight};
}

// Smallest and largest finite entry of `values`, folded into `lo` and `hi`.
void widenRange(const std::vector<double>& values, double* lo, double* hi) {
  for (double v : values) {
    if (std::isfinite(v)) {
      *lo = std::min(*lo, v);
      *hi = std::max(*hi, v);
    }
  }
}

bool isConstant(const PlotSeries& series) {
  if (series.values.empty()) {
    return false;
  }
  double first = series.values[0];
  return std::all_of(series.values.begin(), series.values.end(),
                     [first](double v) { return v == first; });
}

// Text output with the handful of helpers every element needs.
class SvgText {
 public:
  std::string out;

  void number(double value) {
    appendFixed(&out, value, 2);
  }
  void attr(const char* name, double value) {
    out.push_back(' ');
    out.append(name);
    out.append("=\"");
    number(value);
    out.push_back('"');
  }
  void line(double x1, double y1, double x2, double y2, const char* cssClass,
            const char* colourClass = nullptr) {
    out.append("<line class=\"");
    out.append(cssClass);
    if (colourClass != nullptr) {
      out.push_back(' ');
      out.append(colourClass);
    }
    out.push_back('"');
    attr("x1", x1);
    attr("y1", y1);
    attr("x2", x2);
    attr("y2", y2);
    out.append("/>\n");
  }
  // Opens a text element; the caller appends the escaped content and closes it.
  void textOpen(double x, double y, const char* cssClass, const char* anchor) {
    out.append("<text class=\"");
    out.append(cssClass);
    out.push_back('"');
    attr("x", x);
    attr("y", y);
    if (anchor != nullptr) {
      out.append(" text-anchor=\"");
      out.append(anchor);
      out.push_back('"');
    }
    out.push_back('>');
  }
  void text(double x, double y, const char* cssClass, const char* anchor, const char* content) {
    textOpen(x, y, cssClass, anchor);
    appendXmlEscaped(&out, content);
    out.append("</text>\n");
  }
};

// Maps data to the plot area: time to x, value to y (up).
struct Mapping {
  Box plot;
  AxisTicks time;
  AxisTicks value;

  double x(double t) const {
    return plot.x + (t - time.lo) / (time.hi - time.lo) * plot.width;
  }
  double y(double v) const {
    return plot.y + plot.height - (v - value.lo) / (value.hi - value.lo) * plot.height;
  }
};

std::string tickLabel(double value, int decimals) {
  std::string label;
  appendFixed(&label, value, decimals);
  return label;
}

void drawGrid(SvgText* svg, const Mapping& map) {
  const Box& plot = map.plot;
  for (int i = 0; i < map.time.count; ++i) {
    double t = map.time.first + i * map.time.step;
    double x = map.x(t);
    if (x > plot.x + 0.5 && x < plot.x + plot.width - 0.5) {
      svg->line(x, plot.y, x, plot.y + plot.height, "grid");
    }
    svg->line(x, plot.y + plot.height, x, plot.y + plot.height + 4, "frame");
    svg->text(x, plot.y + plot.height + 16, "tick", "middle",
              tickLabel(t, map.time.decimals).c_str());
  }
  for (int i = 0; i < map.value.count; ++i) {
    double v = map.value.first + i * map.value.step;
    double y = map.y(v);
    bool zero = std::fabs(v) < map.value.step * 1e-6;
    if (y > plot.y + 0.5 && y < plot.y + plot.height - 0.5) {
      svg->line(plot.x, y, plot.x + plot.width, y, zero ? "zero" : "grid");
    }
    svg->line(plot.x - 4, y, plot.x, y, "frame");
    svg->text(plot.x - 7, y + 4, "tick", "end", tickLabel(v, map.value.decimals).c_str());
  }
  svg->text(plot.x + plot.width / 2, plot.y + plot.height + 34, "tick", "middle", "time (s)");
  svg->out.append("<rect class=\"frame\"");
  svg->attr("x", plot.x);
  svg->attr("y", plot.y);
  svg->attr("width", plot.width);
  svg->attr("height", plot.height);
  svg->out.append("/>\n");
}

void drawCurve(SvgText* svg, const Mapping& map, const PlotSeries& series, const char* channel,
               const char* cssClass) {
  svg->out.append("<polyline class=\"curve ");
  svg->out.append(cssClass);
  svg->out.append("\" data-channel=\"");
  svg->out.append(channel);
  svg->out.append("\" points=\"");
  bool first = true;
  std::size_t count = std::min(series.times.size(), series.values.size());
  for (std::size_t i = 0; i < count; ++i) {
    double t = series.times[i];
    double v = series.values[i];
    if (!std::isfinite(t) || !std::isfinite(v)) {
      continue;  // a damaged key value; the rest of the curve still shows
    }
    if (!first) {
      svg->out.push_back(' ');
    }
    first = false;
    svg->number(map.x(t));
    svg->out.push_back(',');
    svg->number(map.y(v));
  }
  svg->out.append("\"/>\n");
}

// Marks every key of a channel: full markers when it has few keys, small ones when its keys
// lie PLOT_DENSE_KEY_SPACING pixels apart or more on average (a resampled or reduced file),
// none when they are closer (one key a frame draws the curve itself).
void drawKeys(SvgText* svg, const Mapping& map, const PlotSeries& series, const char* cssClass) {
  std::size_t count = std::min(series.keyTimes.size(), series.keyValues.size());
  if (count == 0) {
    return;
  }
  const char* radius = " r=\"2.5\"/>\n";
  if (count > static_cast<std::size_t>(PLOT_MARKER_KEY_LIMIT)) {
    const double span = map.x(series.keyTimes[count - 1]) - map.x(series.keyTimes[0]);
    if (!(span >= PLOT_DENSE_KEY_SPACING * static_cast<double>(count - 1))) {
      return;
    }
    radius = " r=\"1.5\"/>\n";
  }
  for (std::size_t i = 0; i < count; ++i) {
    double t = series.keyTimes[i];
    double v = series.keyValues[i];
    if (!std::isfinite(t) || !std::isfinite(v)) {
      continue;
    }
    svg->out.append("<circle class=\"key ");
    svg->out.append(cssClass);
    svg->out.push_back('"');
    svg->attr("cx", map.x(t));
    svg->attr("cy", map.y(v));
    svg->out.append(radius);
  }
}

// The legend text of one channel: its name, and the value when the curve is flat (flat
// curves of a panel lie on top of each other, so the legend says where each one is).
std::string legendLabel(const PanelSpec& spec, int i, const PlotSeries& series, bool shortName,
                        bool withValue) {
  std::string label = shortName ? spec.shortLabels[i] : spec.labels[i];
  if (series.values.empty()) {
    label += withValue ? " (no keys)" : " -";
  } else if (withValue && isConstant(series)) {
    label += " = ";
    appendShort(&label, series.values[0]);
  }
  return label;
}

double legendWidth(const std::string& label) {
  return LEGEND_SWATCH + static_cast<double>(label.size()) * LEGEND_CHAR_WIDTH + LEGEND_GAP;
}

// The panel's title with its unit, then one legend entry per channel: beside the title, or
// on a line of its own under it when the layout says so. Names shorten, and then the flat
// values go, when the entries would not fit in the cell.
void drawHeader(SvgText* svg, const SheetLayout& layout, const Box& cell, const Box& plot,
                const PanelSpec& spec, const PlotSegment& segment) {
  std::string title = spec.title;
  if (spec.unit != nullptr) {
    title += " (";
    title += spec.unit;
    title += ')';
  }
  double titleBaseline = cell.y + 16;
  svg->text(plot.x, titleBaseline, "ptitle", nullptr, title.c_str());
  double baseline = layout.legendOwnLine ? titleBaseline + 17 : titleBaseline;
  double x = layout.legendOwnLine
                 ? plot.x
                 : plot.x + static_cast<double>(title.size()) * TITLE_CHAR_WIDTH + 20.0;
  double room = cell.x + cell.width - x;
  std::string labels[3];
  for (int form = 0; form < 3; ++form) {
    double width = 0;
    for (int i = 0; i < 3; ++i) {
      labels[i] =
          legendLabel(spec, i, segment.channels[spec.firstChannel + i], form >= 1, form <= 1);
      width += legendWidth(labels[i]);
    }
    if (width <= room) {
      break;
    }
  }
  for (int i = 0; i < 3; ++i) {
    svg->line(x, baseline - 4, x + 18, baseline - 4, "curve", SERIES_CLASSES[i]);
    svg->text(x + 23, baseline, "legend", nullptr, labels[i].c_str());
    x += legendWidth(labels[i]);
  }
}

void drawPanel(SvgText* svg, const SheetLayout& layout, const Box& cell, const AxisTicks& time,
               const PanelSpec& spec, const PlotSegment& segment) {
  Mapping map{};
  map.plot = {cell.x + PLOT_LEFT, cell.y + layout.plotTop, cell.width - PLOT_LEFT - PLOT_RIGHT,
              cell.height - layout.plotTop - PLOT_BOTTOM};
  map.time = time;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i) {
    const PlotSeries& series = segment.channels[spec.firstChannel + i];
    widenRange(series.values, &lo, &hi);
    widenRange(series.keyValues, &lo, &hi);
  }
  chooseAxisTicks(lo, hi, layout.valueTickTarget, false, &map.value);

  svg->out.append("<g class=\"panel\" data-panel=\"");
  svg->out.append(spec.title);
  svg->out.append("\" data-time-range=\"");
  appendRoundTrip(&svg->out, map.time.lo);
  svg->out.push_back(' ');
  appendRoundTrip(&svg->out, map.time.hi);
  svg->out.append("\" data-value-range=\"");
  appendRoundTrip(&svg->out, map.value.lo);
  svg->out.push_back(' ');
  appendRoundTrip(&svg->out, map.value.hi);
  svg->out.append("\">\n");
  drawHeader(svg, layout, cell, map.plot, spec, segment);
  drawGrid(svg, map);
  for (int i = 0; i < 3; ++i) {
    const PlotSeries& series = segment.channels[spec.firstChannel + i];
    drawCurve(svg, map, series, CHANNEL_NAMES[spec.firstChannel + i], SERIES_CLASSES[i]);
  }
  for (int i = 0; i < 3; ++i) {
    drawKeys(svg, map, segment.channels[spec.firstChannel + i], SERIES_CLASSES[i]);
  }
  svg->out.append("</g>\n");
}

// One time axis for the whole picture, so that panels and rows line up.
void chooseTimeAxis(const PlotSegment* segments, int segmentCount, int target, AxisTicks* ticks) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (int s = 0; s < segmentCount; ++s) {
    for (const PlotSeries& series : segments[s].channels) {
      widenRange(series.times, &lo, &hi);
      widenRange(series.keyTimes, &lo, &hi);
    }
  }
  if (!(hi >= lo)) {
    lo = 0.0;
    hi = 1.0;
  } else if (hi == lo) {
    hi = lo + 1.0;  // a single instant: show the second that follows it
  }
  chooseAxisTicks(lo, hi, target, true, ticks);
}

}  // namespace

std::string renderPlotSvg(const PlotSegment* segments, int segmentCount) {
  segmentCount = std::max(segmentCount, 0);
  SheetLayout layout = chooseLayout(segmentCount);
  AxisTicks time{};
  chooseTimeAxis(segments, segmentCount, layout.timeTickTarget, &time);

  std::string title;
  if (segmentCount == 1) {
    title = segments[0].name;
  } else {
    appendFixed(&title, segmentCount, 0);
    title += " segments";
  }

  SvgText svg;
  svg.out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  svg.out.append("<svg xmlns=\"http://www.w3.org/2000/svg\"");
  svg.attr("width", layout.width);
  svg.attr("height", layout.height);
  svg.out.append(" viewBox=\"0 0 ");
  svg.number(layout.width);
  svg.out.push_back(' ');
  svg.number(layout.height);
  svg.out.append("\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n<title>");
  appendXmlEscaped(&svg.out, title.c_str());
  svg.out.append("</title>\n<style>");
  svg.out.append(STYLE_SHEET);
  svg.out.append("</style>\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
  svg.text(MARGIN, 34, "title", nullptr, title.c_str());

  for (int s = 0; s < segmentCount; ++s) {
    svg.out.append("<g class=\"segment\">\n");
    if (layout.sheet) {
      double rowTop = TOP + s * rowHeight(layout);
      if (s > 0) {
        svg.line(MARGIN, rowTop - 8, layout.width - MARGIN, rowTop - 8, "rule");
      }
      svg.text(MARGIN, rowTop + 14, "name", nullptr, segments[s].name.c_str());
    }
    for (int p = 0; p < 3; ++p) {
      drawPanel(&svg, layout, panelCell(layout, s, p), time, PANELS[p], segments[s]);
    }
    svg.out.append("</g>\n");
  }
  svg.out.append("</svg>\n");
  return std::move(svg.out);
}

}  // namespace pellmora
