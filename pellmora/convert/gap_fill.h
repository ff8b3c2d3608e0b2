#pragma once

// Filling the frames a capture marks as missing (htr_frames.h,
// HtrFrameState::MISSING) from the nearest good frames, before they are
// converted. Inside a run, between good frames a (before) and b (after), at
// t = (i - a) / (b - a): translation linear, (1 - t) * A + t * B in single
// precision; rotation by normalised quaternion interpolation on the shorter
// arc: the two frames' capture rotations as quaternions (captureEulerAngles,
// eulerToQuat), B negated when their dot product is negative, (1 - t) * qA +
// t * qB normalised, then back to angles in the capture's own Euler order and
// units. A run before the first good frame holds the first, one after the
// last holds the last. Frames no row gives are neither filled nor used. The
// capture's scale column is not converted (the motion file's scale channels
// are constant), so it needs no filling.

#include "pellmora/htr/htr_frames.h"
#include "pellmora/htr/work_area.h"

namespace pellmora {

// Fills the MISSING frames of frames[0 .. frameCount - 1] as above, the
// rotations in capture order `rotationOrder` and `rotationUnits` (as for
// captureEulerAngles, motion_rotation.h). When no frame is GOOD, every
// MISSING frame becomes the zero pose and the result is false; otherwise true.
bool fillMissingFrames(HtrFrame* frames, const HtrFrameState* states, int frameCount,
                       int rotationOrder, int rotationUnits);

}  // namespace pellmora
