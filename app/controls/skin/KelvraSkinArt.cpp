// Draws the pictures of the program's dark skin into PNG files (run by the build; the files are
// compiled into the controls library as resources). Every picture is drawn here, by code.
//
// Usage: KelvraSkinArt <output folder>

#include "SkinColours.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&)>;

constexpr int GlyphSize = 16;
constexpr int ButtonArtWidth = 40;
constexpr int ButtonHeight = 28;
// The outline starts at 0.5 and its corner radius is 4.5, so the curve ends at x 5 and lies whole
// within a 6 pixel cap.
constexpr int ButtonCap = 6;
// The shading runs from top to bottom, so the columns of the middle are all alike and can be
// stretched sideways.
constexpr int ButtonMiddle = 4;

// QColor::fromRgb ignores the alpha byte of a QRgb, so the leading ff of the constants has no
// effect and the alpha argument alone sets the opacity.
QColor colour(QRgb rgb, int alpha = 255) {
    QColor c = QColor::fromRgb(rgb);
    c.setAlpha(alpha);
    return c;
}

// A new QImage holds undefined pixels, so it has to be filled before it is painted on.
QImage blank(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// draw runs before this returns, so lambdas may capture locals by reference. The painter ends
// before the image is handed out.
QImage paint(int w, int h, const Draw& draw) {
    QImage image = blank(w, h);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return image;
}

// Reports a failure on stderr and returns false; the callers chain these results and stop at the
// first failure.
bool save(const QDir& folder, const QString& name, const QImage& image) {
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (image.save(path))
        return true;
    std::fprintf(stderr, "KelvraSkinArt: cannot write %s\n", qPrintable(path));
    return false;
}

// --- Buttons: one whole face per look, cut into left cap, stretchable middle and right cap.

struct ButtonLook {
    // Goes into the file names: normal gives button_normal_left.png, button_normal_middle.png and
    // button_normal_right.png.
    QString name;
    QRgb top;
    QRgb bottom;
    // A QColor, because the edge may be translucent; top and bottom go through colour and end up
    // opaque.
    QColor edge;
    QColor innerLight; // the 1-pixel line just inside the top edge
};

QImage buttonFace(const ButtonLook& look) {
    return paint(ButtonArtWidth, ButtonHeight, [&](QPainter& p) {
        const QRectF outer(0.5, 0.5, ButtonArtWidth - 1, ButtonHeight - 1);
        QLinearGradient fill(0, 0, 0, ButtonHeight);
        fill.setColorAt(0, colour(look.top));
        fill.setColorAt(1, colour(look.bottom));
        p.setPen(QPen(look.edge, 1));
        p.setBrush(fill);
        p.drawRoundedRect(outer, 4.5, 4.5);
        p.setPen(QPen(look.innerLight, 1));
        // y 1.5 is the middle of pixel row 1, right under the edge in row 0; the ends stay inside
        // the rounded corners.
        p.drawLine(QPointF(4, 1.5), QPointF(ButtonArtWidth - 4, 1.5));
    });
}

bool saveButtonLook(const QDir& folder, const ButtonLook& look) {
    const QImage face = buttonFace(look);
    // (40 - 4) / 2 = 18, so the middle takes columns 18 to 21, while the caps take 0 to 5 and 34
    // to 39.
    const int middleLeft = (ButtonArtWidth - ButtonMiddle) / 2;
    return save(folder, QStringLiteral("button_%1_left").arg(look.name),
                face.copy(0, 0, ButtonCap, ButtonHeight)) &&
           save(folder, QStringLiteral("button_%1_middle").arg(look.name),
                face.copy(middleLeft, 0, ButtonMiddle, ButtonHeight)) &&
           save(folder, QStringLiteral("button_%1_right").arg(look.name),
                face.copy(ButtonArtWidth - ButtonCap, 0, ButtonCap, ButtonHeight));
}

bool saveButtons(const QDir& folder) {
    // The down look turns the shading round, darker above and lighter below with a dark inner
    // line, which makes the face look pressed in.
    const std::vector<ButtonLook> looks = {
        {QStringLiteral("normal"), 0xff3c424c, 0xff2b2f36, colour(SkinColours::Shadow),
         colour(0xffffffff, 34)},
        {QStringLiteral("high"), 0xff2f5378, 0xff22384f, colour(SkinColours::Accent, 210),
         colour(0xffbfe0ff, 70)},
        {QStringLiteral("down"), 0xff1d2025, 0xff292d34, colour(SkinColours::Shadow), colour(0xff000000, 90)},
    };
    for (const auto& look : looks) {
        if (!saveButtonLook(folder, look))
            return false;
    }
    return true;
}

// --- Glyphs: 16 x 16, drawn inside a transparent margin (the controls key the top-left pixel).

struct Glyph {
    QString name;
    QRgb tone;
    Draw draw; // draws with the painter's brush and pen already in the glyph's tone
};

// addPolygon leaves the outline open; closeSubpath joins the last point to the first.
QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

// Turns the painter from filling to stroking in the same tone. The tone is read from the brush,
// which is then emptied, so filled shapes come before this call or have to set the brush again,
// and a second call would not find the tone.
void strokeWith(QPainter& p, qreal width) {
    QPen pen(p.brush().color(), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

// The drawings work on a 16 by 16 field and leave the top-left pixel empty, which a new glyph must
// do too. The painter arrives from glyphImage with the tone as its brush and with no pen.
std::vector<Glyph> glyphs() {
    using namespace SkinColours;
    constexpr QRgb Plain = 0xffdfe3e8;
    return {
        {QStringLiteral("record"), Record, [](QPainter& p) { p.drawEllipse(QRectF(3, 3, 10, 10)); }},
        {QStringLiteral("stop"), Plain,
         [](QPainter& p) { p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5); }},
        {QStringLiteral("play"), Go,
         [](QPainter& p) {
             p.drawPath(polygon({{4.5, 2.5}, {13.5, 8}, {4.5, 13.5}}));
         }},
        {QStringLiteral("pause"), Plain,
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(3.5, 3, 3.2, 10), 0.8, 0.8);
             p.drawRoundedRect(QRectF(9.3, 3, 3.2, 10), 0.8, 0.8);
         }},
        {QStringLiteral("rewind"), Plain,
         [](QPainter& p) {
             p.drawPath(polygon({{8, 3.5}, {2.5, 8}, {8, 12.5}}));
             p.drawPath(polygon({{13.5, 3.5}, {8, 8}, {13.5, 12.5}}));
         }},
        {QStringLiteral("forward"), Plain,
         [](QPainter& p) {
             p.drawPath(polygon({{2.5, 3.5}, {8, 8}, {2.5, 12.5}}));
             p.drawPath(polygon({{8, 3.5}, {13.5, 8}, {8, 12.5}}));
         }},
        {QStringLiteral("check"), Go,
         [](QPainter& p) {
             strokeWith(p, 2.2);
             p.drawPolyline(QPolygonF({{3.5, 8.5}, {6.8, 11.8}, {12.8, 4.2}}));
         }},
        {QStringLiteral("cross"), Record,
         [](QPainter& p) {
             strokeWith(p, 2.2);
             p.drawLine(QPointF(4, 4), QPointF(12, 12));
             p.drawLine(QPointF(12, 4), QPointF(4, 12));
         }},
        {QStringLiteral("add"), Plain,
         [](QPainter& p) {
             strokeWith(p, 2);
             p.drawLine(QPointF(8, 3.5), QPointF(8, 12.5));
             p.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
         }},
        {QStringLiteral("remove"), Plain,
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(4.5, 5.5, 7, 8), 1, 1);
             p.drawRect(QRectF(3, 3.5, 10, 1.5));
             p.drawRect(QRectF(6.5, 2, 3, 1.5));
         }},
        {QStringLiteral("change"), Plain,
         [](QPainter& p) {
             p.drawPath(polygon({{10.5, 2.5}, {13.5, 5.5}, {6, 13}, {2.5, 13.5}, {3, 10}}));
         }},
        {QStringLiteral("details"), Accent,
         [](QPainter& p) {
             strokeWith(p, 1.4);
             p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
             // The tone now lives in the pen, so it is copied back to the brush before the pen is
             // switched off; the bar and the dot are then filled.
             p.setBrush(p.pen().color());
             p.setPen(Qt::NoPen);
             p.drawRect(QRectF(7.2, 7, 1.6, 4.5));
             p.drawEllipse(QRectF(7.1, 4.3, 1.8, 1.8));
         }},
        {QStringLiteral("open"), Caution,
         [](QPainter& p) {
             p.drawPath(polygon({{2.5, 4}, {6.5, 4}, {8, 5.5}, {13.5, 5.5}, {13.5, 12.5}, {2.5, 12.5}}));
         }},
        {QStringLiteral("save"), Plain,
         [](QPainter& p) {
             p.drawPath(polygon({{2.5, 2.5}, {11.5, 2.5}, {13.5, 4.5}, {13.5, 13.5}, {2.5, 13.5}}));
             // DestinationOut erases what lies under a shape, whatever the tone, so the two
             // rectangles become transparent holes. The mode stays on for the rest of the drawing,
             // so the cuts come last.
             p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
             p.drawRect(QRectF(5, 4, 5, 3));
             p.drawRect(QRectF(4.5, 9, 7, 3.5));
         }},
        {QStringLiteral("convert"), Accent,
         [](QPainter& p) {
             p.drawPath(polygon({{2.5, 5}, {10, 5}, {10, 2.5}, {13.5, 6}, {10, 9.5}, {10, 7}, {2.5, 7}}));
             p.drawPath(polygon({{13.5, 11}, {6, 11}, {6, 13.5}, {2.5, 10}, {6, 6.5}, {6, 9}, {13.5, 9}}));
         }},
        {QStringLiteral("stopall"), Record,
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2.5, 2.5, 7, 7), 1, 1);
             p.drawRoundedRect(QRectF(6.5, 6.5, 7, 7), 1, 1);
         }},
        {QStringLiteral("keep"), Record,
         [](QPainter& p) {
             // Filled first, while the brush still holds the tone.
             p.drawEllipse(QRectF(6, 5, 7.5, 7.5));
             strokeWith(p, 1.6);
             // Angles count in sixteenths of a degree, counter-clockwise from three o'clock: the
             // arc runs from 110 to 210 degrees, along the left side.
             p.drawArc(QRectF(2.5, 3, 11.5, 11.5), 110 * 16, 100 * 16);
         }},
        {QStringLiteral("help"), Accent,
         [](QPainter& p) {
             strokeWith(p, 1.8);
             QPainterPath hook;
             hook.moveTo(5.2, 5.8);
             hook.cubicTo(5.2, 2.6, 11, 2.6, 11, 5.8);
             hook.cubicTo(11, 8, 8, 7.8, 8, 10.2);
             p.drawPath(hook);
             // Goes back to filling for the dot under the hook, again reading the tone from the
             // pen before it is switched off.
             p.setBrush(p.pen().color());
             p.setPen(Qt::NoPen);
             p.drawEllipse(QRectF(7, 11.6, 2, 2));
         }},
        {QStringLiteral("source"), Plain,
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(6, 2, 4, 7.5), 2, 2);
             strokeWith(p, 1.3);
             // Half an ellipse from nine o'clock through the bottom to three o'clock; its lowest
             // point, 4.5 + 7 = 11.5, is where the stem starts.
             p.drawArc(QRectF(4, 4.5, 8, 7), 180 * 16, 180 * 16);
             p.drawLine(QPointF(8, 11.5), QPointF(8, 13.5));
             p.drawLine(QPointF(5.5, 13.5), QPointF(10.5, 13.5));
         }},
        {QStringLiteral("settings"), Plain,
         [](QPainter& p) {
             QPainterPath gear;
             gear.addEllipse(QPointF(8, 8), 4.6, 4.6);
             for (int i = 0; i < 8; ++i) {
                 QTransform turn;
                 // QTransform applies the later call first, so points are turned about the origin
                 // and then moved to the centre at (8, 8).
                 turn.translate(8, 8);
                 turn.rotate(i * 45);
                 QPainterPath tooth;
                 // A tooth reaches from 3.5 to 6.5 pixels off the centre and so overlaps the body
                 // of radius 4.6 without a gap.
                 tooth.addPolygon(turn.map(QPolygonF(QRectF(-1.4, -6.5, 2.8, 3))));
                 // United rather than just added, since under the path's default odd-even rule the
                 // overlapping parts would come out as holes.
                 gear = gear.united(tooth);
             }
             p.drawPath(gear);
             p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
             p.drawEllipse(QPointF(8, 8), 2, 2);
         }},
    };
}

// tone is passed apart from glyph.tone so that the lit picture can use the same shape in a
// brighter colour.
QImage glyphImage(const Glyph& glyph, QColor tone) {
    return paint(GlyphSize, GlyphSize, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(tone);
        glyph.draw(p);
    });
}

// The lit glyph: brighter, with a soft halo of its own colour.
QImage litGlyphImage(const Glyph& glyph) {
    const QColor tone = colour(glyph.tone).lighter(130);
    const QImage core = glyphImage(glyph, tone);
    QImage lit = blank(GlyphSize, GlyphSize);
    QPainter p(&lit);
    QImage halo = glyphImage(glyph, colour(glyph.tone));
    {
        // SourceIn keeps the glyph's coverage and swaps in the translucent tone: a fully covered
        // pixel gets alpha 90, a half covered one about 45. The block ends this painter before the
        // halo is drawn from.
        QPainter tint(&halo);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(halo.rect(), colour(glyph.tone, 90));
    }
    // Four copies, each moved by one pixel, let the halo stick out on every side. Where two of
    // them overlap, the alpha builds up from 90 to about 148.
    for (const QPoint offset : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
        p.drawImage(offset, halo);
    p.drawImage(0, 0, core);
    p.end();
    // The controls key on the top-left pixel, so no trace of the halo may remain there. It is
    // written after p.end, as the image should not be changed directly while a painter works on
    // it.
    lit.setPixel(0, 0, qRgba(0, 0, 0, 0));
    return lit;
}

bool saveGlyphs(const QDir& folder) {
    for (const auto& glyph : glyphs()) {
        // Each glyph yields two files, such as glyph_play.png and glyph_play_lit.png.
        if (!save(folder, QStringLiteral("glyph_") + glyph.name, glyphImage(glyph, colour(glyph.tone))) ||
            !save(folder, QStringLiteral("glyph_") + glyph.name + QStringLiteral("_lit"),
                  litGlyphImage(glyph)))
            return false;
    }
    // The arrow has its own size of 9 by 6 and no lit picture.
    const QImage arrow = paint(9, 6, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour(SkinColours::AccentText));
        p.drawPath(polygon({{1, 1}, {8, 1}, {4.5, 5}}));
    });
    return save(folder, QStringLiteral("glyph_droparrow"), arrow);
}

// --- Level meter cells: one LED, 3 pixels wide, lit and dark, in the three ranges.

bool saveMeterCells(const QDir& folder) {
    // The names go into the file names, as in meter_led_safe_on.png.
    const std::vector<std::pair<QString, QRgb>> ranges = {
        {QStringLiteral("safe"), SkinColours::Go},
        {QStringLiteral("loud"), SkinColours::Caution},
        {QStringLiteral("clip"), SkinColours::Alarm},
    };
    for (const auto& [name, tone] : ranges) {
        const QColor lit = colour(tone);
        QImage on = blank(3, 24);
        QImage off = blank(3, 24);
        // shade is 1 at row 8, 1 - 0.35 * 8 / 16 = 0.825 at row 0 and about 0.67 at row 23.
        for (int y = 0; y < 24; ++y) {
            // A glassy LED: brightest a third of the way down, a little darker at the edges.
            const double shade = 1.0 - 0.35 * std::abs(y - 8) / 16.0;
            const QColor bright =
                QColor::fromRgbF(lit.redF() * shade, lit.greenF() * shade, lit.blueF() * shade);
            // The dark LED keeps 16 percent of the colour over a near-black floor, so its range
            // can still be told; a channel reaches at most 0.07 + 0.16 = 0.23.
            const QColor dim =
                QColor::fromRgbF(0.06 + lit.redF() * 0.16 * shade, 0.06 + lit.greenF() * 0.16 * shade,
                                 0.07 + lit.blueF() * 0.16 * shade);
            for (int x = 0; x < 3; ++x) {
                on.setPixelColor(x, y, x == 1 ? bright.lighter(108) : bright);
                off.setPixelColor(x, y, dim);
            }
        }
        if (!save(folder, QStringLiteral("meter_led_%1_on").arg(name), on) ||
            !save(folder, QStringLiteral("meter_led_%1_off").arg(name), off))
            return false;
    }
    return true;
}

// --- Progress block and slider parts.

bool saveProgressBlock(const QDir& folder) {
    // The shading changes from row to row but not along a row, so blocks set side by side join
    // without a seam.
    const QImage block = paint(8, 16, [](QPainter& p) {
        QLinearGradient fill(0, 0, 0, 16);
        fill.setColorAt(0, colour(SkinColours::Accent).lighter(125));
        fill.setColorAt(0.5, colour(SkinColours::Accent));
        fill.setColorAt(1, colour(SkinColours::Accent).darker(140));
        p.fillRect(QRect(0, 0, 8, 16), fill);
    });
    return save(folder, QStringLiteral("progress_block"), block);
}

// The horizontal knob: a cap over the track (rows 0..3 of the slider) with a short pointer below.
QImage horizontalKnob() {
    return paint(15, 16, [](QPainter& p) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(1.5, 0.5, 12, 10), 2.5, 2.5);
        // The pointer starts at y 9, inside the cap that ends at 10.5, so the union has a single
        // outline with no line between the two.
        shape = shape.united(polygon({{3.5, 9}, {11.5, 9}, {7.5, 14.5}}));
        QLinearGradient metal(0, 0, 0, 15);
        metal.setColorAt(0, QColor(0xf5, 0xf7, 0xfa));
        metal.setColorAt(1, QColor(0x9d, 0xa7, 0xb3));
        p.setPen(QPen(colour(SkinColours::Shadow), 1));
        p.setBrush(metal);
        p.drawPath(shape);
        p.setPen(QPen(colour(SkinColours::Accent), 1.4));
        // x 7.5 is the middle of the 15 pixel width, in line with the tip of the pointer.
        p.drawLine(QPointF(7.5, 2.5), QPointF(7.5, 10));
    });
}

// Rows become columns: the top of the picture becomes its left side.
QImage transposed(const QImage& image) {
    // Width and height swap: the 15 by 16 knob becomes 16 by 15, and its tip near (7, 14) moves to
    // (14, 7).
    QImage turned = blank(image.height(), image.width());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            turned.setPixel(y, x, image.pixel(x, y));
    }
    return turned;
}

bool saveSliderParts(const QDir& folder) {
    // Both knobs come from one drawing, so a change to it shows in both directions.
    const QImage knob = horizontalKnob();
    // The vertical knob sits on a track along the left side and points right.
    return save(folder, QStringLiteral("slider_knob_h"), knob) &&
           save(folder, QStringLiteral("slider_knob_v"), transposed(knob));
}

} // namespace

// The exit code is 2 for wrong usage, 1 when the folder or a file could not be written and 0 for
// success. No QGuiApplication is created, which is enough for painting shapes into a QImage; a
// QPixmap or drawn text would need one.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath also makes missing parent folders and succeeds when the folder is already there.
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "KelvraSkinArt: cannot create %s\n", argv[1]);
        return 1;
    }
    // Stops at the first group that fails; files written before that stay in the folder.
    const bool written = saveButtons(folder) && saveGlyphs(folder) && saveMeterCells(folder) &&
                         saveProgressBlock(folder) && saveSliderParts(folder);
    return written ? 0 : 1;
}
