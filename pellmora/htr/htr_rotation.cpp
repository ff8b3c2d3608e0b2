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
  return -1;
}

EulerAngles htrEulerAngles(const float rotation[3], int orderIndex, int units) {
  if (orderIndex < 0 || orderIndex >= HTR_ROTATION_ORDER_COUNT) {
    orderIndex = HTR_DEFAULT_ROTATION_ORDER;
  }
  const HtrRotationOrder& order = HTR_ROTATION_ORDERS[orderIndex];
  float slots[3];
  for (int s = 0; s < 3; ++s) {
    const float angle = rotation[order.slotAxis[s]];
    slots[s] = units == ROTATION_RADIANS
                   ? angle
                   : static_cast<float>(static_cast<double>(angle) * DEG_TO_RAD);
  }
  return EulerAngles{slots[0], slots[1], slots[2], static_cast<float>(order.order)};
}

}  // namespace pellmora
