#include "pellmora/channel/panel.h"

#include <cstdint>
#include <cstring>

namespace pellmora {
namespace {

// The host's tagged value record; the attribute functions see only `value`.
struct PanelValue {
  std::int32_t type;
  unsigned char value[36];
};

constexpr std::int32_t PANEL_VALUE_INTEGER = 2;

int readPanelInt(const PanelTable* table, HostPanel* panel, int attribute) {
  PanelValue record{};
  record.type = PANEL_VALUE_INTEGER;
  table->getPanelAttribute(panel, attribute, record.value);
  std::int32_t result = 0;
  std::memcpy(&result, record.value, sizeof result);
  return result;
}

// Half the room left around `size` in `room`, truncated toward zero; formed in
// 64 bits so no pair of ints overflows.
int centredEdge(int room, int size) {
  return static_cast<int>((static_cast<std::int64_t>(room) - size) / 2);
}

}  // namespace

void* findNamedEntry(const NamedListTable* table, const char* name) {
  if (table == nullptr || name == nullptr) return nullptr;
  const int count = table->entryCount();
  for (int i = 0; i < count; ++i) {
    const char* entry = table->entryName(i);
    if (entry != nullptr && std::strcmp(entry, name) == 0) return table->entryHandle(i);
  }
  return nullptr;
}

void centrePanel(const PanelTable* table, HostPanel* panel) {
  if (table == nullptr || table->display == nullptr) return;
  const int width = readPanelInt(table, panel, PANEL_WIDTH);
  const int height = readPanelInt(table, panel, PANEL_HEIGHT);
  const int* display = table->display->displaySize();
  if (display == nullptr) return;
  int left = centredEdge(display[0], width);
  int top = centredEdge(display[1], height);
  table->setPanelAttribute(panel, PANEL_LEFT, &left);
  table->setPanelAttribute(panel, PANEL_TOP, &top);
}

}  // namespace pellmora
