#pragma once

// The plug-in frame: the descriptor the host finds as `_mod_descrip`, its
// server table, and the converter's activation. The descriptor's layout is
// the host's ABI: field order and types stay exactly as they are.

#include <cstdint>

#include "pellmora/frame/host_services.h"

namespace pellmora {

// Result codes of activateConverter.
inline constexpr int ACTIVATION_OK =
    0;  // the run ended normally (also: nothing picked or converted)
inline constexpr int ACTIVATION_BAD_VERSION = 1;  // version is not ACTIVATION_VERSION
inline constexpr int ACTIVATION_MISSING_SERVICE =
    2;  // a host service is missing, or the directory service answered null
inline constexpr int ACTIVATION_FAILED =
    3;  // out of memory, capture too large, or a motion file not written

// The only interface version the activation accepts.
inline constexpr int ACTIVATION_VERSION = 2;

inline constexpr std::uint32_t MODULE_SIGNATURE = 0x04121994;
inline constexpr std::uint32_t MODULE_DESCRIPTOR_VERSION = 3;
inline constexpr std::uint32_t MODULE_PLATFORM_CODE = 0x300;

using ActivateFunction = int (*)(int version, HostLookup lookup, void* local, void* serverData);

// One row of the server table; a row of nulls ends the table.
struct ServerEntry {
  const char* className;
  const char* name;
  ActivateFunction activate;
  void* extraInfo;  // always null
};

struct ModuleDescriptor {
  std::uint32_t signature;          // MODULE_SIGNATURE
  std::uint32_t descriptorVersion;  // MODULE_DESCRIPTOR_VERSION
  std::uint32_t platformCode;       // MODULE_PLATFORM_CODE
  void* (*startup)();
  void (*shutdown)(void* moduleData);
  const ServerEntry* servers;
};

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
