/*
 * Turns a motion file's envelopes into the curve points and key points of a plot segment, and
 * derives a segment name from a path. samplePlotSegment passes over the channels twice: first to
 * gather their common time span, then to sample each one. The span must be complete before
 * sampling starts, because a channel may fall back on it.
 */
#include "tools/plot/plot_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace pellmora {

namespace {

constexpr int FIRST_ROTATION_CHANNEL = 3;
constexpr int LAST_ROTATION_CHANNEL = 5;
constexpr double DEGREES_PER_RADIAN = 180.0 / std::numbers::pi;

// First and last key of the list, walking at most keyCount keys.
void keyRange(const Envelope* envelope, const EnvelopeKey** first, const EnvelopeKey** last) {
  *first = nullptr;
  *last = nullptr;
  if (envelope == nullptr || envelope->keyCount < 1) {
    return;
  }
  const EnvelopeKey* key = envelope->keys;
  for (int i = 0; key != nullptr && i < envelope->keyCount; ++i, key = key->next) {
    if (*first == nullptr) {
      *first = key;
    }
    *last = key;
  }
}

void sampleChannel(const Envelope* envelope, int samples, double spanLo, double spanHi,
                   double scale, PlotSeries* series) {
  *series = PlotSeries{};
  const EnvelopeKey* first;
  const EnvelopeKey* last;
  keyRange(envelope, &first, &last);
  if (first == nullptr) {
    return;  // no keys: nothing to draw
  }
  int keys = 0;
  // Counts the keys really walked, so a list shorter than keyCount gets its default from its true
  // length.
  for (const EnvelopeKey* key = first; key != nullptr && keys < envelope->keyCount;
       key = key->next, ++keys) {
    series->keyTimes.push_back(key->time);
    series->keyValues.push_back(key->value * scale);
  }
  double lo = first->time;
  double hi = last->time;
  // A single key, or ends that coincide or are not finite, leave no interval to divide.
  if (!(hi != lo) || !std::isfinite(lo) || !std::isfinite(hi)) {
    lo = spanLo;
    hi = spanHi;
  }
  int count = samples > 0 ? samples : defaultSampleCount(keys);
  series->times.reserve(count);
  series->values.reserve(count);
  for (int i = 0; i < count; ++i) {
    // The last point takes hi itself, free of rounding, and a count of 1 never divides by zero.
    // From 0 to 2 with 5 points: 0, 0.5, 1, 1.5, 2.
    double t = i + 1 == count ? hi : lo + (hi - lo) * i / (count - 1);
    float time = static_cast<float>(t);
    series->times.push_back(time);
    series->values.push_back(evaluateEnvelope(envelope, time) * scale);
  }
}

}  // namespace

int defaultSampleCount(int keyCount) {
  // 3 keys give 4 * 2 + 1 = 9 points; 1 key gives 1, raised to 2. The wide type keeps huge counts
  // from overflowing before the clamp.
  long long count = static_cast<long long>(PLOT_SAMPLES_PER_KEY) * (keyCount - 1LL) + 1;
  return static_cast<int>(std::clamp<long long>(count, 2, PLOT_DEFAULT_SAMPLE_LIMIT));
}

void samplePlotSegment(const Envelope* const* channels, int samples, PlotSegment* segment) {
  double spanLo = std::numeric_limits<double>::infinity();
  double spanHi = -std::numeric_limits<double>::infinity();
  for (int c = 0; c < PLOT_CHANNEL_COUNT; ++c) {
    const EnvelopeKey* first;
    const EnvelopeKey* last;
    keyRange(channels[c], &first, &last);
    if (first != nullptr) {
      for (float t : {first->time, last->time}) {
        if (std::isfinite(t)) {
          spanLo = std::min<double>(spanLo, t);
          spanHi = std::max<double>(spanHi, t);
        }
      }
    }
  }
  // Without a finite key time the span is still inverted and becomes 0 to 1; a single instant such
  // as 5 becomes 5 to 6.
  if (!(spanHi >= spanLo)) {
    spanLo = 0.0;
    spanHi = 1.0;
  } else if (spanHi == spanLo) {
    spanHi = spanLo + 1.0;
  }
  for (int c = 0; c < PLOT_CHANNEL_COUNT; ++c) {
    bool rotation = c >= FIRST_ROTATION_CHANNEL && c <= LAST_ROTATION_CHANNEL;
    sampleChannel(channels[c], samples, spanLo, spanHi, rotation ? DEGREES_PER_RADIAN : 1.0,
                  &segment->channels[c]);
  }
}

std::string segmentNameFromPath(const char* path) {
  const char* name = std::strrchr(path, '/');
  name = name == nullptr ? path : name + 1;
  std::size_t length = std::strlen(name);
  // The length test keeps a file called just .mot from losing its whole name.
  if (length > 4 && std::strcmp(name + length - 4, ".mot") == 0) {
    length -= 4;
  }
  return std::string(name, length);
}

}  // namespace pellmora
