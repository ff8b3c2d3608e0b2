/*
 * Checks the built module from outside and its descriptor from inside. The first test lists the
 * library's dynamic symbols, the second loads it and reaches everything through the exported
 * descriptor, as a host would, and the last uses the descriptor types and functions linked into
 * the test itself.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "pellmora/module/activation.h"

namespace pellmora {
namespace {

// Collects the command's standard output; a pipe that cannot be opened gives an empty string,
// which the symbol comparison then rejects.
std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

TEST(ModuleExports, OnlyTheDescriptor) {
  const std::string listing =
      commandOutput(std::string("nm -D --defined-only '") + PELLMORA_MODULE_PATH + "'");
  std::set<std::string> symbols;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    // The name follows the last space. On a line without one, find_last_of gives npos, and npos +
    // 1 wraps to 0, so the whole line is kept.
    const std::size_t last = line.find_last_of(' ');
    if (!line.empty()) symbols.insert(line.substr(last + 1));
  }
  EXPECT_EQ(symbols, (std::set<std::string>{"_mod_descrip"})) << listing;
}

TEST(ModuleDescriptor, AsTheHostFindsIt) {
  // RTLD_NOW resolves every function reference at load, so a missing one fails here and not at its
  // first call.
  void* handle = ::dlopen(PELLMORA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  const auto* d = static_cast<const ModuleDescriptor*>(::dlsym(handle, "_mod_descrip"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->signature, 0x04121994u);
  EXPECT_EQ(d->descriptorVersion, 3u);
  EXPECT_EQ(d->platformCode, 0x300u);
  ASSERT_NE(d->startup, nullptr);
  ASSERT_NE(d->shutdown, nullptr);
  void* data = d->startup();
  // The startup value is a plain number in pointer form, so it is compared as an integer and never
  // dereferenced.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data), 4u);
  const ServerEntry* s = d->servers;
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s[0].className, "StagerGeneric");
  EXPECT_STREQ(s[0].name, "Pellmora");
  ASSERT_NE(s[0].activate, nullptr);
  EXPECT_EQ(s[0].extraInfo, nullptr);
  // An entry of four nulls ends the server table.
  EXPECT_EQ(s[1].className, nullptr);
  EXPECT_EQ(s[1].name, nullptr);
  EXPECT_EQ(s[1].activate, nullptr);
  EXPECT_EQ(s[1].extraInfo, nullptr);
  EXPECT_EQ(s[0].activate(1, nullptr, nullptr, nullptr), ACTIVATION_BAD_VERSION);
  // Shutdown takes back startup's value and must run before dlclose can unmap its code.
  d->shutdown(data);
  ::dlclose(handle);
}

TEST(ModuleDescriptor, LayoutOfTheHostAbi) {
  EXPECT_EQ(offsetof(ModuleDescriptor, signature), 0u);
  EXPECT_EQ(offsetof(ModuleDescriptor, descriptorVersion), 4u);
  EXPECT_EQ(offsetof(ModuleDescriptor, platformCode), 8u);
  // Three 32-bit fields, then the pointers at their natural alignment.
  const std::size_t firstPointer = (12 + alignof(void*) - 1) / alignof(void*) * alignof(void*);
  // With 8-byte pointers firstPointer is (12 + 7) / 8 * 8 = 16, leaving 4 bytes of padding; with
  // 4-byte pointers it is 12.
  EXPECT_EQ(offsetof(ModuleDescriptor, startup), firstPointer);
  EXPECT_EQ(offsetof(ModuleDescriptor, shutdown), firstPointer + sizeof(void*));
  EXPECT_EQ(offsetof(ModuleDescriptor, servers), firstPointer + 2 * sizeof(void*));
  EXPECT_EQ(sizeof(ServerEntry), 4 * sizeof(void*));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(moduleStartup()), std::uintptr_t{4});
  moduleShutdown(nullptr);
  EXPECT_EQ(SERVER_TABLE[0].activate, &activateConverter);
}

}  // namespace
}  // namespace pellmora
