/*
 * Implements an in-memory host: tables of free functions work on plain records, and the standIn
 * functions create those records and set up shared state. Envelopes keep their keys sorted by
 * time, and lookup, insertion and retiming all rest on the binary search in orderedSlot. Keys,
 * channels, envelopes and file states are held through unique_ptr, so a handle is the record's
 * address and stays valid while the vectors grow or are reordered. Live groups, open file states,
 * the named list and the display size are static, so what one test leaves behind is seen by the
 * next in the same process.
 */
#include "pellmora/testing/host_fakes/host_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pellmora/testing/host_fakes/host_tables_records.h"

namespace pellmora {
namespace {

// Process-wide parts of the stand-in: what the tables reach without a handle.
struct NamedEntry {
  std::string name;
  void* handle;
};

std::vector<NamedEntry>& namedList() {
  static std::vector<NamedEntry> list;
  return list;
}

// Width, then height. displaySize hands out this same array, so a caller that keeps the pointer
// sees later changes made by standInSetDisplaySize.
int* displaySizeStore() {
  static int size[2] = {1024, 768};
  return size;
}

// Owns the states between begin and end; the handle given out is the address inside the
// unique_ptr, which does not change when the vector grows.
std::vector<std::unique_ptr<HostFileState>>& openStates() {
  static std::vector<std::unique_ptr<HostFileState>> states;
  return states;
}

// Compares addresses without reading through `key`, so a key of another envelope gives -1 even if
// its time and value match one here.
std::ptrdiff_t keyIndex(const HostEnvelope* env, const HostKey* key) {
  if (env == nullptr || key == nullptr) return -1;
  for (std::size_t i = 0; i < env->keys.size(); ++i) {
    if (env->keys[i].get() == key) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// Index at which a key at `time` keeps the keys in time order.
std::size_t orderedSlot(const HostEnvelope* env, double time) {
  // Finds the first key whose time is not below `time`. With keys at 0, 2 and 5, time 2 gives slot
  // 1, time 3 gives slot 2 and time 9 gives slot 3, the end.
  const auto at =
      std::lower_bound(env->keys.begin(), env->keys.end(), time,
                       [](const std::unique_ptr<HostKey>& key, double t) { return key->time < t; });
  return static_cast<std::size_t>(at - env->keys.begin());
}

// Gives the key at `index` a new time and moves it to its place.
int retimeKey(HostEnvelope* env, std::size_t index, double time) {
  // A NaN compares false with everything, so storing one would break the ordering that the binary
  // search depends on.
  if (!std::isfinite(time)) return 0;
  HostKey* other = standInFindKey(env, time);
  // Finding the key itself is fine: writing a key's present time again succeeds. The checks come
  // before any change, so a refused write leaves the envelope as it was.
  if (other != nullptr && other != env->keys[index].get()) return 0;
  std::unique_ptr<HostKey> key = std::move(env->keys[index]);
  // The emptied slot has to go before orderedSlot runs, since the search reads the time through
  // every pointer it visits. Moving the key at 0 to 5 among keys 0 and 1 leaves only 1, so the
  // slot is 1 and the order becomes 1, 5. The record itself is not recreated, so its handle stays
  // valid.
  env->keys.erase(env->keys.begin() + static_cast<std::ptrdiff_t>(index));
  key->time = time;
  const std::size_t slot = orderedSlot(env, time);
  env->keys.insert(env->keys.begin() + static_cast<std::ptrdiff_t>(slot), std::move(key));
  return 1;
}

// ChannelTable entries.

HostChannel* channelAfter(HostGroup* group, HostChannel* channel) {
  // A null channel asks for the first one, which is how a walk starts.
  if (group == nullptr || group->channels.empty()) return nullptr;
  if (channel == nullptr) return group->channels.front().get();
  // Stops one short of the end, so the last channel and a channel not in this group both fall
  // through to null.
  for (std::size_t i = 0; i + 1 < group->channels.size(); ++i) {
    if (group->channels[i].get() == channel) return group->channels[i + 1].get();
  }
  return nullptr;
}

const char* channelName(HostChannel* channel) {
  return channel == nullptr ? nullptr : channel->name.c_str();
}

HostEnvelope* channelEnvelope(HostChannel* channel) {
  return channel == nullptr ? nullptr : channel->envelope;
}

// EnvelopeTable entries.

HostEnvelope* makeEnvelopeIn(HostGroup* group, const char* name) {
  // Does not check `group`; both callers do so first. A null name is stored as an empty string.
  auto env = std::make_unique<HostEnvelope>();
  env->name = name != nullptr ? name : "";
  group->envelopes.push_back(std::move(env));
  return group->envelopes.back().get();
}

HostEnvelope* makeEnvelope(HostGroup* group, const char* name, int /*kind*/) {
  if (group == nullptr) return nullptr;
  return makeEnvelopeIn(group, name);
}

// Finds the group holding `env`; the stand-in keeps few groups, so a search is fine.
std::vector<HostGroup*>& liveGroups() {
  // These pointers do not own the groups. standInMakeGroup adds each one and standInDropGroup
  // takes it out before deleting it, so dropEnvelope searches only groups that still exist.
  static std::vector<HostGroup*> groups;
  return groups;
}

void dropEnvelope(HostEnvelope* env) {
  // A channel refers to its envelope by plain pointer, so erasing that envelope here would leave
  // the channel's pointer dangling.
  if (env == nullptr || env->ownedByChannel) return;
  for (HostGroup* group : liveGroups()) {
    auto& envelopes = group->envelopes;
    for (auto it = envelopes.begin(); it != envelopes.end(); ++it) {
      if (it->get() == env) {
        // Erasing destroys the envelope and its keys and invalidates the iterators, hence the
        // immediate return.
        envelopes.erase(it);
        return;
      }
    }
  }
}

void copyEnvelopeInto(HostEnvelope* to, HostEnvelope* from) {
  if (to == nullptr || from == nullptr || to == from) return;
  std::vector<std::unique_ptr<HostKey>> keys;
  keys.reserve(from->keys.size());
  // Each key is duplicated, so later edits on one side do not show on the other. Handles to the
  // target's former keys become invalid once the new list replaces them.
  for (const auto& key : from->keys) keys.push_back(std::make_unique<HostKey>(*key));
  to->keys = std::move(keys);
  to->preBehavior = from->preBehavior;
  to->postBehavior = from->postBehavior;
}

HostKey* addKey(HostEnvelope* env, double time, double value) {
  if (env == nullptr) return nullptr;
  return standInPlaceKey(env, time, value);
}

void removeKey(HostEnvelope* env, HostKey* key) {
  const std::ptrdiff_t index = keyIndex(env, key);
  // Destroys the key, so its handle must not be used afterwards. A key that is not in this
  // envelope gives a negative index and nothing happens.
  if (index >= 0) env->keys.erase(env->keys.begin() + index);
}

HostKey* keyAtTime(HostEnvelope* env, double time) {
  if (env == nullptr) return nullptr;
  return standInFindKey(env, time);
}

HostKey* keyAfter(HostEnvelope* env, HostKey* key) {
  if (env == nullptr || env->keys.empty()) return nullptr;
  if (key == nullptr) return env->keys.front().get();
  const std::ptrdiff_t index = keyIndex(env, key);
  // The negative index is ruled out before the cast to an unsigned type, where -1 would turn into
  // a huge number.
  if (index < 0 || static_cast<std::size_t>(index) + 1 >= env->keys.size()) return nullptr;
  return env->keys[static_cast<std::size_t>(index) + 1].get();
}

int writeKeyTag(HostEnvelope* env, HostKey* key, int tag, const void* value) {
  const std::ptrdiff_t index = keyIndex(env, key);
  // keyIndex already covers a null envelope or key. The tag range matters further down, where the
  // tag is turned into an array index.
  if (index < 0 || value == nullptr || tag < 0 || tag >= KEY_TAG_COUNT) return 0;
  if (tag == KEY_TAG_SHAPE) {
    // The shape is an int while the other tags carry a double, so the caller's buffer must match
    // the tag. Copying bytes puts no alignment demand on it.
    std::memcpy(&key->shape, value, sizeof key->shape);
    return 1;
  }
  double number = 0.0;
  std::memcpy(&number, value, sizeof number);
  // Time is the one tag whose write can change the key order, so it cannot simply be stored and
  // may still be refused.
  if (tag == KEY_TAG_TIME) return retimeKey(env, static_cast<std::size_t>(index), number);
  if (tag == KEY_TAG_VALUE) {
    key->value = number;
  } else {
    // Tag 3 lands in element 0 and tag 7 in element 4, which is shape parameter 1.
    key->attributes[tag - KEY_TAG_FIRST_ATTRIBUTE] = number;
  }
  return 1;
}

int readKeyTag(HostEnvelope* env, HostKey* key, int tag, void* value) {
  if (keyIndex(env, key) < 0 || value == nullptr || tag < 0 || tag >= KEY_TAG_COUNT) return 0;
  if (tag == KEY_TAG_SHAPE) {
    std::memcpy(value, &key->shape, sizeof key->shape);
    return 1;
  }
  // Mirrors the mapping in writeKeyTag; the two must change together or a value would be read back
  // from another field.
  const double number = tag == KEY_TAG_VALUE  ? key->value
                        : tag == KEY_TAG_TIME ? key->time
                                              : key->attributes[tag - KEY_TAG_FIRST_ATTRIBUTE];
  std::memcpy(value, &number, sizeof number);
  return 1;
}

// FileStateTable entries.

HostFileState* beginState(const char* name, bool writing) {
  if (name == nullptr) return nullptr;
  // Opening is a probe that makes a bad path fail here rather than at the later read or write,
  // which goes by the stored name.
  std::FILE* file = std::fopen(name, writing ? "w" : "r");
  if (file == nullptr) return nullptr;
  (void)std::fclose(file);  // only made or found the file; nothing written
  auto state = std::make_unique<HostFileState>();
  state->name = name;
  state->writing = writing;
  openStates().push_back(std::move(state));
  return openStates().back().get();
}

// Serves both directions, since ending a state just removes its record. A null or unknown state
// matches nothing and is ignored.
void endState(HostFileState* state) {
  auto& states = openStates();
  for (auto it = states.begin(); it != states.end(); ++it) {
    if (it->get() == state) {
      states.erase(it);
      return;
    }
  }
}

HostFileState* beginWrite(const char* name, int /*mode*/) {
  return beginState(name, true);
}
HostFileState* beginRead(const char* name, int /*mode*/) {
  return beginState(name, false);
}

// NamedListTable entries.

int entryCount() {
  return static_cast<int>(namedList().size());
}

const char* entryName(int index) {
  if (index < 0 || index >= entryCount()) return nullptr;
  // Points into the stored entry, so adding entries or clearing the list can invalidate it.
  return namedList()[static_cast<std::size_t>(index)].name.c_str();
}

void* entryHandle(int index) {
  if (index < 0 || index >= entryCount()) return nullptr;
  return namedList()[static_cast<std::size_t>(index)].handle;
}

// PanelTable entries.

int* panelField(HostPanel* panel, int attribute) {
  // Getter and setter share this lookup, so they accept exactly the same attributes and treat a
  // null panel alike.
  if (panel == nullptr) return nullptr;
  switch (attribute) {
    case PANEL_LEFT: return &panel->left;
    case PANEL_TOP: return &panel->top;
    case PANEL_WIDTH: return &panel->width;
    case PANEL_HEIGHT: return &panel->height;
    default: return nullptr;
  }
}

int getPanelAttribute(HostPanel* panel, int attribute, void* value) {
  int* field = panelField(panel, attribute);
  if (field == nullptr || value == nullptr) return 0;
  std::memcpy(value, field, sizeof *field);
  return 1;
}

int setPanelAttribute(HostPanel* panel, int attribute, void* value) {
  int* field = panelField(panel, attribute);
  if (field == nullptr || value == nullptr) return 0;
  std::memcpy(field, value, sizeof *field);
  return 1;
}

const int* displaySize() {
  return displaySizeStore();
}

// Slots without an implementation are null and must not be called. Designated initialisers have to
// follow the declaration order of the table's members.
const ChannelTable CHANNEL_TABLE = {
    .reserved0 = nullptr,
    .channelAfter = channelAfter,
    .reserved2 = nullptr,
    .channelName = channelName,
    .reserved4 = nullptr,
    .reserved5 = nullptr,
    .reserved6 = nullptr,
    .reserved7 = nullptr,
    .channelEnvelope = channelEnvelope,
};

const EnvelopeTable ENVELOPE_TABLE = {
    .makeEnvelope = makeEnvelope,
    .dropEnvelope = dropEnvelope,
    .reserved2 = nullptr,
    .reserved3 = nullptr,
    .copyEnvelopeInto = copyEnvelopeInto,
    .readEnvelope = standInReadEnvelope,
    .writeEnvelope = standInWriteEnvelope,
    .valueAt = standInValueAt,
    .reserved8 = nullptr,
    .reserved9 = nullptr,
    .addKey = addKey,
    .removeKey = removeKey,
    .keyAtTime = keyAtTime,
    .keyAfter = keyAfter,
    .reserved14 = nullptr,
    .writeKeyTag = writeKeyTag,
    .readKeyTag = readKeyTag,
};

const FileStateTable FILE_STATE_TABLE = {
    .beginWrite = beginWrite,
    .endWrite = endState,
    .beginRead = beginRead,
    .endRead = endState,
};

const NamedListTable NAMED_LIST_TABLE = {
    .entryCount = entryCount,
    .entryName = entryName,
    .entryHandle = entryHandle,
};

const DisplayTable DISPLAY_TABLE = {
    .reserved0 = nullptr,
    .reserved1 = nullptr,
    .reserved2 = nullptr,
    .reserved3 = nullptr,
    .reserved4 = nullptr,
    .reserved5 = nullptr,
    .reserved6 = nullptr,
    .reserved7 = nullptr,
    .displaySize = displaySize,
};

// Refers to DISPLAY_TABLE by address, so that table has to be defined above this one.
const PanelTable PANEL_TABLE = {
    .reserved0 = nullptr,
    .reserved1 = nullptr,
    .reserved2 = nullptr,
    .reserved3 = nullptr,
    .reserved4 = nullptr,
    .reserved5 = nullptr,
    .getPanelAttribute = getPanelAttribute,
    .setPanelAttribute = setPanelAttribute,
    .reserved8 = nullptr,
    .reserved9 = nullptr,
    .display = &DISPLAY_TABLE,
};

}  // namespace

// Expects a non-null envelope. The search lands on the first key not earlier than `time`, so one
// equality test settles it; a NaN equals no key and gives null.
HostKey* standInFindKey(HostEnvelope* env, double time) {
  const std::size_t slot = orderedSlot(env, time);
  if (slot < env->keys.size() && env->keys[slot]->time == time) return env->keys[slot].get();
  return nullptr;
}

HostKey* standInPlaceKey(HostEnvelope* env, double time, double value) {
  if (!std::isfinite(time)) return nullptr;
  HostKey* key = standInFindKey(env, time);
  if (key == nullptr) {
    auto fresh = std::make_unique<HostKey>();
    fresh->time = time;
    // Taken before ownership moves into the vector, after which `fresh` is null.
    key = fresh.get();
    // No key has this time at this point, so inserting at the slot keeps the times strictly
    // rising.
    const std::size_t slot = orderedSlot(env, time);
    env->keys.insert(env->keys.begin() + static_cast<std::ptrdiff_t>(slot), std::move(fresh));
  }
  key->value = value;
  return key;
}

const ChannelTable* standInChannelTable() {
  return &CHANNEL_TABLE;
}
const EnvelopeTable* standInEnvelopeTable() {
  return &ENVELOPE_TABLE;
}
const FileStateTable* standInFileStateTable() {
  return &FILE_STATE_TABLE;
}
const NamedListTable* standInNamedListTable() {
  return &NAMED_LIST_TABLE;
}
const PanelTable* standInPanelTable() {
  return &PANEL_TABLE;
}

HostGroup* standInMakeGroup() {
  HostGroup* group = new HostGroup();
  // Registering the group lets dropEnvelope find its envelopes. The group lives until
  // standInDropGroup is called on it.
  liveGroups().push_back(group);
  return group;
}

void standInDropGroup(HostGroup* group) {
  auto& groups = liveGroups();
  // Only a registered group is deleted, so null is ignored. Deleting a group destroys its channels
  // and envelopes, and with them every handle into it.
  const auto it = std::find(groups.begin(), groups.end(), group);
  if (it == groups.end()) return;
  groups.erase(it);
  delete group;
}

HostChannel* standInAddChannel(HostGroup* group, const char* name) {
  if (group == nullptr || name == nullptr) return nullptr;
  auto channel = std::make_unique<HostChannel>();
  channel->name = name;
  // The group owns the envelope and the channel only points at it; the flag set next makes
  // dropEnvelope pass over it.
  channel->envelope = makeEnvelopeIn(group, name);
  channel->envelope->ownedByChannel = true;
  group->channels.push_back(std::move(channel));
  return group->channels.back().get();
}

const char* standInEnvelopeName(HostEnvelope* env) {
  return env == nullptr ? "" : env->name.c_str();
}

void standInGetBehaviors(HostEnvelope* env, int* pre, int* post) {
  // A null envelope leaves both outputs untouched, so callers should give them starting values.
  if (env == nullptr) return;
  if (pre != nullptr) *pre = env->preBehavior;
  if (post != nullptr) *post = env->postBehavior;
}

void standInSetBehaviors(HostEnvelope* env, int pre, int post) {
  if (env == nullptr) return;
  env->preBehavior = pre;
  env->postBehavior = post;
}

int standInOpenFileStates() {
  return static_cast<int>(openStates().size());
}

void standInAddNamedEntry(const char* name, void* handle) {
  namedList().push_back({name != nullptr ? name : "", handle});
}

void standInClearNamedList() {
  namedList().clear();
}

HostPanel* standInMakePanel(int width, int height) {
  // The panel starts at left 0 and top 0. The caller owns it and ends it with standInDropPanel.
  HostPanel* panel = new HostPanel();
  panel->width = width;
  panel->height = height;
  return panel;
}

void standInDropPanel(HostPanel* panel) {
  delete panel;
}

void standInSetDisplaySize(int width, int height) {
  displaySizeStore()[0] = width;
  displaySizeStore()[1] = height;
}

}  // namespace pellmora
