/*
 * Matches whole words against the order table and the two unit names.
 */
#include "pellmora/htr/htr_rotation.h"

#include "pellmora/text/char_class.h"

namespace pellmora {

using text::equalsIgnoringCase;

int htrRotationOrderIndex(std::string_view text) {
  for (int i = 0; i < HTR_ROTATION_ORDER_COUNT; ++i) {
    if (equalsIgnoringCase(text, HTR_ROTATION_ORDERS[i].name)) return i;
  }
  return -1;
}

int htrRotationUnitsValue(std::string_view text) {
  if (equalsIgnoringCase(text, "Degrees")) return ROTATION_DEGREES;
  if (equalsIgnoringCase(text, "Radians")) return ROTATION_RADIANS;
  // -1 cannot be mistaken for a unit, since the units are 0 and 1.
  return -1;
}

}  // namespace pellmora
