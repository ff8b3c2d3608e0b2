#pragma once

#include <cstdio>

#include "pellmora/envelope/envelope.h"

// The envelope block, the text form of one envelope:
//
//   { Envelope
//     2
//     Key 0 0 0 0 0 0 0 0 0
//     Key 1.5 2 5 0.25 -1 0 0.5 0 0
//     Behaviors 1 1
//   }
//
// A key line holds value, time, shape and six numbers whose meaning depends
// on the shape. The writer puts a shape 1-4 key's param[0] and param[1] one
// place later than the reader takes them from, so such keys come back with
// param[0] = 0 and param[1] = the written param[0]; shapes 0 and 5 come back
// whole (to six significant digits). Motion files hold nine such blocks, each
// after a "Channel N" line; readEnvelopeBlock reads one of them in place.
namespace pellmora {

// Size of the reader's line buffer, NUL included: a read takes at most 255
// characters.
inline constexpr int ENVELOPE_LINE_SIZE = 256;
// Token separators of the reader.
inline constexpr const char* ENVELOPE_SEPARATORS = " \t\r\n";

// The block's words, for every writer and reader of blocks: the opening line
// (a brace, then the word), the indent of the lines inside, the key and
// behaviour words, and the closing line.
inline constexpr const char* ENVELOPE_BLOCK_OPEN = "{ Envelope";
inline constexpr const char* ENVELOPE_WORD = "Envelope";
inline constexpr const char* ENVELOPE_INDENT = "  ";
inline constexpr const char* ENVELOPE_KEY_WORD = "Key";
inline constexpr const char* ENVELOPE_BEHAVIORS_WORD = "Behaviors";
inline constexpr const char* ENVELOPE_BLOCK_CLOSE = "}";

// Reads the envelope block in the file at `path`. Returns a new envelope owned
// by the caller (release it with freeEnvelope), or null when the file cannot
// be opened or does not hold a valid block. The closing "}" is not read.
Envelope* readEnvelopeText(const char* path);

// Writes `env` as one envelope block to `path`, creating or emptying the
// file. Returns 1 on success, 0 when the file cannot be opened or a write
// fails. Writes at most keyCount keys, never past the end of the list, and
// puts the number of key lines written on the count line.
int writeEnvelopeText(const char* path, const Envelope* env);

// Reads one line of at most ENVELOPE_LINE_SIZE - 1 characters, up to and
// including a line feed, into `line` (ENVELOPE_LINE_SIZE bytes, always
// NUL-terminated). Returns 1, or 0 when the end of the file (or a read error)
// is met during the read: a needed line must end in a line feed. A line that
// fills the buffer has not met the end of the file; its rest is the next line.
int readEnvelopeLine(std::FILE* file, char* line);

// Returns the next token of a line, splitting it in place at
// ENVELOPE_SEPARATORS like strtok, and advances `*cursor` past it; null when
// none is left. Start with `*cursor` at the line.
char* nextEnvelopeToken(char** cursor);

// Reads one envelope block from the current position of a text stream: the
// opening, count, key and behaviours lines; the stream is left after the
// behaviours line. Returns a new envelope, or null with everything created
// released (the stream stays open; its position is then unspecified). A
// negative key count is rejected.
Envelope* readEnvelopeBlock(std::FILE* file);

// Writes `env` as one envelope block, closing "}" included, at the current
// position of a text stream, one write per line. Returns 1 when every write
// succeeded; stops at the first that failed and returns 0.
int writeEnvelopeBlock(std::FILE* file, const Envelope* env);

}  // namespace pellmora
