// How a process sets itself up before its work starts.
#pragma once

namespace host {

// Every thread allocates from the one main arena instead of an arena of its own. Each further arena costs a
// 64 MiB reservation, its page faults and its teardown; the command line's runs are short and their few threads
// mostly wait, so they gain nothing from it. Takes effect for the threads started after the call.
void shareOneAllocationArena();

} // namespace host
