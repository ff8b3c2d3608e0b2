// Motion files and their channels: a channel is a copy of an envelope's keys
// as plain records, so it lives as long as Python holds it; evaluation links
// a copy of them into an Envelope and calls evaluateEnvelope per time.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "arrays.h"
#include "bindings.h"
#include "pellmora/channel/channel.h"
#include "pellmora/envelope/envelope.h"
#include "pellmora/motion/motion_reader.h"

namespace pellmora::python {

namespace {

// Columns of Channel.parameters, in the order of the key record's fields.
constexpr int PARAMETER_COUNT = 7;

class Channel {
 public:
  Channel(std::vector<EnvelopeKey> keys, std::int32_t pre, std::int32_t post)
      : keys_(std::move(keys)), pre_(pre), post_(post) {}

  static Channel fromEnvelope(const Envelope* env) {
    std::vector<EnvelopeKey> keys;
    const EnvelopeKey* key = env->keys;
    for (std::int32_t i = 0; i < env->keyCount && key != nullptr; ++i, key = key->next) {
      EnvelopeKey copy = *key;
      copy.next = nullptr;
      copy.prev = nullptr;
      keys.push_back(copy);
    }
    return {std::move(keys), env->preBehavior, env->postBehavior};
  }

  std::size_t size() const {
    return keys_.size();
  }
  std::int32_t preBehavior() const {
    return pre_;
  }
  std::int32_t postBehavior() const {
    return post_;
  }

  FloatArray column(float EnvelopeKey::*field) const {
    FloatArray out(static_cast<py::ssize_t>(keys_.size()));
    float* o = out.mutable_data();
    for (const EnvelopeKey& key : keys_) {
      *o++ = key.*field;
    }
    return out;
  }

  IntArray shapes() const {
    IntArray out(static_cast<py::ssize_t>(keys_.size()));
    std::int32_t* o = out.mutable_data();
    for (const EnvelopeKey& key : keys_) {
      *o++ = key.shape;
    }
    return out;
  }

  FloatArray parameters() const {
    FloatArray out({static_cast<py::ssize_t>(keys_.size()), py::ssize_t{PARAMETER_COUNT}});
    float* o = out.mutable_data();
    for (const EnvelopeKey& key : keys_) {
      const float row[PARAMETER_COUNT] = {key.tension,  key.continuity, key.bias,    key.param[0],
                                          key.param[1], key.param[2],   key.param[3]};
      o = std::copy(row, row + PARAMETER_COUNT, o);
    }
    return out;
  }

  // The keys linked into an envelope that `env` points at while `linked` lives.
  void link(std::vector<EnvelopeKey>* linked, Envelope* env) const {
    *linked = keys_;
    const std::size_t n = linked->size();
    for (std::size_t i = 0; i < n; ++i) {
      (*linked)[i].prev = i > 0 ? &(*linked)[i - 1] : nullptr;
      (*linked)[i].next = i + 1 < n ? &(*linked)[i + 1] : nullptr;
    }
    env->keys = n > 0 ? linked->data() : nullptr;
    env->keyCount = static_cast<std::int32_t>(n);
    env->preBehavior = pre_;
    env->postBehavior = post_;
  }

 private:
  std::vector<EnvelopeKey> keys_;
  std::int32_t pre_;
  std::int32_t post_;
};

// A channel from arrays, checked: the evaluation relies on the keys being in
// time order and says nothing about keys out of it.
Channel makeChannel(const FloatArray& times, const FloatArray& values, const py::object& shapes,
                    const py::object& parameters, std::int32_t pre, std::int32_t post) {
  if (times.ndim() != 1 || values.ndim() != 1 || times.size() != values.size()) {
    throw py::value_error("times and values: expected two 1-d arrays of one length, got " +
                          shapeText(times) + " and " + shapeText(values));
  }
  const py::ssize_t n = times.size();
  if (n > INT32_MAX) {
    throw py::value_error("times: more keys than an envelope holds");
  }
  std::vector<EnvelopeKey> keys(static_cast<std::size_t>(n), EnvelopeKey{});
  for (py::ssize_t i = 0; i < n; ++i) {
    const float t = times.data()[i];
    if (std::isnan(t) || (i > 0 && t < times.data()[i - 1])) {
      throw py::value_error("times: keys must be in time order (non-decreasing, no NaN); key " +
                            std::to_string(i) + " is not");
    }
    keys[i].time = t;
    keys[i].value = values.data()[i];
  }
  if (!shapes.is_none()) {
    const auto s = shapes.cast<IntArray>();
    if (s.ndim() != 1 || s.size() != n) {
      throw py::value_error("shapes: expected a 1-d array of the keys' length, got " +
                            shapeText(s));
    }
    for (py::ssize_t i = 0; i < n; ++i) {
      keys[i].shape = s.data()[i];
    }
  }
  if (!parameters.is_none()) {
    const auto p = parameters.cast<FloatArray>();
    if (p.ndim() != 2 || p.shape(0) != n || p.shape(1) != PARAMETER_COUNT) {
      throw py::value_error("parameters: expected an array of shape (" + std::to_string(n) +
                            ", 7), got " + shapeText(p));
    }
    for (py::ssize_t i = 0; i < n; ++i) {
      const float* row = p.data() + i * PARAMETER_COUNT;
      keys[i].tension = row[0];
      keys[i].continuity = row[1];
      keys[i].bias = row[2];
      std::copy(row + 3, row + PARAMETER_COUNT, keys[i].param);
    }
  }
  return {std::move(keys), pre, post};
}

FloatArray evaluateArray(const Channel& channel, const FloatArray& times) {
  FloatArray out(std::vector<py::ssize_t>(times.shape(), times.shape() + times.ndim()));
  std::vector<EnvelopeKey> linked;
  Envelope env{};
  channel.link(&linked, &env);
  const float* t = times.data();
  float* o = out.mutable_data();
  const auto count = static_cast<std::size_t>(times.size());
  const py::gil_scoped_release release;
  for (std::size_t i = 0; i < count; ++i) {
    o[i] = evaluateEnvelope(&env, t[i]);
  }
  return out;
}

py::list readMotion(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    raiseOsError(EISDIR, path);
  }
  MotionFile motion{};
  MotionReadFailure failure{};
  errno = 0;
  const int status = readMotionFile(path.c_str(), &motion, &failure);
  if (status == MOTION_READ_CANNOT_OPEN) {
    raiseOsError(errno != 0 ? errno : EIO, path);
  }
  if (status != MOTION_READ_OK) {
    std::string where = "line " + std::to_string(failure.line);
    if (failure.channel >= 0) {
      where += ", channel " + std::to_string(failure.channel);
    }
    raiseFileValueError(path, std::string(motionReadStatusText(status)) + " (" + where + ")");
  }
  py::list channels;
  for (Envelope* env : motion.channels) {
    channels.append(Channel::fromEnvelope(env));
  }
  freeMotionFile(&motion);
  return channels;
}

}  // namespace

void raiseOsError(int error, const std::filesystem::path& path) {
  // The name as os.fsdecode gives it, whatever bytes it holds.
  const auto name = py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefault(path.c_str()));
  errno = error;
  PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name.ptr());
  throw py::error_already_set();
}

void raiseFileValueError(const std::filesystem::path& path, const std::string& reason) {
  const auto name = py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefault(path.c_str()));
  const auto text = py::reinterpret_steal<py::object>(
      PyUnicode_DecodeUTF8(reason.data(), static_cast<py::ssize_t>(reason.size()), "replace"));
  if (!name || !text) {
    throw py::error_already_set();
  }
  const auto message =
      py::reinterpret_steal<py::object>(PyUnicode_FromFormat("%U: %U", name.ptr(), text.ptr()));
  if (!message) {
    throw py::error_already_set();
  }
  PyErr_SetObject(PyExc_ValueError, message.ptr());
  throw py::error_already_set();
}

void bindMotion(py::module_& m) {
  using py::arg;
  py::tuple names(CHANNEL_NAME_COUNT);
  for (int c = 0; c < CHANNEL_NAME_COUNT; ++c) {
    names[c] = CHANNEL_NAMES[c];
  }
  m.attr("CHANNEL_NAMES") = names;
  const std::pair<const char*, std::int32_t> constants[] = {
      {"SHAPE_TCB", SHAPE_TCB},
      {"SHAPE_HERM", SHAPE_HERM},
      {"SHAPE_BEZI", SHAPE_BEZI},
      {"SHAPE_LINE", SHAPE_LINE},
      {"SHAPE_STEP", SHAPE_STEP},
      {"SHAPE_BEZ2", SHAPE_BEZ2},
      {"BEHAVIOR_ZERO", BEHAVIOR_ZERO},
      {"BEHAVIOR_CONSTANT", BEHAVIOR_CONSTANT},
      {"BEHAVIOR_REPEAT", BEHAVIOR_REPEAT},
      {"BEHAVIOR_OSCILLATE", BEHAVIOR_OSCILLATE},
      {"BEHAVIOR_OFFSET_REPEAT", BEHAVIOR_OFFSET_REPEAT},
      {"BEHAVIOR_LINEAR", BEHAVIOR_LINEAR},
  };
  for (const auto& [name, value] : constants) {
    m.attr(name) = value;
  }

  py::class_<Channel>(m, "Channel", R"(One keyed channel (an envelope): key arrays and behaviours.

The arrays are copies: changing them changes nothing in the channel.)")
      .def(py::init(&makeChannel), arg("times"), arg("values"), arg("shapes") = py::none(),
           arg("parameters") = py::none(), arg("pre_behavior") = BEHAVIOR_CONSTANT,
           arg("post_behavior") = BEHAVIOR_CONSTANT,
           R"(A channel from key arrays.

times, values: 1-d, one entry per key; times non-decreasing (ValueError otherwise).
shapes: int32 per key (default SHAPE_TCB); a key's shape governs the interval
that ends at it.
parameters: (keys, 7): tension, continuity, bias, param[0..3] (default zeros).
pre_behavior, post_behavior: BEHAVIOR_* codes for times outside the keys.)")
      .def_property_readonly(
          "times", [](const Channel& c) { return c.column(&EnvelopeKey::time); },
          "Key times, float32 (keys,).")
      .def_property_readonly(
          "values", [](const Channel& c) { return c.column(&EnvelopeKey::value); },
          "Key values, float32 (keys,).")
      .def_property_readonly("shapes", &Channel::shapes, "Key shape codes, int32 (keys,).")
      .def_property_readonly("parameters", &Channel::parameters,
                             "Key parameters, float32 (keys, 7): tension, continuity, bias, "
                             "param[0], param[1], param[2], param[3].")
      .def_property_readonly("pre_behavior", &Channel::preBehavior,
                             "Behaviour before the first key (BEHAVIOR_*).")
      .def_property_readonly("post_behavior", &Channel::postBehavior,
                             "Behaviour after the last key (BEHAVIOR_*).")
      .def("__len__", &Channel::size)
      .def("__repr__", [](const Channel& c) {
        return "<pellmora.Channel of " + std::to_string(c.size()) + " keys, behaviours " +
               std::to_string(c.preBehavior()) + " " + std::to_string(c.postBehavior()) + ">";
      });

  m.def("read_motion", &readMotion, arg("path"),
        R"(The nine channels of a motion file, in file order (see CHANNEL_NAMES).

Raises OSError when the file cannot be opened, ValueError naming the line when
it is not a motion file of nine well-formed channels.)");
  m.def("evaluate", &evaluateArray, arg("channel"), arg("times"),
        R"(Values of `channel` at `times` (any shape), float32 of the same shape.

Element by element evaluateEnvelope; times are taken as float32.)");
}

}  // namespace pellmora::python
