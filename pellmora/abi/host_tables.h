#pragma once

#include <cstddef>

// Function tables through which tools reach the host's channels, envelopes,
// keys, envelope files, named lists and panels. The host fills them; every entry
// sits at a fixed position, so slots we do not call are kept as reserved
// pointers of the same size. The module looks none of these up itself: callers
// obtain the tables from the host and pass them in.
//
// Handles are opaque, and each kind has its own incomplete type so that a key
// cannot be passed where an envelope is expected. The host casts them to its
// own records (the tests' in-memory host, pellmora/testing/host_fakes/,
// completes these types); a null handle means "none". Named-list entries stay
// plain `void*`: the list can hold any kind of host item.

namespace pellmora {

struct HostGroup;
struct HostChannel;
struct HostEnvelope;
struct HostKey;
struct HostFileState;
struct HostPanel;

// A slot the tools never call; as wide as a function pointer.
using ReservedSlot = void (*)();

// Key attribute tags of readKeyTag/writeKeyTag. Value, time and the further
// attributes are doubles; the shape is an int.
inline constexpr int KEY_TAG_VALUE = 0;
inline constexpr int KEY_TAG_TIME = 1;
inline constexpr int KEY_TAG_SHAPE = 2;
inline constexpr int KEY_TAG_ATTRIBUTE_3 = 3;
inline constexpr int KEY_TAG_ATTRIBUTE_4 = 4;
inline constexpr int KEY_TAG_ATTRIBUTE_5 = 5;
inline constexpr int KEY_TAG_ATTRIBUTE_6 = 6;
inline constexpr int KEY_TAG_ATTRIBUTE_7 = 7;
inline constexpr int KEY_TAG_ATTRIBUTE_8 = 8;
inline constexpr int KEY_TAG_ATTRIBUTE_9 = 9;
inline constexpr int KEY_TAG_FIRST_ATTRIBUTE = KEY_TAG_ATTRIBUTE_3;
inline constexpr int KEY_TAG_LAST_ATTRIBUTE = KEY_TAG_ATTRIBUTE_9;
inline constexpr int KEY_TAG_COUNT = 10;

struct ChannelTable {
  ReservedSlot reserved0;
  // Returns the channel after `channel` in `group`; a null channel gives the
  // group's first, and null follows the last.
  HostChannel* (*channelAfter)(HostGroup* group, HostChannel* channel);
  ReservedSlot reserved2;
  // Returns the channel's name.
  const char* (*channelName)(HostChannel* channel);
  ReservedSlot reserved4;
  ReservedSlot reserved5;
  ReservedSlot reserved6;
  ReservedSlot reserved7;
  // Returns the envelope that animates the channel.
  HostEnvelope* (*channelEnvelope)(HostChannel* channel);
};

struct EnvelopeTable {
  // Returns a new envelope named `name` in `group`, or null.
  HostEnvelope* (*makeEnvelope)(HostGroup* group, const char* name, int kind);
  void (*dropEnvelope)(HostEnvelope* env);
  ReservedSlot reserved2;
  ReservedSlot reserved3;
  // Makes `to` a copy of `from`.
  void (*copyEnvelopeInto)(HostEnvelope* to, HostEnvelope* from);
  // Fill or store an envelope through an open file state. The host's status
  // (1 done, 0 failed) is informative; the tools do not rely on it.
  int (*readEnvelope)(HostEnvelope* env, HostFileState* state);
  int (*writeEnvelope)(HostEnvelope* env, HostFileState* state);
  // Returns the envelope's value at `time`.
  double (*valueAt)(HostEnvelope* env, double time);
  ReservedSlot reserved8;
  ReservedSlot reserved9;
  // Adds a key and returns it.
  HostKey* (*addKey)(HostEnvelope* env, double time, double value);
  void (*removeKey)(HostEnvelope* env, HostKey* key);
  // Returns the key lying exactly at `time`, or null.
  HostKey* (*keyAtTime)(HostEnvelope* env, double time);
  // Returns the key after `key`; a null key gives the first, null follows the last.
  HostKey* (*keyAfter)(HostEnvelope* env, HostKey* key);
  ReservedSlot reserved14;
  // Write or read one attribute of a key (tags KEY_TAG_*); `value` addresses an
  // int for the shape and a double otherwise. Return 0 on failure.
  int (*writeKeyTag)(HostEnvelope* env, HostKey* key, int tag, const void* value);
  int (*readKeyTag)(HostEnvelope* env, HostKey* key, int tag, void* value);
};

struct FileStateTable {
  // Opens an envelope file for writing; returns a state or null.
  HostFileState* (*beginWrite)(const char* name, int mode);
  void (*endWrite)(HostFileState* state);
  // Opens an envelope file for reading; returns a state or null.
  HostFileState* (*beginRead)(const char* name, int mode);
  void (*endRead)(HostFileState* state);
};

struct NamedListTable {
  int (*entryCount)();
  // Name and handle of entry `index`, 0 <= index < entryCount().
  const char* (*entryName)(int index);
  void* (*entryHandle)(int index);
};

struct DisplayTable {
  ReservedSlot reserved0;
  ReservedSlot reserved1;
  ReservedSlot reserved2;
  ReservedSlot reserved3;
  ReservedSlot reserved4;
  ReservedSlot reserved5;
  ReservedSlot reserved6;
  ReservedSlot reserved7;
  // Returns the display's width and height, in pixels.
  const int* (*displaySize)();
};

// Panel attributes of getPanelAttribute/setPanelAttribute; each value is an int.
inline constexpr int PANEL_LEFT = 0;
inline constexpr int PANEL_TOP = 1;
inline constexpr int PANEL_WIDTH = 2;
inline constexpr int PANEL_HEIGHT = 3;

struct PanelTable {
  ReservedSlot reserved0;
  ReservedSlot reserved1;
  ReservedSlot reserved2;
  ReservedSlot reserved3;
  ReservedSlot reserved4;
  ReservedSlot reserved5;
  // Write the attribute's int into `value`, or take it from there.
  int (*getPanelAttribute)(HostPanel* panel, int attribute, void* value);
  int (*setPanelAttribute)(HostPanel* panel, int attribute, void* value);
  ReservedSlot reserved8;
  ReservedSlot reserved9;
  const DisplayTable* display;
};

namespace host_tables_layout {
inline constexpr std::size_t SLOT = sizeof(ReservedSlot);
static_assert(sizeof(void*) == SLOT, "table slots must all be pointer-sized");
static_assert(offsetof(ChannelTable, channelAfter) == 1 * SLOT);
static_assert(offsetof(ChannelTable, channelName) == 3 * SLOT);
static_assert(offsetof(ChannelTable, channelEnvelope) == 8 * SLOT);
static_assert(offsetof(EnvelopeTable, makeEnvelope) == 0 * SLOT);
static_assert(offsetof(EnvelopeTable, dropEnvelope) == 1 * SLOT);
static_assert(offsetof(EnvelopeTable, copyEnvelopeInto) == 4 * SLOT);
static_assert(offsetof(EnvelopeTable, readEnvelope) == 5 * SLOT);
static_assert(offsetof(EnvelopeTable, writeEnvelope) == 6 * SLOT);
static_assert(offsetof(EnvelopeTable, valueAt) == 7 * SLOT);
static_assert(offsetof(EnvelopeTable, addKey) == 10 * SLOT);
static_assert(offsetof(EnvelopeTable, removeKey) == 11 * SLOT);
static_assert(offsetof(EnvelopeTable, keyAtTime) == 12 * SLOT);
static_assert(offsetof(EnvelopeTable, keyAfter) == 13 * SLOT);
static_assert(offsetof(EnvelopeTable, writeKeyTag) == 15 * SLOT);
static_assert(offsetof(EnvelopeTable, readKeyTag) == 16 * SLOT);
static_assert(offsetof(FileStateTable, beginWrite) == 0 * SLOT);
static_assert(offsetof(FileStateTable, endWrite) == 1 * SLOT);
static_assert(offsetof(FileStateTable, beginRead) == 2 * SLOT);
static_assert(offsetof(FileStateTable, endRead) == 3 * SLOT);
static_assert(offsetof(NamedListTable, entryCount) == 0 * SLOT);
static_assert(offsetof(NamedListTable, entryName) == 1 * SLOT);
static_assert(offsetof(NamedListTable, entryHandle) == 2 * SLOT);
static_assert(offsetof(DisplayTable, displaySize) == 8 * SLOT);
static_assert(offsetof(PanelTable, getPanelAttribute) == 6 * SLOT);
static_assert(offsetof(PanelTable, setPanelAttribute) == 7 * SLOT);
static_assert(offsetof(PanelTable, display) == 10 * SLOT);
}  // namespace host_tables_layout

}  // namespace pellmora
