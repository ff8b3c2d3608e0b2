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
#include "pellmora/file/output_file.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/motion/motion_file.h"
#include "pellmora/motion/motion_format.h"
#include "pellmora/motion/motion_reader.h"

namespace pellmora::python {

namespace {

// Columns of Channel.parameters, in the order of the key record's fields.
constexpr int PARAMETER_COUNT = 7;

// A motion channel as Python holds it: a flat vector of keys plus the two behaviour codes.
// Channels come in through fromEnvelope (keys read from a file) or makeChannel (keys from arrays).
// They go out through the column getters, through link for evaluateArray, or through keys() for
// writeMotion. After construction nothing changes the members, and each getter hands out a fresh
// array or a const reference.
class Channel {
 public:
  Channel(std::vector<EnvelopeKey> keys, std::int32_t pre, std::int32_t post)
      : keys_(std::move(keys)), pre_(pre), post_(post) {}

  // Walks the linked list of `env`, which must not be null, and copies each key by value. The walk
  // stops at keyCount or at the end of the list, whichever comes first, so the channel's size is
  // the number of keys really found.
  static Channel fromEnvelope(const Envelope* env) {
    std::vector<EnvelopeKey> keys;
    const EnvelopeKey* key = env->keys;
    for (std::int32_t i = 0; i < env->keyCount && key != nullptr; ++i, key = key->next) {
      // The links are cleared in the copy because they point into the source envelope, which
      // readMotion frees soon afterwards. link sets new ones when an evaluation needs them.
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
  const std::vector<EnvelopeKey>& keys() const {
    return keys_;
  }
  std::int32_t preBehavior() const {
    return pre_;
  }
  std::int32_t postBehavior() const {
    return post_;
  }

  // One float field of the keys, picked by a pointer to member, so the times and values properties
  // share this loop. The result is a new array of size() elements; an empty channel gives an empty
  // one.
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

  // One row per key, laid out row after row: key i fills the floats from 7 * i on. The order
  // within a row must match the one makeChannel reads, so that a channel's own parameters can be
  // passed back in.
  FloatArray parameters() const {
    FloatArray out({static_cast<py::ssize_t>(keys_.size()), py::ssize_t{PARAMETER_COUNT}});
    float* o = out.mutable_data();
    for (const EnvelopeKey& key : keys_) {
      const float row[PARAMETER_COUNT] = {key.tension,  key.continuity, key.bias,    key.param[0],
                                          key.param[1], key.param[2],   key.param[3]};
      // std::copy returns the position after the last float written, which is where the next key's
      // row starts.
      o = std::copy(row, row + PARAMETER_COUNT, o);
    }
    return out;
  }

  // The keys linked into an envelope that `env` points at while `linked` lives.
  void link(std::vector<EnvelopeKey>* linked, Envelope* env) const {
    *linked = keys_;
    // The vector has its final size from here on. The links are addresses of its elements, so
    // `linked` must not grow or be reassigned while `env` is in use. With 3 keys, key 0 gets a
    // null prev, key 1 points at 0 and 2, and key 2 gets a null next.
    const std::size_t n = linked->size();
    for (std::size_t i = 0; i < n; ++i) {
      (*linked)[i].prev = i > 0 ? &(*linked)[i - 1] : nullptr;
      (*linked)[i].next = i + 1 < n ? &(*linked)[i + 1] : nullptr;
    }
    // An empty channel becomes an envelope with a null key pointer and a count of 0.
    env->keys = n > 0 ? linked->data() : nullptr;
    env->keyCount = static_cast<std::int32_t>(n);
    env->preBehavior = pre_;
    env->postBehavior = post_;
  }

 private:
  // The next and prev of these keys stay null; only the copy made by link carries links, so a
  // Channel can be copied or moved without leaving pointers to old elements.
  std::vector<EnvelopeKey> keys_;
  std::int32_t pre_;
  std::int32_t post_;
};

// The code of a behaviour argument: an int from BEHAVIOR_ZERO to BEHAVIOR_LINEAR.
// With `anyCode`, every int32 is taken (a file may hold such codes; the
// evaluation gives them a defined result).
std::int32_t behaviorArgument(const py::object& value, const char* what, bool anyCode) {
  // Whatever has __index__ is taken, NumPy integers included. A bool has it too, being a subclass
  // of int, so it is refused by name; otherwise True would pass as code 1.
  if (PyIndex_Check(value.ptr()) == 0 || PyBool_Check(value.ptr()) != 0) {
    throw py::type_error(std::string(what) + ": expected an int BEHAVIOR_* code, got " +
                         Py_TYPE(value.ptr())->tp_name);
  }
  // __index__ may run Python code and raise; that exception is then passed on as it is.
  const auto code = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!code) {
    throw py::error_already_set();
  }
  int overflow = 0;
  // An int too large for a long returns -1 with `overflow` set. The flag has to be tested before v
  // is trusted, or a huge int would be taken as code -1 when `anyCode` is on.
  const long v = PyLong_AsLongAndOverflow(code.ptr(), &overflow);
  if (anyCode && overflow == 0 && v >= INT32_MIN && v <= INT32_MAX) {
    return static_cast<std::int32_t>(v);
  }
  // A code beyond int32 ends here even with `anyCode`, since it lies outside 0 to 5 as well. For
  // example, 7 is returned above with `anyCode` and raises ValueError without it. The message
  // prints the Python int itself, so a huge value is shown in full.
  if (overflow != 0 || v < BEHAVIOR_ZERO || v > BEHAVIOR_LINEAR) {
    throw py::value_error(
        std::string(what) +
        ": expected one of BEHAVIOR_ZERO (0), BEHAVIOR_CONSTANT (1), "
        "BEHAVIOR_REPEAT (2), BEHAVIOR_OSCILLATE (3), BEHAVIOR_OFFSET_REPEAT (4), "
        "BEHAVIOR_LINEAR (5), got " +
        py::str(code).cast<std::string>());
  }
  return static_cast<std::int32_t>(v);
}

// A channel from arrays, checked: the evaluation relies on the keys being in
// time order and says nothing about keys out of it.
Channel makeChannel(const py::object& timesArgument, const py::object& valuesArgument,
                    const py::object& shapes, const py::object& parameters,
                    const py::object& preArgument, const py::object& postArgument, bool anyCode) {
  // The arguments are converted before their shapes are compared, so one that cannot be converted
  // is reported ahead of a length mismatch.
  const FloatArray times = floatArrayArgument(timesArgument, "times");
  const FloatArray values = floatArrayArgument(valuesArgument, "values");
  const std::int32_t pre = behaviorArgument(preArgument, "pre_behavior", anyCode);
  const std::int32_t post = behaviorArgument(postArgument, "post_behavior", anyCode);
  if (times.ndim() != 1 || values.ndim() != 1 || times.size() != values.size()) {
    throw py::value_error("times and values: expected two 1-d arrays of one length, got " +
                          shapeText(times) + " and " + shapeText(values));
  }
  const py::ssize_t n = times.size();
  // The envelope counts its keys in an int32, and link narrows the size to that type.
  if (n > INT32_MAX) {
    throw py::value_error("times: more keys than an envelope holds");
  }
  // Keys start zeroed, which gives the documented defaults when shapes or parameters are None:
  // shape 0 is SHAPE_TCB, the seven parameters are 0 and the links are null.
  std::vector<EnvelopeKey> keys(static_cast<std::size_t>(n), EnvelopeKey{});
  for (py::ssize_t i = 0; i < n; ++i) {
    const float t = times.data()[i];
    // NaN needs its own test because a comparison with NaN is false, so `t < previous` would let
    // it through. Equal neighbours are accepted: times 0, 1, 1 pass, while 0, 2, 1 is refused at
    // key 2.
    if (std::isnan(t) || (i > 0 && t < times.data()[i - 1])) {
      throw py::value_error("times: keys must be in time order (non-decreasing, no NaN); key " +
                            std::to_string(i) + " is not");
    }
    keys[i].time = t;
    keys[i].value = values.data()[i];
  }
  if (!shapes.is_none()) {
    // Taken as int64 first, so that a code beyond int32 is reported, not wrapped.
    const auto s =
        py::array_t<long long, py::array::c_style | py::array::forcecast>::ensure(shapes);
    // ensure clears the Python error and returns an empty handle when the conversion fails, so the
    // TypeError here is the one the caller sees.
    if (!s) {
      throw py::type_error("shapes: expected an array of int SHAPE_* codes");
    }
    if (s.ndim() != 1 || s.size() != n) {
      throw py::value_error("shapes: expected a 1-d array of the keys' length, got " +
                            shapeText(s));
    }
    for (py::ssize_t i = 0; i < n; ++i) {
      const long long code = s.data()[i];
      const bool known = code >= SHAPE_TCB && code <= SHAPE_BEZ2;
      // Without `anyCode` only codes 0 to 5 pass. With it the code need only fit an int32, which
      // makes the narrowing cast below exact.
      if (!known && !(anyCode && code >= INT32_MIN && code <= INT32_MAX)) {
        throw py::value_error(
            "shapes: expected SHAPE_TCB (0), SHAPE_HERM (1), SHAPE_BEZI (2), "
            "SHAPE_LINE (3), SHAPE_STEP (4) or SHAPE_BEZ2 (5), got " +
            std::to_string(code) + " at key " + std::to_string(i));
      }
      keys[i].shape = static_cast<std::int32_t>(code);
    }
  }
  if (!parameters.is_none()) {
    const auto p = parameters.cast<FloatArray>();
    if (p.ndim() != 2 || p.shape(0) != n || p.shape(1) != PARAMETER_COUNT) {
      throw py::value_error("parameters: expected an array of shape (" + std::to_string(n) +
                            ", 7), got " + shapeText(p));
    }
    for (py::ssize_t i = 0; i < n; ++i) {
      // Row i starts at float 7 * i: for key 2 the tension is at 14, the continuity at 15, the
      // bias at 16 and param[0..3] at 17 to 20. This is the order Channel::parameters writes.
      const float* row = p.data() + i * PARAMETER_COUNT;
      keys[i].tension = row[0];
      keys[i].continuity = row[1];
      keys[i].bias = row[2];
      std::copy(row + 3, row + PARAMETER_COUNT, keys[i].param);
    }
  }
  return {std::move(keys), pre, post};
}

// Evaluates the channel at each time and returns an array of the shape of `times`, whatever its
// number of dimensions; the elements are handled as one flat run.
FloatArray evaluateArray(const Channel& channel, const py::object& timesArgument) {
  const FloatArray times = floatArrayArgument(timesArgument, "times");
  FloatArray out(std::vector<py::ssize_t>(times.shape(), times.shape() + times.ndim()));
  // Each call links its own copy of the keys, so calls running at once on one channel share no
  // links. `linked` owns the keys that `env` points at and must outlive the loop.
  std::vector<EnvelopeKey> linked;
  Envelope env{};
  channel.link(&linked, &env);
  const float* t = times.data();
  float* o = out.mutable_data();
  const auto count = static_cast<std::size_t>(times.size());
  // The array pointers are taken before the GIL is given up, and the loop touches only raw memory.
  // Being declared last, `release` is destroyed first, so the GIL is held again when the arrays
  // drop their references.
  const py::gil_scoped_release release;
  for (std::size_t i = 0; i < count; ++i) {
    o[i] = evaluateEnvelope(&env, t[i]);
  }
  return out;
}

// Reads the file into envelopes, copies each into a Channel and then frees the envelopes. Failures
// become Python exceptions: OSError if the file cannot be opened, ValueError with the place if its
// content is refused.
py::list readMotion(const std::filesystem::path& path) {
  std::error_code ec;
  // On POSIX systems a directory can be opened for reading and fails only later, so it is caught
  // first and reported as EISDIR. The error_code overload does not throw; a missing path counts as
  // no directory and gets its error from the open below.
  if (std::filesystem::is_directory(path, ec)) {
    raiseOsError(EISDIR, path);
  }
  MotionFile motion{};
  MotionReadFailure failure{};
  // Cleared so that a value left by an earlier call is not reported as the reason. If the open
  // fails without setting errno, EIO stands in.
  errno = 0;
  const int status = readMotionFile(path.c_str(), &motion, &failure);
  if (status == MOTION_READ_CANNOT_OPEN) {
    raiseOsError(errno != 0 ? errno : EIO, path);
  }
  if (status != MOTION_READ_OK) {
    std::string where = "line " + std::to_string(failure.line);
    // A negative channel means the failure belongs to no particular channel, so only the line is
    // named.
    if (failure.channel >= 0) {
      where += ", channel " + std::to_string(failure.channel);
    }
    raiseFileValueError(path, std::string(motionReadStatusText(status)) + " (" + where + ")");
  }
  py::list channels;
  for (Envelope* env : motion.channels) {
    channels.append(Channel::fromEnvelope(env));
  }
  // The envelopes can go now, because fromEnvelope copied the keys and the list holds no pointer
  // into `motion`.
  freeMotionFile(&motion);
  return channels;
}

// The time of key i of a motion file, as its writer computes it.
float motionKeyTime(std::size_t i) {
  return static_cast<float>(static_cast<double>(i) / KEY_RATE);
}

// ValueError unless `channel` (number `c`) is in the form the motion file's
// writer writes: TCB keys with zero parameters and constant behaviours, keys
// 0..n-1 at i / KEY_RATE seconds, or a single key of `single` at 0.
void checkWritable(const Channel& channel, int c, std::size_t n, const float* single) {
  const std::string what = "channels[" + std::to_string(c) + "] (" + CHANNEL_NAMES[c] + ")";
  const std::vector<EnvelopeKey>& keys = channel.keys();
  if (channel.preBehavior() != BEHAVIOR_CONSTANT || channel.postBehavior() != BEHAVIOR_CONSTANT) {
    throw py::value_error(what + ": a motion file's channels have constant behaviours (1 1)");
  }
  // The size is compared before any key is read, so the loop below can index up to n. For an
  // unkeyed channel the caller passes an n of 1.
  if (keys.size() != n) {
    throw py::value_error(what + ": expected " + std::to_string(n) + " keys, got " +
                          std::to_string(keys.size()));
  }
  for (std::size_t i = 0; i < n; ++i) {
    // These are exact comparisons: -0.0 counts as zero, and a NaN parameter is refused because it
    // equals nothing.
    const EnvelopeKey& k = keys[i];
    const bool plain = k.shape == SHAPE_TCB && k.tension == 0.0f && k.continuity == 0.0f &&
                       k.bias == 0.0f && k.param[0] == 0.0f && k.param[1] == 0.0f &&
                       k.param[2] == 0.0f && k.param[3] == 0.0f;
    if (!plain) {
      throw py::value_error(what + ": key " + std::to_string(i) +
                            " is not a TCB key with zero parameters, which a motion file holds");
    }
    // `single` doubles as the flag for a one-key channel, whose key must be at 0; for keyed
    // channels it is null and the value is left free.
    const float time = single != nullptr ? 0.0f : motionKeyTime(i);
    if (k.time != time) {
      throw py::value_error(what + ": key " + std::to_string(i) + " is at " +
                            std::to_string(k.time) + " s; a motion file's key i is at i / " +
                            std::to_string(static_cast<int>(KEY_RATE)) + " s");
    }
    if (single != nullptr && k.value != *single) {
      throw py::value_error(what + ": a motion file's scale channels hold one key of 1");
    }
  }
}

// Checks the whole set of channels before the output is opened, so a refused argument leaves the
// path untouched. The keys are then regrouped from one list per channel into one record per frame
// and written with the GIL released.
void writeMotion(const std::filesystem::path& path, const std::vector<Channel>& channels) {
  // This has to come first, because channels[0] is read next to get the number of frames.
  if (channels.size() != static_cast<std::size_t>(MOTION_CHANNEL_COUNT)) {
    throw py::value_error("channels: expected the 9 channels of a motion file, got " +
                          std::to_string(channels.size()));
  }
  const std::size_t n = channels[0].size();
  // The bound also matters further down, where n is passed to formatMotionFile as an int.
  if (n > static_cast<std::size_t>(MAX_FRAME_NUMBER)) {
    throw py::value_error("channels: more keys than a motion file holds (at most " +
                          std::to_string(MAX_FRAME_NUMBER) + ")");
  }
  const float one = 1.0f;
  // The first channel sets n and the other keyed channels must match it. The channels after them
  // must hold a single key of value 1, however many frames there are.
  for (int c = 0; c < MOTION_CHANNEL_COUNT; ++c) {
    const bool keyed = c < MOTION_KEYED_CHANNEL_COUNT;
    checkWritable(channels[static_cast<std::size_t>(c)], c, keyed ? n : 1, keyed ? nullptr : &one);
  }
  // The writer prints a position as the translation times POSITION_SCALE.
  std::vector<MotionFrame> frames(n);
  // Axis a takes its position from channel a and its rotation from the channel a places after the
  // heading channel. Indexing both by i relies on the equal key counts checked above.
  for (std::size_t a = 0; a < 3; ++a) {
    const std::vector<EnvelopeKey>& position = channels[a].keys();
    const std::vector<EnvelopeKey>& rotation = channels[MOTION_HEADING_CHANNEL + a].keys();
    for (std::size_t i = 0; i < n; ++i) {
      // Dividing in double and rounding once undoes the scaling the writer applies, so the number
      // printed corresponds to the key's own value.
      frames[i].position[a] =
          static_cast<float>(static_cast<double>(position[i].value) / POSITION_SCALE);
      frames[i].rotation[a] = rotation[i].value;
    }
  }
  int error = 0;
  {
    // No Python object may be touched and no Python exception raised in this block, so a failure
    // leaves it as a plain errno value in `error`. The closing brace takes the GIL back before the
    // exception is built.
    const py::gil_scoped_release release;
    OutputFile file;
    errno = 0;
    if (outputFileOpen(&file, path.c_str()) == 0) {
      error = errno != 0 ? errno : EIO;
    } else {
      errno = 0;
      const int formatted =
          formatMotionFile(frames.data(), static_cast<int>(n), outputFileSink, &file);
      // errno is saved at once, since discarding the output makes further calls that can change
      // it.
      const int saved = errno;
      if (formatted == 0) {
        outputFileDiscard(&file);
        error = saved != 0 ? saved : EIO;
      } else if (outputFileCommit(&file) == 0) {
        error = errno != 0 ? errno : EIO;
      }
    }
  }
  if (error != 0) {
    // A device, FIFO, link or folder at the path is refused, never written through: say
    // what stands there rather than the bare "File exists" of the refusal.
    if (const char* kind = outputFileRefusedKind(path.c_str())) {
      const auto name = py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefault(path.c_str()));
      const std::string why = std::string("a motion file replaces only a regular file; this is ") +
                              kind + ", not written";
      // A tuple set as the value becomes the exception's constructor arguments, so errno, strerror
      // and filename are filled in as for an OSError raised by Python itself.
      PyErr_SetObject(PyExc_FileExistsError, py::make_tuple(error, why, name).ptr());
      throw py::error_already_set();
    }
    raiseOsError(error, path);
  }
}

}  // namespace

// Does not return: it sets the Python error and throws. Python picks the subclass from the number,
// so ENOENT arrives as FileNotFoundError and EISDIR as IsADirectoryError.
void raiseOsError(int error, const std::filesystem::path& path) {
  // The name as os.fsdecode gives it, whatever bytes it holds.
  const auto name = py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefault(path.c_str()));
  // Set after the name is decoded, because that call can change errno and the next one reads it.
  errno = error;
  PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name.ptr());
  throw py::error_already_set();
}

// Raises ValueError with the text "path: reason" and does not return. Bytes of the reason that are
// not UTF-8 show as U+FFFD instead of causing a second error.
void raiseFileValueError(const std::filesystem::path& path, const std::string& reason,
                         const std::string& code) {
  const auto name = py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefault(path.c_str()));
  const auto text = py::reinterpret_steal<py::object>(
      PyUnicode_DecodeUTF8(reason.data(), static_cast<py::ssize_t>(reason.size()), "replace"));
  // A null here means Python has already set an error, such as MemoryError; that one is thrown
  // instead.
  if (!name || !text) {
    throw py::error_already_set();
  }
  // The message is joined from Python strings because the decoded name may hold surrogate escapes,
  // which a strict conversion to UTF-8 would reject.
  const auto message =
      py::reinterpret_steal<py::object>(PyUnicode_FromFormat("%U: %U", name.ptr(), text.ptr()));
  if (!message) {
    throw py::error_already_set();
  }
  if (code.empty()) {
    PyErr_SetObject(PyExc_ValueError, message.ptr());
    throw py::error_already_set();
  }
  // The code travels beside the message, which keeps its " [code]" for people reading it.
  py::object error = py::reinterpret_borrow<py::object>(PyExc_ValueError)(message);
  error.attr("code") = code;
  // The value is already an exception instance, so Python raises that very object and its `code`
  // attribute survives.
  PyErr_SetObject(PyExc_ValueError, error.ptr());
  throw py::error_already_set();
}

// Adds the channel names, the code constants, the Channel class and the functions to the module.
// The readers and writers have underscored names, as the package wraps them.
void bindMotion(py::module_& m) {
  using py::arg;
  py::tuple names(CHANNEL_NAME_COUNT);
  for (int c = 0; c < CHANNEL_NAME_COUNT; ++c) {
    names[c] = CHANNEL_NAMES[c];
  }
  m.attr("CHANNEL_NAMES") = names;
  // The names Python sees for the codes. A new shape or behaviour also needs the range checks and
  // messages in makeChannel and behaviorArgument to change, since these spell out the accepted
  // codes.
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

  // The constructor is makeChannel, so Python cannot build a channel that skips its checks.
  // Channel is registered before the functions that use it, which lets their generated signatures
  // show the Python class name.
  py::class_<Channel>(m, "Channel", R"(One keyed channel (an envelope): key arrays and behaviours.

The arrays are copies: changing them changes nothing in the channel.)")
      .def(py::init(&makeChannel), arg("times"), arg("values"), arg("shapes") = py::none(),
           arg("parameters") = py::none(), arg("pre_behavior") = BEHAVIOR_CONSTANT,
           arg("post_behavior") = BEHAVIOR_CONSTANT, py::kw_only(), arg("any_codes") = false,
           R"(A channel from key arrays.

times, values: 1-d, one entry per key; times non-decreasing (ValueError otherwise).
shapes: int32 per key (default SHAPE_TCB); a key's shape governs the interval
that ends at it.
parameters: (keys, 7): tension, continuity, bias, param[0..3] (default zeros).
pre_behavior, post_behavior: BEHAVIOR_* codes for times outside the keys.
Other shape or behaviour codes raise ValueError naming the argument and the
accepted codes; any_codes=True takes any int32 code, as a motion file may hold
one (evaluate then gives the library's defined result for it).
TypeError for arguments of the wrong type.)")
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

  m.attr("KEY_RATE") = KEY_RATE;
  m.def("_read_motion", &readMotion, arg("path"),
        R"(The nine channels of a motion file, in file order (see CHANNEL_NAMES).

Raises OSError when the file cannot be opened, ValueError naming the line when
it is not a motion file of nine well-formed channels.)");
  m.def("_write_motion", &writeMotion, arg("path"), arg("channels"),
        "Writes nine channels in the converter's form as a motion file; see write_motion.");
  m.def("evaluate", &evaluateArray, arg("channel"), arg("times"),
        R"(Values of `channel` at `times` (any shape), float32 of the same shape.

Element by element evaluateEnvelope; times are taken as float32.)");
}

}  // namespace pellmora::python
