# One list of language, warning and numeric flags for every target.
# Results are compared bit for bit, so contraction into fused multiply-adds
# and fast-math reassociation stay off everywhere.
add_library(pellmora_flags INTERFACE)
target_compile_features(pellmora_flags INTERFACE cxx_std_20)
target_compile_options(pellmora_flags INTERFACE
  -Wall -Wextra -Wpedantic
  -Wshadow -Wmissing-declarations -Wcast-qual -Wundef -Wnon-virtual-dtor -Wold-style-cast
  -ffp-contract=off -fno-fast-math
  $<$<BOOL:${PELLMORA_WERROR}>:-Werror>
  # Installed binaries carry no absolute paths of the machine they were built on.
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
  -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)

# The fuzz build (fuzz/CMakeLists.txt) instruments every library source for libFuzzer too.
option(PELLMORA_FUZZ "Instrument for libFuzzer (the fuzz build, with clang)" OFF)
if(PELLMORA_FUZZ)
  set(PELLMORA_SANITIZE ON)
  target_compile_options(pellmora_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

if(PELLMORA_SANITIZE)
  target_compile_options(pellmora_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(pellmora_flags INTERFACE -fsanitize=address,undefined)
endif()
