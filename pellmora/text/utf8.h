#pragma once

// The one UTF-8 rule of every place that shows a file's words: well-formed
// sequences as Unicode defines them (no overlong forms, no surrogates,
// nothing above U+10FFFF), so that a message, a picture or a page never
// carries bytes a reader may take apart differently.

#include <cstddef>
#include <string_view>

namespace pellmora::text {

// Decodes the UTF-8 sequence at the start of `text`: returns its length, 1
// to 4, and stores its code point in `*code`. Returns 0, leaving `*code`
// untouched, when `text` is empty or does not start with a well-formed
// sequence: a lone continuation byte, a lead byte C0, C1 or F5 to FF, a
// sequence cut short, an overlong form, a surrogate (U+D800 to U+DFFF) or a
// value above U+10FFFF. Every ASCII byte, NUL and control characters
// included, is a sequence of its own; which of them to show is the
// caller's choice. A sanitiser replaces one byte at each failure and goes on
// with the next.
[[nodiscard]] std::size_t decodeUtf8(std::string_view text, char32_t* code);

}  // namespace pellmora::text
