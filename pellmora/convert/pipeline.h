#pragma once

// The converter's pipeline: a scanned capture, turned frame by frame into
// heading, pitch and bank, written as one motion file per matched segment
// section.

#include "pellmora/htr/work_area.h"
#include "pellmora/motion/motion_file.h"
#include "pellmora/rotation/euler.h"

namespace pellmora {

// Order of the heading, pitch and bank the host expects.
inline constexpr EulerOrder MOTION_ROTATION_ORDER = EULER_YXZ_ROTATING;

// Turns frames[0 .. frameCount - 1] of a capture into motion frames: the
// translation as it is; the rotation, an Euler record in the capture's
// `rotationOrder` and `rotationUnits` (htr_rotation.h), to a quaternion and
// back to angles in order 17, gives the heading (negated), pitch and bank
// (negated).
void motionFramesFromCapture(const HtrFrame* captured, int frameCount, int rotationOrder,
                             int rotationUnits, MotionFrame* frames);

// Writes one motion file per matched section u = 0 .. sectionCount - 1 of
// `capture`, in order, named after `directory` and the section's segment
// name. A file that fails does not stop the others. Returns 1 when every file
// was written, 0 otherwise (also, with nothing written, when the frame count
// exceeds MAX_FRAME_NUMBER). Throws std::bad_alloc when the frame table does
// not fit.
int writeMotionFiles(const WorkArea* capture, int sectionCount, const char* directory);

}  // namespace pellmora
