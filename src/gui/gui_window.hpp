// Placing windows and dialogs.
#pragma once

class QWidget;

// Centres a window over its owner, or over the screen's available area when it has no owner or
// the owner is hidden or minimised, keeping it inside the available area. fit_content first gives
// the window the size its contents ask for; otherwise its size stays as set.
void gui_centre_window(QWidget& window, bool fit_content = true);
