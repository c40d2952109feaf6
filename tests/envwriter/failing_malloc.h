// Makes one chosen malloc of the code under test fail. The test executable is
// linked with --wrap=malloc, so every malloc called from its own objects and
// static libraries (the writers') comes through here; the C and C++ runtimes'
// own allocations do not.
#pragma once

#include <stddef.h>

// The next `calls` mallocs succeed and the one after them returns null;
// after that every malloc succeeds again. A negative count fails none.
void fail_malloc_after(long calls);

// The mallocs seen since the last call to fail_malloc_after.
long mallocs_seen();
