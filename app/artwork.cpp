/*
 * Draws every picture of the windows with QPainter at run time: the two window backgrounds,
 * padlocks, the window icon and the four-state button faces. Canvas makes a transparent pixmap
 * scaled by the device pixel ratio, so callers paint in logical pixels. PaintLock and the sheet
 * and folder paths give their geometry as fractions of a box's side, so one drawing serves any
 * size. ColoursFor picks a face's colours from its style and state, and PaintFace lays glyph and
 * label out on them as one centred block. ButtonFaces calls PaintFace once per state, numbered 0
 * to 3 in the order of TButtonFaces' fields.
 */
#include "app/artwork.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

#include "app/window_fonts.h"

namespace kelvorn {

namespace {

// The palette of the artwork: one blue family, a warm gold for the padlocks, and a green
// reserved for the button that starts the work.
const QColor kBandDark(0x17, 0x3F, 0x70);
// The header band's gradient runs from mid to light, the footer's from mid to dark, and the icon
// tile's from light to dark.
const QColor kBandMid(0x1E, 0x4F, 0x8C);
const QColor kBandLight(0x2F, 0x78, 0xC4);
// Page colours fill the main window from top to bottom; the about box uses white over a blue of
// its own instead.
const QColor kPageTop(0xF3, 0xF7, 0xFC);
const QColor kPageBottom(0xD9, 0xE5, 0xF3);
// Used for the one-pixel border of each card in MainBackground.
const QColor kCardBorder(0xC3, 0xD3, 0xE6);

// Allocates size times pixel_ratio device pixels and records the ratio, so painters on it work in
// logical units: a 100 by 40 face at ratio 2 becomes a 200 by 80 pixmap that still draws as 100 by
// 40. The transparent fill is needed because a new QPixmap's contents are uninitialised.
QPixmap Canvas(QSize size, qreal pixel_ratio) {
  QPixmap pixmap(size * pixel_ratio);
  pixmap.setDevicePixelRatio(pixel_ratio);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A padlock in the square (x, y, size, size).
void PaintLock(QPainter& p, QRectF box) {
  // Every coordinate below is a fraction of the side s, so the padlock scales with its box. Only
  // the width is read, so a box that is not square is drawn as the square of that width, anchored
  // at its top-left corner.
  const qreal s = box.width();
  const qreal x = box.left();
  const qreal y = box.top();
  // save and restore bracket the hint, pens and brushes set here, so the caller's painter is left
  // as it was.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);

  // Shackle: a steel arch standing in the body.
  QPainterPath shackle;
  shackle.moveTo(x + 0.31 * s, y + 0.50 * s);
  shackle.lineTo(x + 0.31 * s, y + 0.32 * s);
  // The arc starts at the left end of its rectangle's middle, (0.31 s, 0.32 s), the point the
  // previous line reached. It sweeps -180 degrees over the top to (0.69 s, 0.32 s), so the shackle
  // is one connected stroke.
  shackle.arcTo(QRectF(x + 0.31 * s, y + 0.10 * s, 0.38 * s, 0.44 * s), 180, -180);
  shackle.lineTo(x + 0.69 * s, y + 0.50 * s);
  // A horizontal gradient across the shackle gives the metal a light stripe a little left of
  // centre.
  QLinearGradient steel(x + 0.25 * s, 0, x + 0.75 * s, 0);
  steel.setColorAt(0, QColor(0x8C, 0x99, 0xA8));
  steel.setColorAt(0.45, QColor(0xD5, 0xDC, 0xE4));
  steel.setColorAt(1, QColor(0x5E, 0x6B, 0x7A));
  // The width is 0.11 s with a floor of 1.5: at s = 20 that gives 2.2, while at s = 10 the floor
  // replaces 1.1 and keeps the shackle visible.
  p.setPen(QPen(QBrush(steel), std::max<qreal>(1.5, 0.11 * s), Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // The shackle is drawn before the body, so its two ends, which reach down to 0.50 s, are covered
  // by the body starting at 0.43 s.
  p.drawPath(shackle);

  // Body: gold with a lighter top edge.
  const QRectF body(x + 0.14 * s, y + 0.43 * s, 0.72 * s, 0.50 * s);
  QLinearGradient gold(body.topLeft(), body.bottomLeft());
  gold.setColorAt(0, QColor(0xFB, 0xD3, 0x5C));
  gold.setColorAt(0.5, QColor(0xF0, 0xB2, 0x2E));
  gold.setColorAt(1, QColor(0xC9, 0x83, 0x14));
  // The outline width is s/28 with a floor of 1: for the 66-pixel padlock of the about box that is
  // about 2.36.
  p.setPen(QPen(QColor(0x9C, 0x63, 0x0E), std::max<qreal>(1.0, s / 28)));
  p.setBrush(gold);
  p.drawRoundedRect(body, 0.10 * s, 0.10 * s);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 70));
  p.drawRoundedRect(
      QRectF(body.left() + 0.05 * s, body.top() + 0.04 * s, body.width() - 0.10 * s, 0.10 * s),
      0.04 * s, 0.04 * s);

  // Keyhole.
  p.setBrush(QColor(0x5A, 0x38, 0x06));
  // The keyhole is a circle at 0.63 s with a trapezoid below it, widening from 0.07 s to 0.10 s as
  // it runs down to 0.82 s. Both are filled with the dark brush; the pen is still none.
  const QPointF hole(x + 0.5 * s, y + 0.63 * s);
  p.drawEllipse(hole, 0.07 * s, 0.07 * s);
  QPainterPath slot;
  slot.moveTo(hole.x() - 0.035 * s, hole.y());
  slot.lineTo(hole.x() + 0.035 * s, hole.y());
  slot.lineTo(hole.x() + 0.05 * s, y + 0.82 * s);
  slot.lineTo(hole.x() - 0.05 * s, y + 0.82 * s);
  slot.closeSubpath();
  p.drawPath(slot);
  p.restore();
}

// A sheet of paper with a folded corner.
QPainterPath SheetPath(QRectF r) {
  // The fold takes 32% of the width from both the top and the right edge, so the cut corner is a
  // 45-degree triangle: a 50-wide sheet has a 16-pixel fold.
  const qreal fold = r.width() * 0.32;
  QPainterPath path;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  // A second, open subpath draws the crease. A stroke shows its two lines; a fill closes it into
  // the corner triangle, painted with the same brush.
  path.moveTo(r.right() - fold, r.top());
  path.lineTo(r.right() - fold, r.top() + fold);
  path.lineTo(r.right(), r.top() + fold);
  return path;
}

QPainterPath FolderPath(QRectF r) {
  QPainterPath path;
  // The tab is 22% of the height deep. The outline rises at the left, runs to 38% of the width,
  // then slopes down to the tab line at 48%, leaving the raised tab on the left.
  const qreal tab = r.height() * 0.22;
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.left(), r.top());
  path.lineTo(r.left() + r.width() * 0.38, r.top());
  path.lineTo(r.left() + r.width() * 0.48, r.top() + tab);
  path.lineTo(r.right(), r.top() + tab);
  path.lineTo(r.right(), r.bottom());
  path.closeSubpath();
  return path;
}

// A round badge with "+" or "-" at the lower right of a glyph.
void PaintBadge(QPainter& p, QPointF centre, qreal radius, bool plus, const QColor& ink,
                const QColor& ground) {
  // The disc is filled with ink and outlined in the face colour, so it stands clear where it
  // overlaps the sheet or folder outline. The bars are then drawn in the face colour.
  p.setPen(QPen(ground, 1.2));
  p.setBrush(ink);
  p.drawEllipse(centre, radius, radius);
  // Flat caps keep each bar exactly twice arm long. For a 15-pixel glyph the radius is 3.6 and the
  // arm 1.98, and the bar width takes the floor of 1.4, since 3.6 times 0.38 is 1.37.
  p.setPen(QPen(ground, std::max<qreal>(1.4, radius * 0.38), Qt::SolidLine, Qt::FlatCap));
  const qreal arm = radius * 0.55;
  p.drawLine(QPointF(centre.x() - arm, centre.y()), QPointF(centre.x() + arm, centre.y()));
  if (plus) {
    p.drawLine(QPointF(centre.x(), centre.y() - arm), QPointF(centre.x(), centre.y() + arm));
  }
}

// The symbol of a button in the square g, drawn in ink over a face of colour ground.
void PaintGlyph(QPainter& p, TGlyph glyph, QRectF g, const QColor& ink, const QColor& ground) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = g.width();
  // The line width is s/11 with a floor of 1.3: a 15-pixel glyph gets about 1.36, a 22-pixel one
  // 2.
  const QPen line(ink, std::max<qreal>(1.3, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(line);
  p.setBrush(Qt::NoBrush);
  // The sheet and folder boxes leave the lower right corner free for the badge centred at (0.78 s,
  // 0.78 s).
  const QRectF sheet(g.left() + 0.12 * s, g.top() + 0.02 * s, 0.62 * s, 0.82 * s);
  const QRectF folder(g.left() + 0.02 * s, g.top() + 0.14 * s, 0.80 * s, 0.64 * s);
  const QPointF badge(g.left() + 0.78 * s, g.top() + 0.78 * s);
  // There is no default case: any other value draws nothing, and the save and restore around the
  // switch stay balanced.
  switch (glyph) {
    case TGlyph::kAddFiles:
      p.drawPath(SheetPath(sheet));
      PaintBadge(p, badge, 0.24 * s, true, ink, ground);
      break;
    case TGlyph::kAddFolder:
      p.drawPath(FolderPath(folder));
      PaintBadge(p, badge, 0.24 * s, true, ink, ground);
      break;
    case TGlyph::kRemove:
      p.drawPath(SheetPath(sheet));
      PaintBadge(p, badge, 0.24 * s, false, ink, ground);
      break;
    case TGlyph::kClear: {
      // A stack of rows being swept away.
      const qreal a = 0.18 * s;
      p.drawLine(QPointF(g.left() + a, g.top() + a), QPointF(g.right() - a, g.bottom() - a));
      p.drawLine(QPointF(g.right() - a, g.top() + a), QPointF(g.left() + a, g.bottom() - a));
      p.drawEllipse(g.center(), 0.47 * s, 0.47 * s);
      break;
    }
    case TGlyph::kBrowse: {
      p.drawPath(FolderPath(folder));
      const QPointF lens(g.left() + 0.60 * s, g.top() + 0.56 * s);
      // The lens is filled with the face colour, so the folder outline behind it is hidden. The
      // handle starts about on the rim, since 0.19 divided by the square root of 2 is about 0.134,
      // and runs to the box corner.
      p.setBrush(ground);
      p.drawEllipse(lens, 0.19 * s, 0.19 * s);
      p.drawLine(lens + QPointF(0.14 * s, 0.14 * s), QPointF(g.right(), g.bottom()));
      break;
    }
    case TGlyph::kOpen: {
      p.drawPath(FolderPath(folder));
      // An arrow leaving the folder: "show me where the files went".
      const QPointF tip(g.right(), g.top() + 0.02 * s);
      const QPointF from(g.left() + 0.48 * s, g.top() + 0.56 * s);
      p.drawLine(from, tip);
      // The two short strokes from the tip, one left and one down, form an arrowhead pointing up
      // and right.
      p.drawLine(tip, tip + QPointF(-0.30 * s, 0));
      p.drawLine(tip, tip + QPointF(0, 0.30 * s));
      break;
    }
    case TGlyph::kStart:
      // The start glyph is the padlock in its own colours rather than in ink.
      PaintLock(p, g);
      break;
    case TGlyph::kClose: {
      QPainterPath tick;
      tick.moveTo(g.left() + 0.10 * s, g.top() + 0.52 * s);
      tick.lineTo(g.left() + 0.40 * s, g.top() + 0.80 * s);
      tick.lineTo(g.left() + 0.92 * s, g.top() + 0.20 * s);
      // The tick is thicker than the other symbols: s/7 with a floor of 1.8.
      p.setPen(QPen(ink, std::max<qreal>(1.8, s / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(tick);
      break;
    }
  }
  p.restore();
}

// Colours and finish of one button face: gradient top and bottom, border, ink for glyph and text,
// and whether a gloss or a pressed-in shadow is drawn.
struct TFaceColours {
  QColor top;
  QColor bottom;
  QColor border;
  QColor ink;
  bool gloss = false;
  bool sunken = false;
};

// Disabled (state 1) is checked before the style, so both styles grey out alike. Otherwise primary
// faces use one colour set and normal faces the other. In both, only state 0 has gloss; state 2
// and every other value, that is 3, get the sunken finish, and latched faces use a tinted ink
// instead of white.
TFaceColours ColoursFor(TFaceStyle style, int state) {
  // state: 0 up, 1 disabled, 2 pressed, 3 latched.
  if (state == 1) {
    return {QColor(0xEE, 0xF0, 0xF3),
            QColor(0xD8, 0xDC, 0xE1),
            QColor(0xBB, 0xC2, 0xCB),
            QColor(0x98, 0xA1, 0xAC),
            false,
            false};
  }
  if (style == TFaceStyle::kPrimary) {
    switch (state) {
      case 0:
        return {QColor(0x4C, 0xBE, 0x6C),
                QColor(0x27, 0x86, 0x44),
                QColor(0x1C, 0x66, 0x33),
                Qt::white,
                true,
                false};
      case 2:
        return {QColor(0x22, 0x74, 0x3B),
                QColor(0x36, 0x9E, 0x55),
                QColor(0x17, 0x55, 0x2A),
                Qt::white,
                false,
                true};
      default:
        return {QColor(0x1A, 0x5E, 0x30),
                QColor(0x25, 0x7C, 0x42),
                QColor(0x12, 0x45, 0x22),
                QColor(0xE4, 0xF6, 0xE9),
                false,
                true};
    }
  }
  switch (state) {
    case 0:
      return {QColor(0x52, 0x98, 0xE0),
              QColor(0x2A, 0x68, 0xB0),
              QColor(0x1D, 0x50, 0x8B),
              Qt::white,
              true,
              false};
    case 2:
      return {QColor(0x23, 0x5A, 0x99),
              QColor(0x36, 0x74, 0xBB),
              QColor(0x18, 0x44, 0x75),
              Qt::white,
              false,
              true};
    default:
      return {QColor(0x1C, 0x4A, 0x80),
              QColor(0x28, 0x60, 0x9C),
              QColor(0x13, 0x37, 0x61),
              QColor(0xE2, 0xEC, 0xF8),
              false,
              true};
  }
}

// Paints one face in layers. A rounded gradient plate comes first, then gloss, inner shadow or
// latched rim as the colours and state ask. Last come the glyph and label, centred together.
QPixmap PaintFace(const QString& label, TGlyph glyph, TFaceStyle style, QSize size,
                  qreal pixel_ratio, int state) {
  QPixmap pixmap = Canvas(size, pixel_ratio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const TFaceColours c = ColoursFor(style, state);
  // Insetting by half a pixel puts the one-pixel border on whole pixels. The corner radius is 6,
  // or a fifth of the height when that is smaller, for example 5.4 for a 27-high face.
  const QRectF face(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
  const qreal radius = std::min<qreal>(6, size.height() / 5.0);

  QLinearGradient fill(face.topLeft(), face.bottomLeft());
  fill.setColorAt(0, c.top);
  fill.setColorAt(1, c.bottom);
  p.setPen(QPen(c.border, 1));
  p.setBrush(fill);
  p.drawRoundedRect(face, radius, radius);
  if (c.gloss) {
    // A soft highlight on the upper half: the face stands out from the card behind it.
    QLinearGradient gloss(face.topLeft(), QPointF(face.left(), face.center().y()));
    gloss.setColorAt(0, QColor(255, 255, 255, 90));
    gloss.setColorAt(1, QColor(255, 255, 255, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    // The gloss covers the upper half, inset 1.5 pixels, with a radius one smaller so it follows
    // the outer corner.
    p.drawRoundedRect(face.adjusted(1.5, 1.5, -1.5, -face.height() / 2), radius - 1, radius - 1);
  }
  if (c.sunken) {
    // An inner shadow along the top edge: the face is pushed in.
    p.setPen(QPen(QColor(0, 0, 0, 70), 1.5));
    p.setBrush(Qt::NoBrush);
    // The shadow line stops a radius short of each end, so it does not cross the rounded corners.
    p.drawLine(QPointF(face.left() + radius, face.top() + 1.5),
               QPointF(face.right() - radius, face.top() + 1.5));
  }
  if (state == 3) {
    // Latched: a light rim inside the border tells it apart from a face only held down.
    p.setPen(QPen(QColor(255, 255, 255, 80), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(face.adjusted(2, 2, -2, -2), radius - 1.5, radius - 1.5);
  }

  const bool primary = style == TFaceStyle::kPrimary;
  // Primary faces use bold size 17 text and a 22-pixel glyph. Normal faces use bold size 12 and a
  // glyph 12 pixels shorter than the face, capped at 15: a 37-high face gets 15, a 20-high one
  // would get 8.
  const QFont font = TWindowFonts::Tahoma(primary ? 17 : 12, true);
  const QFontMetricsF metrics(font);
  const qreal glyph_size = primary ? 22 : std::min<qreal>(15, size.height() - 12);
  const qreal gap = primary ? 9 : 6;
  const qreal text_width = metrics.horizontalAdvance(label);
  const qreal total = glyph_size + gap + text_width;
  const qreal shift = (state == 2 || state == 3) ? 1 : 0;
  // Glyph, gap and text are centred as one block. For a 109-wide face with a 60-wide label, the
  // total is 15 + 6 + 60 = 81 and left is 14. Pressed and latched faces move the block one pixel
  // right and one down.
  const qreal left = (size.width() - total) / 2 + shift;
  const qreal middle = size.height() / 2.0 + shift;
  // The face's bottom colour is the glyph's ground, which the badges and the lens use for their
  // face-coloured parts.
  PaintGlyph(p, glyph, QRectF(left, middle - glyph_size / 2, glyph_size, glyph_size), c.ink,
             c.bottom);

  p.setFont(font);
  // The baseline sits at middle plus half of ascent minus descent, which centres the text
  // vertically on the glyph's middle.
  const QPointF baseline(left + glyph_size + gap,
                         middle + (metrics.ascent() - metrics.descent()) / 2);
  // A dark copy one pixel lower gives the text a shadow on enabled faces; disabled text has none.
  if (state != 1) {
    p.setPen(QColor(0, 0, 0, 80));
    p.drawText(baseline + QPointF(0, 1), label);
  }
  p.setPen(c.ink);
  p.drawText(baseline, label);
  return pixmap;
}

// Shared by both backgrounds: a left-to-right blue gradient, a white sheen fading out by
// mid-height, and a 2-pixel gold rule along the bottom edge.
void PaintHeaderBand(QPainter& p, QRectF band) {
  QLinearGradient blue(band.topLeft(), band.topRight());
  blue.setColorAt(0, kBandMid);
  blue.setColorAt(1, kBandLight);
  p.fillRect(band, blue);
  // A faint sheen across the upper half of the band.
  QLinearGradient sheen(band.topLeft(), band.bottomLeft());
  sheen.setColorAt(0, QColor(255, 255, 255, 40));
  sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
  p.fillRect(band, sheen);
  p.fillRect(QRectF(band.left(), band.bottom() - 2, band.width(), 2), QColor(0xF2, 0xB3, 0x3A));
}

}  // namespace

// Paints in layers, each over the last: page gradient, title band with padlock and texts, cards,
// dividers, and finally the footer with its two round marks.
QPixmap TArtwork::MainBackground(QSize size, const QList<QRect>& cards,
                                 const QList<int>& card_dividers, qreal pixel_ratio) {
  QPixmap pixmap = Canvas(size, pixel_ratio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const qreal w = size.width();
  const qreal h = size.height();

  QLinearGradient page(0, 0, 0, h);
  page.setColorAt(0, kPageTop);
  page.setColorAt(1, kPageBottom);
  p.fillRect(QRectF(0, 0, w, h), page);

  // Title band: padlock, name and what the program does.
  const QRectF band(0, 0, w, 54);
  PaintHeaderBand(p, band);
  PaintLock(p, QRectF(22, 7, 40, 40));
  p.setPen(Qt::white);
  p.setFont(TWindowFonts::Tahoma(22, true));
  p.drawText(QPointF(72, 29), QStringLiteral("Kelvorn PDF Encryption"));
  p.setPen(QColor(0xD8, 0xE7, 0xF8));
  p.setFont(TWindowFonts::Tahoma(12));
  p.drawText(QPointF(73, 45),
             QStringLiteral("Protect PDF files with an open password, a restrictions "
                            "password and permissions"));

  // Cards behind the groups of controls.
  for (const QRect& card : cards) {
    const QRectF r = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x4F, 0x8C, 18));
    p.drawRoundedRect(r.translated(0, 2), 7, 7);
    p.setPen(QPen(kCardBorder, 1));
    p.setBrush(QColor(255, 255, 255, 215));
    p.drawRoundedRect(r, 7, 7);
  }
  p.setPen(QPen(QColor(0xDC, 0xE5, 0xF0), 1));
  // Dividers are horizontal lines across the last card only, inset 14 pixels from its sides, at y
  // + 0.5 so they land on a whole pixel row. With no cards, no divider is drawn.
  for (const int y : card_dividers) {
    if (!cards.isEmpty()) {
      p.drawLine(QPointF(cards.last().left() + 14, y + 0.5),
                 QPointF(cards.last().right() - 14, y + 0.5));
    }
  }

  // Footer band for the About and Help links and the progress bar.
  const QRectF footer(0, h - 28, w, 28);
  QLinearGradient dark(footer.topLeft(), footer.bottomLeft());
  dark.setColorAt(0, kBandMid);
  dark.setColorAt(1, kBandDark);
  p.fillRect(footer, dark);
  p.fillRect(QRectF(0, footer.top(), w, 1), QColor(0xF2, 0xB3, 0x3A));
  // Small round marks before the two links: "i" for About, "?" for Help.
  const QFont mark_font = TWindowFonts::Tahoma(10, true);
  const struct {
    qreal x;
    const char* text;
  } marks[] = {{33, "i"}, {113, "?"}};
  for (const auto& mark : marks) {
    const QPointF centre(mark.x, footer.top() + 14.5);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 6.5, 6.5);
    p.setFont(mark_font);
    // The letter is centred in the circle's 13-pixel bounding square.
    p.drawText(QRectF(centre.x() - 6.5, centre.y() - 6.5, 13, 13), Qt::AlignCenter,
               QString::fromLatin1(mark.text));
  }
  return pixmap;
}

// Paints a white-to-blue page, a 30-pixel header band, and a padlock of side 66 at (22, 46) over a
// fading halo. The halo is centred at (56, 82), close to the padlock's centre at (55, 79). A
// separator line is drawn at y 166.5.
QPixmap TArtwork::AboutBackground(QSize size, qreal pixel_ratio) {
  QPixmap pixmap = Canvas(size, pixel_ratio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = size.width();
  const qreal h = size.height();
  QLinearGradient page(0, 0, 0, h);
  page.setColorAt(0, Qt::white);
  page.setColorAt(1, QColor(0xE4, 0xEE, 0xF9));
  p.fillRect(QRectF(0, 0, w, h), page);
  PaintHeaderBand(p, QRectF(0, 0, w, 30));

  // A soft halo behind the padlock.
  QRadialGradient halo(QPointF(56, 82), 52);
  halo.setColorAt(0, QColor(0x2F, 0x78, 0xC4, 60));
  halo.setColorAt(1, QColor(0x2F, 0x78, 0xC4, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(halo);
  p.drawEllipse(QPointF(56, 82), 52, 52);
  PaintLock(p, QRectF(22, 46, 66, 66));

  p.setPen(QPen(QColor(0xC3, 0xD3, 0xE6), 1));
  p.drawLine(QPointF(8, 166.5), QPointF(w - 8, 166.5));
  return pixmap;
}

// The padlock alone on a transparent square; PaintLock sets its own antialiasing.
QPixmap TArtwork::Lock(int size, qreal pixel_ratio) {
  QPixmap pixmap = Canvas(QSize(size, size), pixel_ratio);
  QPainter p(&pixmap);
  PaintLock(p, QRectF(0, 0, size, size));
  return pixmap;
}

// Drawn into a QImage of exactly size pixels with no device pixel ratio, because WindowIcon turns
// each size into one entry of the icon.
QImage TArtwork::IconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;

  // Blue tile.
  const QRectF tile(0.04 * s, 0.04 * s, 0.92 * s, 0.92 * s);
  QLinearGradient blue(tile.topLeft(), tile.bottomRight());
  blue.setColorAt(0, kBandLight);
  blue.setColorAt(1, kBandDark);
  p.setPen(Qt::NoPen);
  p.setBrush(blue);
  p.drawRoundedRect(tile, 0.18 * s, 0.18 * s);

  // White document with a red "PDF" band.
  const QRectF sheet(0.17 * s, 0.12 * s, 0.50 * s, 0.64 * s);
  p.setBrush(Qt::white);
  // The border width is s/96 with a floor of 1.
  p.setPen(QPen(QColor(0xC8, 0xD6, 0xE8), std::max<qreal>(1, s / 96)));
  p.drawPath(SheetPath(sheet));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xD9, 0x3A, 0x2F));
  // The red band starts 0.04 s left of the sheet, so it sticks out past the sheet's left edge.
  const QRectF red(sheet.left() - 0.04 * s, sheet.top() + 0.24 * s, 0.40 * s, 0.15 * s);
  p.drawRoundedRect(red, 0.02 * s, 0.02 * s);
  // Below 32 pixels the band is left without text. At 32 the font size is the floor of 6, since
  // 0.11 times 32 is 3.52; at 256 it is 28.
  if (size >= 32) {
    QFont font = TWindowFonts::Tahoma(std::max(6, static_cast<int>(0.11 * s)), true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(red, Qt::AlignCenter, QStringLiteral("PDF"));
  }
  p.setBrush(QColor(0xB5, 0xC6, 0xDB));
  // Three grey text lines, 0.07 s apart, the last one shorter. Their height has a floor of one
  // pixel, so they still show at 16 pixels, where 0.025 s is only 0.4.
  for (int line = 0; line < 3; ++line) {
    p.drawRect(QRectF(sheet.left() + 0.06 * s, sheet.top() + (0.45 + 0.07 * line) * s,
                      (line == 2 ? 0.22 : 0.34) * s, std::max<qreal>(1, 0.025 * s)));
  }
  // The padlock is drawn last, so it overlaps the sheet's lower right part and sits on top.
  PaintLock(p, QRectF(0.44 * s, 0.40 * s, 0.52 * s, 0.52 * s));
  return image;
}

QIcon TArtwork::WindowIcon() {
  QIcon icon;
  // One pixmap for each listed size, so the icon carries a drawing made for each of those sizes
  // rather than one picture scaled.
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addPixmap(QPixmap::fromImage(IconImage(size)));
  }
  return icon;
}

// Four separate paints, one per state, in the order 0 up, 1 disabled, 2 pressed, 3 latched, which
// ColoursFor and PaintFace expect and TButtonFaces lists.
TButtonFaces TArtwork::ButtonFaces(const QString& label, TGlyph glyph, TFaceStyle style, QSize size,
                                   qreal pixel_ratio) {
  return {PaintFace(label, glyph, style, size, pixel_ratio, 0),
          PaintFace(label, glyph, style, size, pixel_ratio, 1),
          PaintFace(label, glyph, style, size, pixel_ratio, 2),
          PaintFace(label, glyph, style, size, pixel_ratio, 3)};
}

}  // namespace kelvorn
