#include "pellmora/convert/reduce.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "pellmora/envelope/envelope.h"
#include "pellmora/motion/motion_format.h"
#include "pellmora/parallel/parallel.h"
#include "pellmora/pose/motion_rotation.h"
#include "pellmora/pose/pose.h"

namespace pellmora {
namespace {

constexpr int CHANNELS = MOTION_KEYED_CHANNEL_COUNT;
// Passes of the joint check before every failing frame keys all its channels.
constexpr int GENTLE_PASSES = 24;

// The standard cubic Hermite basis at u.
void hermite(double u, double* h1, double* h2, double* h3, double* h4) {
  const double u2 = u * u;
  const double u3 = u2 * u;
  *h2 = 3.0 * u2 - 2.0 * u3;
  *h1 = 1.0 - *h2;
  *h4 = u3 - u2;
  *h3 = *h4 - u2 + u;
}

// A key as planned: its frame, shape and the tangents (value change across
// the interval) of the intervals on each side.
struct Planned {
  int frame = 0;
  int shape = SHAPE_HERM;
  double in = 0.0;   // across the interval ending here
  double out = 0.0;  // across the interval starting here
};

class ChannelFit {
 public:
  ChannelFit(const double* values, const float* times, int count, double tolerance)
      : y_(values), t_(times), n_(count), tol_(tolerance) {
    // Half way between two keys, one key per frame gives its cubic (the
    // Kochanek-Bartels tangents with zero parameters); a straight line gives
    // their mean. A fitted curve may pass anywhere between the two, give or take
    // the tolerance.
    const auto time = [&](int k) { return static_cast<double>(t_[k]); };
    for (int i = 0; i + 1 < n_; ++i) {
      const int j = i + 1;
      const double d = y_[j] - y_[i];
      const double out =
          i == 0 ? d : (time(j) - time(i)) / (time(j) - time(i - 1)) * (y_[j] - y_[i - 1]);
      const double in =
          j == n_ - 1 ? d : (time(j) - time(i)) / (time(j + 1) - time(i)) * (y_[j + 1] - y_[i]);
      const double line = 0.5 * (y_[i] + y_[j]);
      const double cubic = line + 0.125 * (out - in);
      keyOut_.push_back(out);
      keyIn_.push_back(in);
      low_.push_back(std::min(line, cubic) - tol_);
      high_.push_back(std::max(line, cubic) + tol_);
    }
  }

  // Plans the keys, keeping those `forced` marks.
  void plan(const char* forced, std::vector<Planned>* keys) const {
    keys->clear();
    keys->push_back(Planned{0, SHAPE_HERM, 0.0, 0.0});
    if (n_ < 2) return;
    int a = 0;
    while (a < n_ - 1) {
      int limit = a + 1;
      while (limit < n_ - 1 && !(forced && forced[limit])) ++limit;
      const Planned* prev = keys->size() >= 2 ? &(*keys)[keys->size() - 2] : nullptr;
      Planned& start = keys->back();
      // The farthest end that fits: doubling steps, then halving the gap.
      Planned best = fitTo(start, prev, a + 1);
      int good = a + 1;
      int bad = -1;
      for (int step = 2; good < limit; step *= 2) {
        const int b = std::min(limit, a + step);
        Planned end;
        if (fits(start, prev, b, &end)) {
          good = b;
          best = end;
        } else {
          bad = b;
          break;
        }
      }
      while (bad > good + 1) {
        const int mid = good + (bad - good) / 2;
        Planned end;
        if (fits(start, prev, mid, &end)) {
          good = mid;
          best = end;
        } else {
          bad = mid;
        }
      }
      start.out = best.shape == SHAPE_HERM ? outTangentOf(start, prev, good, best.out) : 0.0;
      best.out = 0.0;
      keys->push_back(best);
      a = good;
    }
  }

 private:
  // The fit of the interval from `start` to frame b, fitting or not.
  Planned fitTo(const Planned& start, const Planned* prev, int b) const {
    Planned end;
    (void)fits(start, prev, b, &end);
    return end;
  }

  // The outgoing tangent `start` gives the interval to b: its own when it is a
  // Hermite key, else the one the evaluation derives from the line key's neighbours.
  double outTangentOf(const Planned& start, const Planned* prev, int b, double own) const {
    if (start.shape == SHAPE_HERM) return own;
    const int a = start.frame;
    if (!prev) return y_[b] - y_[a];
    const int p = prev->frame;
    const double s = (static_cast<double>(t_[b]) - t_[a]) / (static_cast<double>(t_[b]) - t_[p]);
    return s * ((y_[a] - y_[p]) + (y_[b] - y_[a]));
  }

  double u(int a, int b, int i) const {
    return (static_cast<double>(t_[i]) - t_[a]) / (static_cast<double>(t_[b]) - t_[a]);
  }

  // Whether the interval from `start` to frame b keeps every key in between
  // within the tolerance: as a line, else as a Hermite; `end` gets the key at b.
  bool fits(const Planned& start, const Planned* prev, int b, Planned* end) const {
    const int a = start.frame;
    end->frame = b;
    end->out = 0.0;
    // A line where keys between confirm it (or it holds a value): a line key
    // gives the next interval a tangent of its neighbours', no fit of its own.
    bool line = b > a + 1 || y_[a] == y_[b];
    for (int i = a + 1; i < b && line; ++i)
      line = std::fabs(y_[a] + u(a, b, i) * (y_[b] - y_[a]) - y_[i]) <= tol_;
    if (line) {
      end->shape = SHAPE_LINE;
      end->in = 0.0;
      return true;
    }
    end->shape = SHAPE_HERM;
    // Least squares for the tangents, the values at the ends fixed.
    const bool freeOut = start.shape == SHAPE_HERM;
    const double fixedOut = freeOut ? 0.0 : outTangentOf(start, prev, b, 0.0);
    double s33 = 0.0;
    double s34 = 0.0;
    double s44 = 0.0;
    double r3 = 0.0;
    double r4 = 0.0;
    for (int i = a + 1; i < b; ++i) {
      double h1 = 0.0;
      double h2 = 0.0;
      double h3 = 0.0;
      double h4 = 0.0;
      hermite(u(a, b, i), &h1, &h2, &h3, &h4);
      double r = y_[i] - h1 * y_[a] - h2 * y_[b];
      if (!freeOut) r -= h3 * fixedOut;
      s33 += h3 * h3;
      s34 += h3 * h4;
      s44 += h4 * h4;
      r3 += h3 * r;
      r4 += h4 * r;
    }
    double out = fixedOut;
    double in = 0.0;
    if (b == a + 1) {
      // Nothing between to fit: the tangents of one key per frame.
      if (freeOut) out = keyOut_[static_cast<std::size_t>(a)];
      in = keyIn_[static_cast<std::size_t>(a)];
    } else if (freeOut) {
      const double det = s33 * s44 - s34 * s34;
      if (std::fabs(det) > 1e-12 * std::max(1.0, s33 * s44)) {
        out = (r3 * s44 - r4 * s34) / det;
        in = (r4 * s33 - r3 * s34) / det;
      } else {
        // Too few keys between to fix both: the outgoing tangent of one key
        // per frame, stretched over the interval, and the fit of the other.
        out = keyOut_[static_cast<std::size_t>(a)] * (b - a);
        in = s44 > 0.0 ? (r4 - s34 * out) / s44 : keyIn_[static_cast<std::size_t>(b - 1)] * (b - a);
      }
    } else if (s44 > 0.0) {
      in = r4 / s44;
    }
    end->in = in;
    if (!std::isfinite(out) || !std::isfinite(in)) return false;
    for (int i = a + 1; i < b; ++i) {
      double h1 = 0.0;
      double h2 = 0.0;
      double h3 = 0.0;
      double h4 = 0.0;
      hermite(u(a, b, i), &h1, &h2, &h3, &h4);
      const double v = h1 * y_[a] + h2 * y_[b] + h3 * out + h4 * in;
      if (!(std::fabs(v - y_[i]) <= tol_)) return false;
    }
    // Half way between two keys the curve stays near what they would give, so
    // that it never swings out where no key is checked.
    for (int i = a; i < b; ++i) {
      double h1 = 0.0;
      double h2 = 0.0;
      double h3 = 0.0;
      double h4 = 0.0;
      hermite(0.5 * (u(a, b, i) + u(a, b, i + 1)), &h1, &h2, &h3, &h4);
      const double v = h1 * y_[a] + h2 * y_[b] + h3 * out + h4 * in;
      if (!(v >= low_[static_cast<std::size_t>(i)] && v <= high_[static_cast<std::size_t>(i)]))
        return false;
    }
    end->out = out;  // handed back to the caller for the start key
    return true;
  }

  const double* y_;
  const float* t_;
  int n_;
  double tol_;
  std::vector<double> keyOut_;  // one key per frame: the tangents across i .. i + 1
  std::vector<double> keyIn_;
  std::vector<double> low_;  // the band half way between keys i and i + 1
  std::vector<double> high_;
};

// The planned keys as the file holds them: tangent parameters that the
// evaluation scales back to the planned tangents, as read back.
void writtenKeys(const std::vector<Planned>& planned, const float* times,
                 std::vector<MotionKey>* keys) {
  const std::size_t n = planned.size();
  keys->assign(n, MotionKey{});
  for (std::size_t k = 0; k < n; ++k) {
    MotionKey& key = (*keys)[k];
    key.frame = planned[k].frame;
    key.shape = planned[k].shape;
    const float t = times[key.frame];
    // The evaluation multiplies param 1 by (next - this) / (next - previous)
    // and param 0 by (this - previous) / (next - previous).
    double out = planned[k].out;
    if (k + 1 < n && k > 0) {
      const float next = times[planned[k + 1].frame];
      const float before = times[planned[k - 1].frame];
      out *= (static_cast<double>(next) - before) / (static_cast<double>(next) - t);
    }
    double in = planned[k].in;
    if (k > 0 && k + 1 < n) {
      const float next = times[planned[k + 1].frame];
      const float before = times[planned[k - 1].frame];
      in *= (static_cast<double>(next) - before) / (static_cast<double>(t) - before);
    }
    if (key.shape == SHAPE_HERM) {
      key.inTangent = motionTangentAsRead(std::isfinite(in) ? static_cast<float>(in) : 0.0f);
      key.outTangent = motionTangentAsRead(std::isfinite(out) ? static_cast<float>(out) : 0.0f);
    }
  }
}

// Evaluates the keys as read back at every key time into `out`; returns the
// frames, one per interval, that miss their value by more than `tolerance`
// plus the rounding, each the worst of its interval.
void evaluateKeys(const std::vector<MotionKey>& keys, const double* values, const float* times,
                  int count, double tolerance, std::vector<float>* out, std::vector<int>* misses) {
  out->assign(static_cast<std::size_t>(count), 0.0f);
  if (misses) misses->clear();
  const std::size_t n = keys.size();
  std::vector<EnvelopeKey> read(n);
  for (std::size_t k = 0; k < n; ++k) {
    EnvelopeKey& e = read[k];
    e = EnvelopeKey{};
    e.value = motionValueAsRead(values[keys[k].frame]);
    e.time = times[keys[k].frame];
    e.shape = keys[k].shape;
    if (e.shape == SHAPE_HERM) {
      e.param[0] = keys[k].inTangent;
      e.param[1] = keys[k].outTangent;
    }
  }
  if (n == 1) {
    for (int i = 0; i < count; ++i) (*out)[static_cast<std::size_t>(i)] = read[0].value;
  }
  for (std::size_t k = 0; k + 1 < n; ++k) {
    // The interval from key k reads keys k - 1 .. k + 2: a copy of them,
    // linked among themselves, evaluates as the whole list.
    const std::size_t first = k > 0 ? k - 1 : 0;
    const std::size_t last = std::min(n - 1, k + 2);
    EnvelopeKey window[4];
    const std::size_t w = last - first + 1;
    for (std::size_t i = 0; i < w; ++i) {
      window[i] = read[first + i];
      window[i].prev = i > 0 ? &window[i - 1] : nullptr;
      window[i].next = i + 1 < w ? &window[i + 1] : nullptr;
    }
    const Envelope part{window, static_cast<int32_t>(w), BEHAVIOR_CONSTANT, BEHAVIOR_CONSTANT};
    const int a = keys[k].frame;
    const int b = keys[k + 1].frame;
    int worst = -1;
    double worstMiss = 0.0;
    for (int i = a; i <= b; ++i) {
      const float v = evaluateEnvelope(&part, times[i]);
      (*out)[static_cast<std::size_t>(i)] = v;
      const double miss =
          std::fabs(static_cast<double>(v) - values[i]) - motionValueRounding(values[i]);
      if (i > a && i < b && (miss > tolerance || std::isnan(miss)) &&
          (worst < 0 || miss > worstMiss)) {
        worst = i;
        worstMiss = miss;
      }
    }
    if (misses && worst >= 0) misses->push_back(worst);
  }
}

// Reduces one channel with `forced` (count entries, changed) marking the keys that stay.
void reduceForced(const double* values, const float* times, int count, double tolerance,
                  std::vector<char>* forced, ReducedChannel* out) {
  out->keys.clear();
  out->evaluated.clear();
  if (count <= 0) return;
  const ChannelFit fit(values, times, count, tolerance);
  std::vector<Planned> planned;
  std::vector<int> misses;
  for (;;) {
    fit.plan(forced->data(), &planned);
    writtenKeys(planned, times, &out->keys);
    evaluateKeys(out->keys, values, times, count, tolerance, &out->evaluated, &misses);
    if (misses.empty()) return;
    for (const int i : misses) (*forced)[static_cast<std::size_t>(i)] = 1;
  }
}

// The value channel c of a motion frame writes.
double channelValue(const MotionFrame& frame, int c, double scale) {
  return c < MOTION_HEADING_CHANNEL
             ? static_cast<double>(frame.position[c]) * scale
             : static_cast<double>(frame.rotation[c - MOTION_HEADING_CHANNEL]);
}

// One file's channels as the check needs them.
struct FileChannels {
  std::vector<double> values[CHANNELS];
  std::vector<char> forced[CHANNELS];
  double tolerance[CHANNELS] = {};
  bool dirty[CHANNELS] = {true, true, true, true, true, true};
};

// A key the check asks for: file, channel and frame, and how far it moves the joint.
struct Wanted {
  int file;
  int channel;
  int frame;
  double excess;
};

}  // namespace

void reduceChannel(const double* values, const float* times, int count, double tolerance,
                   const char* forced, ReducedChannel* out) {
  std::vector<char> marks(static_cast<std::size_t>(count > 0 ? count : 0), 0);
  if (forced) std::copy(forced, forced + count, marks.begin());
  reduceForced(values, times, count, tolerance, &marks, out);
}

void reduceTake(const ReduceSetting& setting, const ReduceFile* files, int fileCount,
                std::vector<ReducedChannel>* out) {
  out->assign(static_cast<std::size_t>(fileCount) * CHANNELS, ReducedChannel{});
  if (fileCount <= 0) return;
  const SkeletonRig& rig = *setting.rig;
  const std::size_t segments = rig.parent.size();
  const double scale = setting.positionScale;
  int frames = 0;
  for (int k = 0; k < fileCount; ++k) frames = std::max(frames, files[k].frameCount);
  std::vector<float> times(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i)
    times[static_cast<std::size_t>(i)] = motionKeyTimeAsRead(i, setting.keyRate);
  std::vector<int> fileOf(segments, -1);
  for (int k = 0; k < fileCount; ++k) {
    const auto s = static_cast<std::size_t>(files[k].segment);
    if (s < segments) fileOf[s] = k;
  }
  // Files per chain: the most any joint has among itself and its ancestors.
  int chain = 1;
  for (std::size_t d = 0; d < segments; ++d) {
    int n = 0;
    for (int a = static_cast<int>(d); a >= 0; a = rig.parent[static_cast<std::size_t>(a)])
      n += fileOf[static_cast<std::size_t>(a)] >= 0 ? 1 : 0;
    chain = std::max(chain, n);
  }

  // The capture side of frame f: each segment's frame.
  const auto captureFrames = [&](int f, std::vector<SegmentFrame>* posed) {
    posed->assign(segments, setting.zeroFrame);
    for (int k = 0; k < fileCount; ++k) {
      if (f >= files[k].frameCount) continue;
      poseSegmentFrame(&files[k].captured[f], files[k].rotationOrder, setting.rotationUnits,
                       &(*posed)[static_cast<std::size_t>(files[k].segment)]);
    }
  };

  // Lever arms: the farthest joint below each segment's, over all frames.
  std::vector<double> lever(segments, 0.0);
  {
    const int blocks = std::max(1, std::min(frames, setting.threads * 4));
    std::vector<std::vector<double>> parts(static_cast<std::size_t>(blocks),
                                           std::vector<double>(segments, 0.0));
    runParallel(blocks, setting.threads, [&](int /*worker*/, int b) {
      std::vector<SegmentFrame> posed;
      std::vector<RigidTransform> world(segments);
      std::vector<double>& part = parts[static_cast<std::size_t>(b)];
      for (int f = frames * b / blocks; f < frames * (b + 1) / blocks; ++f) {
        captureFrames(f, &posed);
        poseWorldTransforms(&rig, posed.data(), world.data());
        for (std::size_t d = 0; d < segments; ++d) {
          for (int a = rig.parent[d]; a >= 0; a = rig.parent[static_cast<std::size_t>(a)]) {
            const auto i = static_cast<std::size_t>(a);
            part[i] = std::max(part[i], distanceBetween(world[d].t, world[i].t));
          }
        }
      }
    });
    for (const std::vector<double>& part : parts) {
      for (std::size_t s = 0; s < segments; ++s) lever[s] = std::max(lever[s], part[s]);
    }
  }

  std::vector<FileChannels> channels(static_cast<std::size_t>(fileCount));
  const double spread = std::sqrt(static_cast<double>(chain));
  const double share = setting.toleranceUnits / spread;
  const double turnShare = setting.toleranceRadians / spread;
  for (int k = 0; k < fileCount; ++k) {
    FileChannels& fc = channels[static_cast<std::size_t>(k)];
    const ReduceFile& file = files[k];
    const double arm = lever[static_cast<std::size_t>(file.segment)];
    const double positionPart = arm > 0.0 ? 0.5 * share : share;
    const double turn = arm > 0.0 ? std::min(0.5 * share / arm, turnShare) : turnShare;
    for (int c = 0; c < CHANNELS; ++c) {
      fc.values[c].resize(static_cast<std::size_t>(file.frameCount));
      for (int i = 0; i < file.frameCount; ++i)
        fc.values[c][static_cast<std::size_t>(i)] = channelValue(file.frames[i], c, scale);
      fc.forced[c].assign(static_cast<std::size_t>(file.frameCount), 0);
      fc.tolerance[c] =
          c < MOTION_HEADING_CHANNEL ? positionPart / std::sqrt(3.0) * scale : turn / 3.0;
    }
  }

  for (int pass = 0;; ++pass) {
    // Fit the channels that changed.
    runParallel(fileCount * CHANNELS, setting.threads, [&](int /*worker*/, int j) {
      FileChannels& fc = channels[static_cast<std::size_t>(j / CHANNELS)];
      const int c = j % CHANNELS;
      if (!fc.dirty[c]) return;
      fc.dirty[c] = false;
      reduceForced(fc.values[c].data(), times.data(), files[j / CHANNELS].frameCount,
                   fc.tolerance[c], &fc.forced[c], &(*out)[static_cast<std::size_t>(j)]);
    });
    // The joint check, block by block of frames.
    const int blocks = std::max(1, std::min(frames, setting.threads * 4));
    std::vector<std::vector<Wanted>> wanted(static_cast<std::size_t>(blocks));
    runParallel(blocks, setting.threads, [&](int /*worker*/, int b) {
      std::vector<SegmentFrame> captured;
      std::vector<SegmentFrame> motion;
      std::vector<RigidTransform> capturedWorld(segments);
      std::vector<RigidTransform> motionWorld(segments);
      for (int f = frames * b / blocks; f < frames * (b + 1) / blocks; ++f) {
        captureFrames(f, &captured);
        motion.assign(setting.motionRest, setting.motionRest + segments);
        for (int k = 0; k < fileCount; ++k) {
          const auto s = static_cast<std::size_t>(files[k].segment);
          // Past its take, a file's segment rests on both sides.
          if (f >= files[k].frameCount) continue;
          float v[CHANNELS] = {};
          for (int c = 0; c < CHANNELS; ++c)
            v[c] = (*out)[static_cast<std::size_t>(k) * CHANNELS + static_cast<std::size_t>(c)]
                       .evaluated[static_cast<std::size_t>(f)];
          for (int a = 0; a < 3; ++a) motion[s].translation[a] = static_cast<float>(v[a] / scale);
          motion[s].rotation = poseMotionRotation(v + MOTION_HEADING_CHANNEL);
        }
        poseWorldTransforms(&rig, captured.data(), capturedWorld.data());
        poseWorldTransforms(setting.motionRig, motion.data(), motionWorld.data());
        // The joint of this frame that is off the most against its tolerance.
        double worstRatio = 1.0;
        int worstJoint = -1;
        for (std::size_t d = 0; d < segments; ++d) {
          const double ratio = std::max(
              distanceBetween(capturedWorld[d].t, motionWorld[d].t) / setting.toleranceUnits,
              angleBetween(capturedWorld[d], motionWorld[d]) / setting.toleranceRadians);
          if (ratio > worstRatio || std::isnan(ratio)) {
            worstRatio = std::isnan(ratio) ? HUGE_VAL : ratio;
            worstJoint = static_cast<int>(d);
          }
        }
        if (worstJoint < 0) continue;
        // The file of its chain whose own error moves it the most.
        int bestFile = -1;
        double bestExcess = -1.0;
        double bestArm = 0.0;
        for (int a = worstJoint; a >= 0; a = rig.parent[static_cast<std::size_t>(a)]) {
          const int k = fileOf[static_cast<std::size_t>(a)];
          if (k < 0 || f >= files[k].frameCount) continue;
          const RigidTransform c =
              poseLocalTransform(&rig, a, &captured[static_cast<std::size_t>(a)]);
          const RigidTransform m =
              poseLocalTransform(setting.motionRig, a, &motion[static_cast<std::size_t>(a)]);
          const double arm = distanceBetween(capturedWorld[static_cast<std::size_t>(worstJoint)].t,
                                             capturedWorld[static_cast<std::size_t>(a)].t);
          const double excess = distanceBetween(c.t, m.t) / setting.toleranceUnits +
                                angleBetween(c, m) * std::max(arm / setting.toleranceUnits,
                                                              1.0 / setting.toleranceRadians);
          bool open = false;
          for (int ch = 0; ch < CHANNELS; ++ch)
            open = open ||
                   !channels[static_cast<std::size_t>(k)].forced[ch][static_cast<std::size_t>(f)];
          if (open && excess > bestExcess) {
            bestExcess = excess;
            bestFile = k;
            bestArm = arm;
          }
        }
        if (bestFile < 0) continue;
        // Its channels that are off the most, weighed by what they move.
        const FileChannels& fc = channels[static_cast<std::size_t>(bestFile)];
        double weighed[CHANNELS];
        double most = 0.0;
        for (int ch = 0; ch < CHANNELS; ++ch) {
          const double off =
              std::fabs(static_cast<double>((*out)[static_cast<std::size_t>(bestFile) * CHANNELS +
                                                   static_cast<std::size_t>(ch)]
                                                .evaluated[static_cast<std::size_t>(f)]) -
                        fc.values[ch][static_cast<std::size_t>(f)]);
          weighed[ch] =
              fc.forced[ch][static_cast<std::size_t>(f)]
                  ? -1.0
                  : (ch < MOTION_HEADING_CHANNEL ? off / scale / setting.toleranceUnits
                                                 : off * std::max(bestArm / setting.toleranceUnits,
                                                                  1.0 / setting.toleranceRadians));
          most = std::max(most, weighed[ch]);
        }
        for (int ch = 0; ch < CHANNELS; ++ch) {
          if (weighed[ch] >= 0.0 && (weighed[ch] >= 0.5 * most || pass >= GENTLE_PASSES))
            wanted[static_cast<std::size_t>(b)].push_back(Wanted{bestFile, ch, f, worstRatio});
        }
      }
    });
    // One new key per interval of a channel: where the joint is off the most.
    std::map<std::tuple<int, int, int>, Wanted> chosen;
    for (const std::vector<Wanted>& part : wanted) {
      for (const Wanted& w : part) {
        const std::vector<MotionKey>& keys = (*out)[static_cast<std::size_t>(w.file) * CHANNELS +
                                                    static_cast<std::size_t>(w.channel)]
                                                 .keys;
        const auto at = std::upper_bound(keys.begin(), keys.end(), w.frame,
                                         [](int f, const MotionKey& k) { return f < k.frame; });
        const auto key =
            std::make_tuple(w.file, w.channel,
                            pass >= GENTLE_PASSES ? w.frame : static_cast<int>(at - keys.begin()));
        const auto found = chosen.find(key);
        if (found == chosen.end() || w.excess > found->second.excess) chosen[key] = w;
      }
    }
    if (chosen.empty()) return;
    for (const auto& [where, w] : chosen) {
      FileChannels& fc = channels[static_cast<std::size_t>(w.file)];
      fc.forced[w.channel][static_cast<std::size_t>(w.frame)] = 1;
      fc.dirty[w.channel] = true;
    }
  }
}

}  // namespace pellmora
