#pragma once
// The status glyphs of the week frame's boxes (alarm, private, recurring, notes), stroked as small
// shapes. Stroking their arcs and curves costs more than anything else in a box, and a week
// shows the same few rows of glyphs hundreds of times: a row is stroked once per process into an
// image for its glyphs, size, background and fraction of a device pixel, and copied from there.
#include "calendar/view/CalendarBoxes.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <vector>

class QPainter;

namespace kv {

// Strokes one glyph in the square r (antialiasing as the painter has it).
void PaintStatusGlyph(QPainter& p, QChar letter, const QColor& colour, const QRectF& r);

// Whether stroking `letter` in `square` as PaintStatusGlyph does can change a device pixel that
// the painter's clip, set to the rectangle `clip` (painter coordinates), lets through. False only
// when it certainly cannot: the painter merely moves, and the shape with its pen lies wholly
// outside the pixels whose centres the clip holds. A glyph in a box narrower than itself is
// mostly clipped away, and stroking it costs as much as stroking one in plain sight.
bool StatusGlyphCanReach(const QPainter& p, QChar letter, const QRectF& square, const QRectF& clip);

// Paints glyphs left to right, the first in the square of side `side` at `first` and each next
// one side + 1 further right, with antialiasing, as PaintStatusGlyph would stroke them on a
// ground of `background`. `plain` (the painter's coordinates) holds that ground and nothing else
// wherever it does not touch a pixel it shares with what lies around it (the inside of a box
// outlined at its border, a pixel away all round). Returns false, having painted nothing, when
// the clipped row reaches a pixel that may not hold the ground, or the painter turns or scales:
// the caller strokes the glyphs itself then.
bool PaintStatusGlyphRow(QPainter& p, const std::vector<StatusGlyph>& glyphs, const QPointF& first,
                         double side, const QColor& background, const QRectF& plain);

} // namespace kv
