// The system clipboard.
#pragma once

#include <string>

// Puts exactly the text on the clipboard as plain text; nothing is reported to the user. Any
// thread may call it (the GUI thread does the work). On X11 the text stays on the clipboard
// after the calling dialog has closed, for as long as the program runs.
void tk_copy_to_clipboard(const std::string& text);
