// The program's own pictures, drawn in code: the window icon and the glyph
// of "Servis Test"; and the standard picture of a cancel button.
#pragma once

#include <QIcon>
#include <QImage>

class QStyle;

namespace app {

// The window icon: one 32x32 image in the 16 standard colours.
QIcon WindowIcon();

// The glyph bitmap of "Servis Test": a normal and a disabled 18x18 image side
// by side (36x18), in the 16 standard colours.
QImage ServisTestGlyphs();

// A button icon from a glyph bitmap holding `count` square images side by
// side: the first is the normal picture, the second (when present) the
// disabled one. An empty bitmap or a count below 1 gives an empty icon.
QIcon GlyphIcon(const QImage& glyphs, int count);

// The standard picture of a cancel button as `style` draws it.
QIcon CancelGlyph(const QStyle& style);

} // namespace app
