#pragma once

// One line of text built in place in a fixed buffer, numbers formatted
// without the locale. A piece that does not fit marks the line as
// overflowed: nothing is cut, and the line is refused (emitLine).

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

#include "pellmora/text/fixed_format.h"

namespace pellmora::text {

template <std::size_t Capacity>
class LineBuilder {
 public:
  LineBuilder& text(std::string_view s) {
    if (s.size() > room()) return overflow();
    std::memcpy(end_, s.data(), s.size());
    end_ += s.size();
    return *this;
  }
  LineBuilder& bytes(const char* s, std::size_t n) {
    return text(std::string_view(s, n));
  }
  // As "%d".
  LineBuilder& integer(std::int32_t value) {
    return advance(std::to_chars(end_, limit(), value));
  }
  // As "%f": fixed notation, six decimals.
  LineBuilder& fixed(double value) {
    // formatFixed6 answers `last` when the text does not fit, so a text that
    // would end exactly there counts as too long: the buffer keeps one spare byte.
    char* end = formatFixed6(end_, limit() + 1, value);
    if (end == limit() + 1) return overflow();
    end_ = end;
    return *this;
  }
  // As "%g": six significant digits, no trailing zeros.
  LineBuilder& general(double value) {
    return advance(std::to_chars(end_, limit(), value, std::chars_format::general, 6));
  }

  // False once a piece did not fit.
  bool fits() const {
    return fits_;
  }
  const char* data() const {
    return buffer_;
  }
  std::size_t size() const {
    return static_cast<std::size_t>(end_ - buffer_);
  }
  // Empties the line for the next one.
  void clear() {
    end_ = buffer_;
    fits_ = true;
  }

 private:
  char* limit() {
    return buffer_ + Capacity;
  }
  std::size_t room() {
    return static_cast<std::size_t>(limit() - end_);
  }
  LineBuilder& overflow() {
    fits_ = false;
    return *this;
  }
  LineBuilder& advance(std::to_chars_result result) {
    if (result.ec != std::errc()) return overflow();
    end_ = result.ptr;
    return *this;
  }

  char buffer_[Capacity + 1];  // the spare byte of fixed()
  char* end_ = buffer_;
  bool fits_ = true;
};

// Takes one whole line, its newline included; returns 1 when it took the
// line, 0 on failure.
using LineSink = int (*)(void* context, const char* line, std::size_t length);

// Ends the line with a newline, hands it to `sink` and empties it for the
// next; 0 when the line overflowed (it is refused, not cut) or the sink
// refused it.
template <std::size_t Capacity>
int emitLine(LineBuilder<Capacity>& line, LineSink sink, void* context) {
  line.text("\n");
  const int taken = line.fits() ? sink(context, line.data(), line.size()) : 0;
  line.clear();
  return taken;
}

}  // namespace pellmora::text
