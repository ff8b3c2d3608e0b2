#pragma once

#include "pellmora/abi/host_tables.h"

// The stand-in host's function tables: an in-memory host with groups of named
// channels, keyed envelopes, envelope files in the envelope text form, one named
// list and panels on one display. Tools and tests use it where the real host is
// not there. Like the host, it is single-threaded: the named list and the
// display are process-wide, everything else hangs off its handles.
//
// Where the tables' contract leaves the host's behaviour open, the stand-in does
// this:
// - Keys are kept in time order with double times and values, and never two at
//   one time. `addKey` at a time that already has a key sets that key's value
//   and returns it. A NaN or infinite time is refused (null key, tag write 0).
// - `keyAtTime` matches times exactly (0.0 and -0.0 are the same time).
//   `keyAfter` and the tag functions give null / 0 for a key that does not
//   belong to the envelope.
// - New keys have shape 0 and all further attributes 0. Tags 3 to 9 are the
//   key's tension, continuity, bias and its four shape parameters, in that
//   order. Writing tag 1 moves the key to its place in time order; a time that
//   another key holds is refused (0). Tags outside 0 to 9 are refused (0).
// - `valueAt` evaluates the keys with evaluateEnvelope, in single precision like
//   the envelope files. New envelopes hold before and after their keys
//   (behaviours 1 and 1).
// - `makeEnvelope` needs a group, which owns the envelope until `dropEnvelope`
//   or until the group is dropped; the kind is ignored. Dropping a channel's
//   envelope does nothing: it lives as long as its channel.
// - `copyEnvelopeInto` copies the keys and both behaviours, not the name.
// - File states remember the file name; the mode numbers are ignored.
//   `beginRead` needs a file that can be opened, `beginWrite` one that can be
//   created (it is emptied then). `readEnvelope` replaces the envelope's keys and
//   behaviours by the file's (keys out of order are sorted, a later key at the
//   same time wins, a key whose time is not finite is left out) and leaves the
//   envelope alone when the file does not hold an envelope; `writeEnvelope`
//   writes the keys, narrowed to single precision. Both return 1 on success and
//   0 on failure, and refuse a state of the other direction.
// - Panels have the int attributes PANEL_LEFT, PANEL_TOP, PANEL_WIDTH and
//   PANEL_HEIGHT; other attributes give 0 and change nothing.

namespace pellmora {

const ChannelTable* standInChannelTable();
const EnvelopeTable* standInEnvelopeTable();
const FileStateTable* standInFileStateTable();
const NamedListTable* standInNamedListTable();
const PanelTable* standInPanelTable();

// Groups own their channels and the envelopes made in them.
HostGroup* standInMakeGroup();
void standInDropGroup(HostGroup* group);
// Adds a channel with an empty envelope at the end of the group; null for a null
// group or name.
HostChannel* standInAddChannel(HostGroup* group, const char* name);

// Returns the envelope's name (empty for a null envelope).
const char* standInEnvelopeName(HostEnvelope* env);
// Reads or sets the envelope's behaviours before and after its keys.
void standInGetBehaviors(HostEnvelope* env, int* pre, int* post);
void standInSetBehaviors(HostEnvelope* env, int pre, int post);

// Returns the number of file states begun and not yet ended.
int standInOpenFileStates();

// The named list: entries in the order added.
void standInAddNamedEntry(const char* name, void* handle);
void standInClearNamedList();

// Panels, and the size of the display they sit on (1024 by 768 at start).
HostPanel* standInMakePanel(int width, int height);
void standInDropPanel(HostPanel* panel);
void standInSetDisplaySize(int width, int height);

}  // namespace pellmora
