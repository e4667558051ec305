/*
 * Paints one drawing, a globe with a tick, at two sizes and in several colour sets.
 * DrawServiceTick measures in sixteenths of its square, so callers choose only place, size and
 * colours on a transparent image from Blank. ServisTestGlyphs lays the normal and disabled
 * pictures side by side, the layout GlyphIcon cuts apart. The icons are built from QPixmap, which
 * needs the application object to exist first.
 */
#include "app/Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace app {

namespace {

// The 16 colours of the classic palette that the pictures keep to.
const QColor Navy(0, 0, 128);
const QColor Blue(0, 0, 255);
const QColor Teal(0, 128, 128);
const QColor Green(0, 128, 0);
const QColor Lime(0, 255, 0);
const QColor Silver(192, 192, 192);
const QColor Gray(128, 128, 128);
const QColor White(255, 255, 255);

struct Ink {
    QColor sea, outline, lines, tick, tickEdge;
};

// A globe in the square `r` with a tick over its lower right quarter: the
// service, and that it answers.
void DrawServiceTick(QPainter& p, const QRectF& r, const Ink& ink)
{
    // One unit is 2 pixels in the 32-pixel window icon and 1 pixel in the 16-pixel glyph drawing.
    const qreal u = r.width() / 16.0;
    const QRectF globe(r.left(), r.top(), 13 * u, 13 * u);
    const QColor& line = ink.lines;
    p.setPen(QPen(ink.outline, u));
    p.setBrush(ink.sea);
    // A pen straddles the edge it draws, so the ellipse is inset by half the pen width to keep the
    // outline within the globe's square.
    p.drawEllipse(globe.adjusted(u / 2, u / 2, -u / 2, -u / 2));
    p.setPen(QPen(line, u));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(globe.center().x() - 2.5 * u, globe.top() + u, 5 * u, globe.height() - 2 * u));
    p.drawLine(QPointF(globe.left() + u, globe.center().y()), QPointF(globe.right() - u, globe.center().y()));
    p.drawLine(QPointF(globe.left() + 2.5 * u, globe.top() + 3.5 * u), QPointF(globe.right() - 2.5 * u, globe.top() + 3.5 * u));
    p.drawLine(QPointF(globe.left() + 2.5 * u, globe.bottom() - 3.5 * u),
               QPointF(globe.right() - 2.5 * u, globe.bottom() - 3.5 * u));

    QPainterPath path;
    path.moveTo(r.left() + 8 * u, r.top() + 11 * u);
    path.lineTo(r.left() + 11 * u, r.top() + 14.5 * u);
    path.lineTo(r.left() + 15.5 * u, r.top() + 7.5 * u);
    p.setBrush(Qt::NoBrush);
    // The same path is drawn twice, the wide edge first. The tick, half as wide, then covers its
    // middle and leaves one unit of edge on both sides.
    p.setPen(QPen(ink.tickEdge, 4 * u, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(path);
    p.setPen(QPen(ink.tick, 2 * u, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(path);
}

QImage Blank(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be cleared before anything is drawn.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QIcon WindowIcon()
{
    QImage image = Blank(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawServiceTick(p, QRectF(0, 0, 32, 32), {Teal, Navy, White, Lime, Green});
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

QImage ServisTestGlyphs()
{
    QImage image = Blank(36, 18);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawServiceTick(p, QRectF(1, 1, 16, 16), {Blue, Navy, White, Lime, Green});
    // The disabled picture is the same drawing embossed in grey: a white
    // copy one pixel down and right, the grey one over it.
    DrawServiceTick(p, QRectF(18 + 2, 2, 16, 16), {White, White, White, White, White});
    // Drawn last so that the grey covers the white except along the lower right rim. The white
    // copy's square ends at 20 + 16 = 36 across and 2 + 16 = 18 down, exactly the image's size.
    DrawServiceTick(p, QRectF(18 + 1, 1, 16, 16), {Silver, Gray, Gray, Gray, Gray});
    // Painting has to be finished before the image is handed out.
    p.end();
    return image;
}

QIcon GlyphIcon(const QImage& glyphs, int count)
{
    if (glyphs.isNull() || count < 1)
        return {};
    // A 36-pixel strip with a count of 2 gives pictures 18 wide, starting at 0 and 18. Pictures
    // beyond the second are not used.
    const int side = glyphs.width() / count;
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(glyphs.copy(0, 0, side, glyphs.height())), QIcon::Normal);
    // With a single picture, Qt derives the disabled look from the normal one.
    if (count > 1)
        icon.addPixmap(QPixmap::fromImage(glyphs.copy(side, 0, side, glyphs.height())), QIcon::Disabled);
    return icon;
}

QIcon CancelGlyph(const QStyle& style)
{
    return style.standardIcon(QStyle::SP_DialogCancelButton);
}

} // namespace app
