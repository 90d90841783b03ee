// The watermark of the wizard's first and last pages reaches the bottom of the page however tall
// the window is: the sheet shows the picture at its own height at the top of a strip as tall as
// the page, and the rest of the strip is painted with the colours of the picture's last rows, so
// the band runs on to the bottom (in the dark palette too, where the strip would otherwise be
// dark grey).
#pragma once

#include <QPixmap>

class QWizard;

// Finds the sheet's watermark strip (the label that shows watermark) and paints its rest from
// then on. Safe to call again; does nothing until the sheet has made the strip.
void gui_fill_watermark(QWizard& sheet, const QPixmap& watermark);
