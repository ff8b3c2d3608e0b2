#pragma once

// One line of text built in place in a fixed buffer, numbers formatted
// without the locale. A piece that does not fit marks the line as
// overflowed: nothing is cut, and the line is refused (emitLine).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "pellmora/text/c_number.h"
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
    return advance(formatCInt(end_, limit(), value));
  }
  // As "%f": fixed notation, six decimals.
  LineBuilder& fixed(double value) {
    return advance(formatFixed6(end_, limit(), value));
  }
  // As "%g": six significant digits, no trailing zeros.
  LineBuilder& general(double value) {
    return advance(formatCDouble(end_, limit(), value));
  }

  // False once a piece did not fit.
  [[nodiscard]] bool fits() const {
    return fits_;
  }
  [[nodiscard]] const char* data() const {
    return buffer_;
  }
  [[nodiscard]] std::size_t size() const {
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
  // Takes the end of a formatted piece, or null when it did not fit.
  LineBuilder& advance(char* end) {
    if (end == nullptr) return overflow();
    end_ = end;
    return *this;
  }

  char buffer_[Capacity];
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
[[nodiscard]] int emitLine(LineBuilder<Capacity>& line, LineSink sink, void* context) {
  line.text("\n");
  const int taken = line.fits() ? sink(context, line.data(), line.size()) : 0;
  line.clear();
  return taken;
}

}  // namespace pellmora::text
