#pragma once

// The converter as the host sees it: the server table behind the module's
// descriptor, the start-up and shut-down hooks, and the activation that
// performs one run.

#include "pellmora/abi/module_descriptor.h"

namespace pellmora {

// The server table: {"StagerGeneric", "Pellmora", activateConverter, null}
// and the terminating row.
extern const ServerEntry SERVER_TABLE[2];

// Returns the non-null marker 4; allocates and keeps nothing.
void* moduleStartup();

// Ignores `moduleData` and does nothing.
void moduleShutdown(void* moduleData);

// Runs the converter once: checks the version, looks up the three services,
// lets the user pick a capture, scans it and writes one motion file per
// matched segment section into the "Scenes" directory. Returns one of the
// ACTIVATION_ codes; no exception leaves it. Runs must not overlap: the
// file-request record is module-level storage.
int activateConverter(int version, HostLookup lookup, void* local, void* serverData) noexcept;

}  // namespace pellmora
