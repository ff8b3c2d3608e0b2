#pragma once

// The shortest text that reads back to exactly the same double, without the
// locale: numbers in messages, reports and pages that a reader parses again.

namespace pellmora::text {

// Writes the shortest decimal text that std::from_chars (or strtod) reads
// back to exactly `value`, as std::to_chars gives it ("0.1", "1e+300",
// "5e-324", "-0", "inf", "-nan"), into [first, last); returns the end of the
// text, or null when it does not fit. Nothing is written at or past `last`,
// nothing is NUL-terminated; after a failure the bytes of [first, last) are
// unspecified.
[[nodiscard]] char* formatShortest(char* first, char* last, double value);

// Room for the text of any double from formatShortest
// ("-2.2250738585072014e-308").
inline constexpr int SHORTEST_TEXT_SIZE = 24;

}  // namespace pellmora::text
