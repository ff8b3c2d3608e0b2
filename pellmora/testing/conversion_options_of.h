#pragma once

// Conversion options for the converter's tests, from the option texts the host and the
// Python package take ("25", "capture", "metres", ...).

#include <gtest/gtest.h>

#include <string>

#include "pellmora/convert/conversion_options.h"

namespace pellmora::testing {

inline ConversionOptions optionsOf(const char* keyRate, const char* units, bool unwrap,
                                   bool withBase) {
  ConversionOptions o;
  std::string error;
  EXPECT_EQ(parseKeyRateOption(keyRate, &o, &error), 1) << error;
  EXPECT_EQ(parseUnitsOption(units, &o, &error), 1) << error;
  o.unwrap = unwrap;
  o.withBase = withBase;
  return o;
}

}  // namespace pellmora::testing
