// The wizard's pictures by their resource numbers: icon 501, watermark 311 (164 x 314) and
// header 312 (49 x 49). They are drawn at build time by artwork/make_artwork.cpp at 1x and 2x
// scale and compiled into Qt's resource system.
#pragma once

#include <QIcon>
#include <QPixmap>

// The bitmap at the screen's scale (2x pictures on high-density screens); null for an unknown
// number.
QPixmap gui_bitmap(int resource_id);
// The icon in every size drawn; null for an unknown number.
QIcon gui_icon(int resource_id);
