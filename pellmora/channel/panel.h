#pragma once

#include "pellmora/abi/host_tables.h"

namespace pellmora {

// Returns the handle of the first entry named exactly `name`, or null; also null
// for a null table or name.
void* findNamedEntry(const NamedListTable* table, const char* name);

// Moves the panel so that it sits in the middle of the display; a panel larger
// than the display gets a negative edge. The host's results are not examined.
void centrePanel(const PanelTable* table, HostPanel* panel);

}  // namespace pellmora
