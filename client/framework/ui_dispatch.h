// The way from any thread to the UI thread: procedures posted here run
// later on the thread of the application object, one after the other, in
// the order they were posted (as events to one receiver on that thread,
// the one dispatcher of the process). What a procedure throws goes into
// Qt's event loop: callers catch it themselves.
#pragma once

#include <functional>

namespace ts_client {

// False, with `proc` dropped, when there is no application object.
bool PostToUi(std::function<void()> proc);

}  // namespace ts_client
