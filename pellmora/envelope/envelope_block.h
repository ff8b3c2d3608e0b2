#pragma once

#include <cstdint>
#include <string_view>

#include "pellmora/envelope/envelope_text.h"
#include "pellmora/text/line_builder.h"

// The lines of one envelope block, laid out here for every writer of blocks
// (envelope text files and the channels of motion files):
//
//   { Envelope
//   <count indent><key count>
//     Key <numbers of key 0>
//     ...
//     Behaviors <pre> <post>
//   }
//
// How a key's numbers print is the writer's: a key format is a type with
//   std::string_view countIndent() const;    the count line's indent
//   void appendKey(Line& line, int32_t i);   key i's numbers, after "Key "
// and appendKey is called for i = 0 to keyCount - 1 in order.
namespace pellmora {

// Hands the block's lines to `sink` one by one, built in `line` (empty on
// entry and on return). Returns 1 when the sink took every line; stops and
// returns 0 at the first line that overflowed or that the sink refused.
template <std::size_t Capacity, class KeyFormat>
int formatEnvelopeBlock(KeyFormat& keys, int32_t keyCount, int32_t preBehavior,
                        int32_t postBehavior, text::LineBuilder<Capacity>& line,
                        text::LineSink sink, void* context) {
  if (!text::emitLine(line.text(ENVELOPE_BLOCK_OPEN), sink, context)) return 0;
  if (!text::emitLine(line.text(keys.countIndent()).integer(keyCount), sink, context)) return 0;
  for (int32_t i = 0; i < keyCount; ++i) {
    line.text(ENVELOPE_INDENT).text(ENVELOPE_KEY_WORD).text(" ");
    keys.appendKey(line, i);
    if (!text::emitLine(line, sink, context)) return 0;
  }
  line.text(ENVELOPE_INDENT).text(ENVELOPE_BEHAVIORS_WORD).text(" ");
  line.integer(preBehavior).text(" ").integer(postBehavior);
  if (!text::emitLine(line, sink, context)) return 0;
  return text::emitLine(line.text(ENVELOPE_BLOCK_CLOSE), sink, context);
}

}  // namespace pellmora
