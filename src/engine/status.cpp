/*
 * Maps each status code to a fixed English phrase for messages, such as a face's refusal text.
 */
#include "velmora/status.h"

namespace velmora {

// The phrases are string literals, so callers may keep the pointer and must not free it.
const char* describe(Status status) {
  switch (status) {
    case Status::kOk:
      return "done";
    case Status::kInvalidInput:
      return "invalid input";
    case Status::kNoSlot:
      return "no slot";
    case Status::kGlFailed:
      return "EGL or GL failed";
    case Status::kTooLarge:
      return "too large for the GL";
    case Status::kBadFlag:
      return "flags outside 0..3";
    case Status::kNoFace:
      return "no face the mesh can follow";
    case Status::kBadImage:
      return "an image without usable pixels";
  }
  // Reached when no case matches, so the result is never null.
  return "unknown status";
}

}  // namespace velmora
