// Process set-up through the C library.
#include "ProcessSetup.h"

#include <malloc.h>

namespace host {

void shareOneAllocationArena() { mallopt(M_ARENA_MAX, 1); }

} // namespace host
