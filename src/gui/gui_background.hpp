// Work that may take long (a connection to a server that does not answer) run on a thread of its
// own while the GUI thread goes on processing events: the window repaints, and its buttons and
// keys still work, so the user can cancel the work through whatever flag it looks at.
#pragma once

#include <functional>

// Runs work on a new thread and returns when it has ended, processing the GUI's events meanwhile
// under the busy cursor. What the work raises is raised here, on the GUI thread.
void gui_run_in_background(const std::function<void()>& work);
