#include "pellmora/convert/conversion_options.h"

#include <cstdlib>

namespace pellmora {
namespace {

// A whole decimal number from 0 to `high`, digits only.
bool wholeNumber(const char* text, int high, int* value) {
  int number = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    number = number * 10 + (*p - '0');
    if (number > high) return false;
  }
  *value = number;
  return true;
}

}  // namespace

bool conversionOptionsFromText(const char* take, const char* fillGaps, ConversionOptions* options) {
  ConversionOptions read = *options;
  if (take && *take && !wholeNumber(take, MAX_TAKE, &read.take)) return false;
  if (fillGaps && *fillGaps) {
    int fill = 0;
    if (!wholeNumber(fillGaps, 1, &fill) || fillGaps[1] != '\0') return false;
    read.fillGaps = fill == 1;
  }
  *options = read;
  return true;
}

bool conversionOptionsFromEnvironment(ConversionOptions* options) {
  return conversionOptionsFromText(std::getenv("PELLMORA_TAKE"), std::getenv("PELLMORA_FILL_GAPS"),
                                   options);
}

}  // namespace pellmora
