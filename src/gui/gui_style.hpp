// The wizard's look on top of the platform's style: with a dark palette the frames of check boxes
// and radio buttons, which the usual style draws a shade darker than the window, get a light
// outline, so that an unchecked box can still be seen.
#pragma once

// Installs the style on the application once; later calls do nothing.
void gui_use_wizard_style();
