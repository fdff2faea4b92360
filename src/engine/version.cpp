#include "velmora/engine.h"

// Apart from the engine, so that tools' parts can name the version without the engine.
namespace velmora {

const char* Engine::version() { return "0.0.1.0"; }

}  // namespace velmora
