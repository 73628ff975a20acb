// Private glue between the files of the os layer.
#pragma once

namespace platform::internal {

// Called first and last on every thread started through platform::Thread:
// gives the thread its own alternate signal stack while the crash handler is
// installed (a stack overflow must not need the overflowed stack).
void ThreadStarted();
void ThreadEnding();

}  // namespace platform::internal
