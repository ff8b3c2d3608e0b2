#pragma once

// The host's view of a module: the descriptor it finds as `_mod_descrip`, the
// server table it lists, and the activation it calls. These are the host's
// ABI: field order and types stay exactly as they are.

#include <cstdint>

namespace pellmora {

// The host's service lookup: a service name and 0; the service or null.
using HostLookup = void* (*)(const char* name, int flags);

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

}  // namespace pellmora
