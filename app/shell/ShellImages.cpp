/*
 * Paints the application icon from vector shapes and hands it out as one pixmap or as an icon with
 * several sizes. ApplicationIcon asks ApplicationIconPixmap for each size, and that lets
 * DrawApplicationIcon paint on a transparent pixmap. Positions are fractions of the size, so one
 * drawing serves 16 to 256 pixels.
 */
#include "ShellImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

void DrawApplicationIcon(QPainter& painter, int size) {
    const qreal s = size;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // A round badge in deep blue ...
    QRadialGradient face(QPointF(s * 0.35, s * 0.3), s * 0.75);
    face.setColorAt(0.0, QColor(0x4f, 0x8f, 0xd8));
    face.setColorAt(1.0, QColor(0x12, 0x2c, 0x5a));
    // The floor keeps the rim visible on small icons: at size 16, s / 32 gives 0.5, so a width of
    // 1 is used.
    painter.setPen(QPen(QColor(0x0b, 0x1a, 0x36), std::max<qreal>(1.0, s / 32)));
    painter.setBrush(face);
    const qreal margin = s * 0.04;
    painter.drawEllipse(QRectF(margin, margin, s - 2 * margin, s - 2 * margin));

    // ... carrying a sound wave ...
    QPainterPath wave;
    const int points = 48;
    for (int i = 0; i <= points; ++i) {
        const qreal x = s * 0.16 + (s * 0.68) * i / points;
        const qreal t = static_cast<qreal>(i) / points;
        const qreal envelope = std::sin(t * M_PI);
        // The envelope is 0 at both ends and 1 in the middle, so the five sine cycles swell and
        // fade. At size 100 the curve stays between y = 28 and y = 72.
        const qreal y = s * 0.5 - envelope * s * 0.22 * std::sin(t * 5 * 2 * M_PI);
        if (i == 0)
            wave.moveTo(x, y);
        else
            wave.lineTo(x, y);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xd6, 0xf0, 0xff), std::max<qreal>(1.2, s / 18), Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(wave);

    // ... and the red record dot.
    const qreal dot = s * 0.30;
    QRadialGradient red(QPointF(s - dot * 0.9, s - dot * 0.9), dot * 0.7);
    red.setColorAt(0.0, QColor(0xff, 0x7a, 0x6e));
    red.setColorAt(1.0, QColor(0xc8, 0x10, 0x10));
    painter.setPen(QPen(QColor(0x5a, 0x05, 0x05), std::max<qreal>(1.0, s / 40)));
    painter.setBrush(red);
    painter.drawEllipse(QRectF(s - dot - margin, s - dot - margin, dot, dot));
    painter.restore();
}

QPixmap ApplicationIconPixmap(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined pixels; without this fill the corners around the badge could
    // show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    DrawApplicationIcon(painter, size);
    return pixmap;
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64, 128, 256})
        icon.addPixmap(ApplicationIconPixmap(size));
    return icon;
}
