// The way from any thread to the UI thread: procedures posted here run
// later on the thread of the application object, one after the other, in
// the order they were posted (QMetaObject::invokeMethod, queued, always to
// the application object, the one dispatcher of the process).
#pragma once

#include <functional>

namespace ts_client {

// False, with `proc` dropped, when there is no application object.
bool PostToUi(std::function<void()> proc);

}  // namespace ts_client
