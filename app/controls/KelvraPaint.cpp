/*
 * Supplies the image work behind the skinned faces: transparent canvases, stretched pictures,
 * frames, colour-keyed glyphs and the greyed or tinted look of a disabled control. Functions
 * taking a QImage reference change it in place and may convert its format. Canvases and pictures
 * carry a device pixel ratio, so painters work in logical units while the loops over scan lines
 * work in device pixels.
 */
#include "KelvraPaint.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace KelvraPaint {

int greyLevel(QRgb colour, int strength) {
    // The sum is 0 for white and 765 for black. At strength 60 black gives 60 * 765 / 300 = 153
    // and so level 102, while white gives 0 and is held at 240, the brightest level returned.
    // Strength must not exceed 100, where black reaches 0; beyond that the level would turn
    // negative.
    const int darkness = strength * (765 - qRed(colour) - qGreen(colour) - qBlue(colour)) / 300;
    return darkness > 14 ? 255 - darkness : 240;
}

namespace {

// Applies a colour mapping to every pixel of the image, keeping its alpha.
template <typename Map> void mapPixels(QImage& image, Map map) {
    const qreal ratio = image.devicePixelRatio();
    // Plain ARGB32 gives the mapping colours not multiplied by alpha, and 32 bits per pixel, which
    // the QRgb pointer below needs. The ratio is set again so that the logical size survives.
    image = image.convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb mapped = map(line[x]);
            line[x] = qRgba(qRed(mapped), qGreen(mapped), qBlue(mapped), qAlpha(line[x]));
        }
    }
}

} // namespace

void greyImage(QImage& image, int strength) {
    mapPixels(image, [strength](QRgb pixel) {
        const int level = greyLevel(pixel, strength);
        return qRgb(level, level, level);
    });
}

void tintImage(QImage& image, int strength, QColor formColour) {
    const QRgb form = formColour.rgb();
    mapPixels(image, [strength, form](QRgb pixel) {
        const int level = greyLevel(pixel, strength);
        // Scales the form's colour by the grey level: a component of 200 at level 102 becomes 200
        // * 102 / 255 = 80.
        return qRgb(qRed(form) * level / 255, qGreen(form) * level / 255, qBlue(form) * level / 255);
    });
}

void disableLook(QImage& image, int strength, const QWidget& control) {
    // A control that is its own window has no form behind it to take a colour from, so it turns
    // plain grey.
    if (control.isWindow())
        greyImage(image, strength);
    else
        tintImage(image, strength, control.window()->palette().color(QPalette::Window));
}

QImage keyedByTopLeft(const QPixmap& picture) {
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    // Must come before pixel(0, 0), which a null image does not have.
    if (image.isNull())
        return image;
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Only exact matches, alpha included, become transparent; a shade one step off the
            // corner colour stays visible.
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return image;
}

QImage newCanvas(const QWidget& control) {
    const qreal ratio = control.devicePixelRatioF();
    // A 75 by 25 control at ratio 2 gets 150 by 50 pixels but is still painted in 75 by 25 units.
    QImage canvas(control.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it has to be cleared before painting.
    canvas.fill(Qt::transparent);
    return canvas;
}

QSize logicalSize(const QPixmap& picture) {
    return picture.isNull() ? QSize() : picture.deviceIndependentSize().toSize();
}

void stretch(QPainter& painter, const QRect& target, const QPixmap& picture) {
    if (picture.isNull() || target.isEmpty())
        return;
    painter.drawPixmap(target, picture);
}

void frame(QPainter& painter, const QRect& rect, QColor colour) {
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Width 0 means a line one device pixel wide at any scale.
    painter.setPen(QPen(colour, 0));
    painter.setBrush(Qt::NoBrush);
    // drawRect's outline reaches one pixel past the rectangle's width and height, so without the
    // adjustment the right and bottom lines would be cut off.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

void dottedFocusFrame(QImage& canvas) {
    if (canvas.format() != QImage::Format_ARGB32_Premultiplied)
        canvas = canvas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = canvas.width();
    const int h = canvas.height();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        const bool edgeRow = y == 0 || y == h - 1;
        // The top and bottom rows are walked pixel by pixel, the others jump from the first column
        // straight to the last. qMax keeps the step at 1 for an image one pixel wide, where w - 1
        // is 0 and the loop would never end.
        for (int x = 0; x < w; x += edgeRow ? 1 : qMax(1, w - 1)) {
            if ((x + y) % 2 != 0)
                continue;
            // Inverting a premultiplied colour: each component becomes alpha minus itself.
            const QRgb p = line[x];
            // Premultiplied components do not exceed alpha, so the differences stay at 0 or above:
            // an opaque 200 turns into 55, and a fully transparent pixel stays transparent.
            const int a = qAlpha(p);
            line[x] = qRgba(a - qRed(p), a - qGreen(p), a - qBlue(p), a);
        }
    }
}

int roundHalfEven(double value) {
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(value));
}

} // namespace KelvraPaint
