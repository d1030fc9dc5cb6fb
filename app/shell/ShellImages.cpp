#include "ShellImages.h"

#include <QLinearGradient>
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

namespace {

void DrawTriangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.drawPath(path);
}

void DrawGlyph(QPainter& p, Glyph glyph, qreal s) {
    const QColor ink(0x1d, 0x2a, 0x3a);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    switch (glyph) {
    case Glyph::Check:
        p.setPen(QPen(QColor(0x1c, 0x9a, 0x2e), s / 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{s * 0.18, s * 0.55}, {s * 0.42, s * 0.78}, {s * 0.84, s * 0.24}}));
        break;
    case Glyph::Cross:
        p.setPen(QPen(QColor(0xc8, 0x1e, 0x1e), s / 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.22, s * 0.22), QPointF(s * 0.78, s * 0.78));
        p.drawLine(QPointF(s * 0.78, s * 0.22), QPointF(s * 0.22, s * 0.78));
        break;
    case Glyph::Record:
        p.setBrush(QColor(0xd8, 0x1c, 0x1c));
        p.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7));
        break;
    case Glyph::Stop:
        p.drawRoundedRect(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6), s * 0.06, s * 0.06);
        break;
    case Glyph::Play:
        p.setBrush(QColor(0x1c, 0x7a, 0x2e));
        DrawTriangle(p, {s * 0.25, s * 0.15}, {s * 0.85, s * 0.5}, {s * 0.25, s * 0.85});
        break;
    case Glyph::Pause:
        p.drawRect(QRectF(s * 0.22, s * 0.18, s * 0.2, s * 0.64));
        p.drawRect(QRectF(s * 0.58, s * 0.18, s * 0.2, s * 0.64));
        break;
    case Glyph::Rewind:
        DrawTriangle(p, {s * 0.5, s * 0.2}, {s * 0.1, s * 0.5}, {s * 0.5, s * 0.8});
        DrawTriangle(p, {s * 0.9, s * 0.2}, {s * 0.5, s * 0.5}, {s * 0.9, s * 0.8});
        break;
    case Glyph::Forward:
        DrawTriangle(p, {s * 0.1, s * 0.2}, {s * 0.5, s * 0.5}, {s * 0.1, s * 0.8});
        DrawTriangle(p, {s * 0.5, s * 0.2}, {s * 0.9, s * 0.5}, {s * 0.5, s * 0.8});
        break;
    case Glyph::DropDown:
        DrawTriangle(p, {s * 0.2, s * 0.35}, {s * 0.8, s * 0.35}, {s * 0.5, s * 0.7});
        break;
    case Glyph::Folder:
        p.setBrush(QColor(0xe0, 0xa8, 0x30));
        p.drawRoundedRect(QRectF(s * 0.08, s * 0.22, s * 0.38, s * 0.2), s * 0.05, s * 0.05);
        p.drawRoundedRect(QRectF(s * 0.08, s * 0.32, s * 0.84, s * 0.52), s * 0.06, s * 0.06);
        break;
    case Glyph::Convert:
        p.setPen(QPen(QColor(0x1e, 0x5a, 0xa8), s / 8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7), 30 * 16, 240 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1e, 0x5a, 0xa8));
        DrawTriangle(p, {s * 0.62, s * 0.08}, {s * 0.95, s * 0.3}, {s * 0.62, s * 0.45});
        break;
    case Glyph::Edit:
        p.setBrush(QColor(0x8a, 0x5a, 0x20));
        p.translate(s * 0.5, s * 0.5);
        p.rotate(45);
        p.drawRect(QRectF(-s * 0.1, -s * 0.42, s * 0.2, s * 0.62));
        DrawTriangle(p, {-s * 0.1, s * 0.22}, {s * 0.1, s * 0.22}, {0, s * 0.42});
        break;
    case Glyph::Schedule:
        p.setPen(QPen(ink, s / 12));
        p.setBrush(QColor(0xf4, 0xf7, 0xfb));
        p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
        p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.5, s * 0.24));
        p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.7, s * 0.6));
        break;
    }
}

} // namespace

QPixmap GlyphPixmap(Glyph glyph, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawGlyph(painter, glyph, size);
    return pixmap;
}

QPixmap HeaderBarPixmap(int width, int height) {
    QPixmap pixmap(width, height);
    QPainter painter(&pixmap);
    QLinearGradient bar(0, 0, 0, height);
    bar.setColorAt(0.0, QColor(0xf6, 0xf8, 0xfb));
    bar.setColorAt(0.5, QColor(0xd9, 0xe1, 0xeb));
    bar.setColorAt(1.0, QColor(0xb8, 0xc4, 0xd3));
    painter.fillRect(pixmap.rect(), bar);
    return pixmap;
}
