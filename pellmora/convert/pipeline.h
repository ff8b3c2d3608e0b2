#pragma once

// The converter's pipeline: a scanned capture, turned frame by frame into
// heading, pitch and bank, written as one motion file per matched segment
// section.

#include <functional>
#include <vector>

#include "pellmora/convert/conversion_options.h"
#include "pellmora/convert/motion_file_outcome.h"
#include "pellmora/htr/htr_frames.h"
#include "pellmora/htr/htr_rows.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/motion/motion_file.h"
#include "pellmora/motion/motion_file_plan.h"
#include "pellmora/pose/motion_rotation.h"

namespace pellmora {

// Turns frames[0 .. frameCount - 1] of a capture into motion frames: the
// translation as it is; the rotation through motionHpbFromCapture
// (motion_rotation.h) in the capture's `rotationOrder` and `rotationUnits`.
void motionFramesFromCapture(const HtrFrame* captured, int frameCount, int rotationOrder,
                             int rotationUnits, MotionFrame* frames);

// Chooses each frame's heading, pitch and bank, from the second frame on,
// among the solutions of the same rotation (the angles plus whole turns, and
// the other solution h + pi, pi - p, b + pi with whole turns) as the one
// nearest the previous frame's (the least sum of the three differences), so
// no channel changes by more than pi from one key to the next.
void unwrapMotionRotations(MotionFrame* frames, int frameCount);

// Turns frames[0 .. frameCount - 1] of segment `segment` of `rig` into motion
// frames that carry the segment's base pose: the position and rotation of its
// local transform (poseLocalTransform, pose.h), the rotation as heading,
// pitch and bank. When the rig reads the segment's rows as its whole
// transform, every part given (POSE_ROW_ALL), `frames` (motionFramesFromCapture
// of `captured`) are left as they are.
void motionFramesWithBase(const SkeletonRig* rig, int segment, const HtrFrame* captured,
                          int frameCount, int rotationOrder, int rotationUnits,
                          MotionFrame* frames);

// Turns frames[0 .. frameCount - 1] of root segment `segment` of the turning `rig`
// into motion frames that, composed with the segment's base pose as the rows are,
// give its turned whole transform (poseLocalTransform, then poseFrameOfLocal): the
// turn applied to the root's rotation matrix before it is taken apart into
// heading, pitch and bank.
void motionFramesTurned(const SkeletonRig* rig, int segment, const HtrFrame* captured,
                        int frameCount, int rotationOrder, int rotationUnits, MotionFrame* frames);

// The motion frames of section `section` as `settled` poses them: with its base pose
// (motionFramesWithBase) under withBase, turned (motionFramesTurned) when it is a root
// of a turning conversion, else left as they are.
void motionFramesPosed(const SettledConversion* settled, int section, const HtrFrame* captured,
                       int frameCount, int rotationOrder, int rotationUnits, MotionFrame* frames);

// Writes the motion file of `frames` to `path` as an OutputFile
// (output_file.h): it takes the name only when complete, and an earlier file
// of that name is replaced only by a complete, synced one. Returns 1, or 0
// when the file could not be written (then no temporary is left). Throws
// std::bad_alloc when the output chunk does not fit in memory.
int writeMotionFile(const char* path, const MotionFrame* frames, int frameCount);

// The files a conversion writes: one per take of each of the first
// `sectionCount` segments (htrTakes, in its order; only take options->take
// when that is 1 or more), planned by motionFilePlan under
// motionTakeFileStem's names in `directory`. plan.fileOf and the outcomes'
// `section` index `takes`; with one take they are the segments.
struct CaptureFilePlan {
  std::vector<HtrTake> takes;
  MotionFilePlan plan;
};

// Fills `plan` as above; a null `options` means the defaults.
void captureFilePlan(const WorkArea* capture, int sectionCount, const char* directory,
                     const ConversionOptions* options, CaptureFilePlan* plan);

// Converts frames[0 .. frameCount - 1] of one take: reads its rows into `rows`
// (with each row's line when `notes`, of the noted scan, is given)
// (htrReadTakeRows: a view where the area holds them, else read again from the
// capture into its buffers, which a caller keeps from take to take), replays
// them (htrReplayRows), fills its missing frames when options->fillGaps
// (gap_fill.h; with no good frame they stay the zero pose), and turns them into
// motion frames. `captured` and `frames` hold frameCount entries. Returns 0, or
// the errno of a read of the rows that failed (the frames are then not set).
// `filled`, when not null, says whether filling changed a frame: else frames[i] of
// each frame a row gives is motionFramesFromCapture of that row's values.
// Throws std::bad_alloc when the rows read do not fit in memory.
int convertTake(const WorkArea* capture, const HtrTake* take, const ConversionOptions* options,
                HtrRows* rows, HtrFrame* captured, MotionFrame* frames, bool* filled = nullptr,
                const HtrScanNotes* notes = nullptr);

// The keys the resampling (resample.h) of take `take` writes at settled.resampleRate, from
// its frames `captured` (convertTake's, `filled` as it says) and its `rows`, into `keys`
// (resampledKeyCount entries): frames that still hold the missing-data marker, which `states`
// is used to find, are not blended. Returns 0, or EFBIG for more than MAX_FRAME_NUMBER keys.
int resampleTake(const WorkArea* capture, const HtrTake& take, const HtrRows& rows, bool filled,
                 const SettledConversion& settled, const HtrFrame* captured,
                 std::vector<HtrFrameState>* states, std::vector<HtrFrame>* keys);

// Who looks at each take a conversion converts, on the worker thread that converts it and
// before its file is written: `seen` gets the take, its rows (without their lines) and its
// motion frames as motionFramesFromCapture gives them, or null where filling changed some.
// Calls for different takes may run at once.
struct TakeWatch {
  std::function<void(const HtrTake& take, const HtrRows& rows, const MotionFrame* frames)> seen;
};

// Writes one motion file per matched section u = 0 .. sectionCount - 1 of
// `capture` (per take of it, as captureFilePlan plans them), named after `directory` and the
// section's segment name as motionFilePlan (motion_file_plan.h) plans them: of sections that give
// the same name, only the last one's file is written. The sections are spread over `threads`
// threads (1 to MAX_THREADS; any other count, as the default 0, means
// conversionThreadCount(nullptr), parallel.h), all joined before the return; with one thread they
// are written in order. A file that fails does not stop the others (nor does a take whose rows
// cannot be read again: its file fails with that errno, not written). Returns 1 when every file was
// written, 0 otherwise (also, with nothing written, when the frame count exceeds MAX_FRAME_NUMBER).
// When `outcomes` is not null it receives one outcome per planned file, in the plan's order:
// created, replaced, or failed with its errno (every file FAILED with EFBIG when the frame count is
// too large); null costs nothing. With `settled` (conversion_options.h) not null and not at its
// defaults, the files are keyed, scaled, unwrapped and based as it says. Throws std::bad_alloc, on
// the calling thread, when memory for a frame table or an output chunk runs out on any thread (the
// outcomes are then unspecified).
int writeMotionFiles(const WorkArea* capture, int sectionCount, const char* directory,
                     int threads = 0, std::vector<MotionFileOutcome>* outcomes = nullptr,
                     const SettledConversion* settled = nullptr);

// The same with `options` (conversion_options.h): the take to write and
// whether to fill missing frames. A take beyond the capture's plans no file,
// and the result is then 0. With `settled` not null and not at its defaults,
// the files are keyed, scaled, unwrapped and based as it says. With `watch`, each
// converted take is shown to it (TakeWatch) before its file is written.
int writeMotionFiles(const WorkArea* capture, int sectionCount, const char* directory,
                     const ConversionOptions& options, int threads = 0,
                     std::vector<MotionFileOutcome>* outcomes = nullptr,
                     const SettledConversion* settled = nullptr, const TakeWatch* watch = nullptr);

}  // namespace pellmora
