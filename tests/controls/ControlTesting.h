#pragma once
// Helpers of the control tests: solid test pictures, synthetic mouse events and pixel probes.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include <QtTest>
#include <initializer_list>
#include <utility>

namespace ControlTesting {

inline QPixmap solid(int w, int h, QColor colour) {
    QPixmap picture(w, h);
    picture.fill(colour);
    return picture;
}

// A glyph whose top-left pixel (the key colour) must vanish: a key-coloured square with a
// coloured core.
inline QPixmap keyedGlyph(int size, QColor key, QColor core, int margin = 2) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(key);
    for (int y = margin; y < size - margin; ++y) {
        for (int x = margin; x < size - margin; ++x)
            image.setPixelColor(x, y, core);
    }
    return QPixmap::fromImage(image);
}

inline QImage render(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

inline QColor at(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// Sends a mouse event straight to the widget (no grab, no pointer position needed).
inline void mouse(QWidget& widget, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                  Qt::MouseButtons held = Qt::NoButton) {
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        held |= button;
    const QPointF local(pos);
    QMouseEvent event(type, local, widget.mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

inline void enter(QWidget& widget, QPoint pos) {
    const QPointF local(pos);
    QEnterEvent event(local, local, widget.mapToGlobal(local));
    QApplication::sendEvent(&widget, &event);
}

inline void leave(QWidget& widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

inline void focus(QWidget& widget, bool in) {
    QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(&widget, &event);
}

// Columns (left to right) in a row where the colour is exactly the given one.
inline int countInRow(const QImage& image, int y, QColor colour) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += image.pixelColor(x, y) == colour;
    return count;
}

// One row of the image as letters, one per pixel, after a legend of colours ('?' for others).
using Legend = std::initializer_list<std::pair<QColor, char>>;

inline QString rowLetters(const QImage& image, int y, Legend legend) {
    QString letters;
    for (int x = 0; x < image.width(); ++x) {
        const QColor colour = image.pixelColor(x, y);
        char letter = '?';
        for (const auto& [known, name] : legend) {
            if (colour == known)
                letter = name;
        }
        letters += QLatin1Char(letter);
    }
    return letters;
}

inline QString columnLetters(const QImage& image, int x, Legend legend) {
    return rowLetters(image.transformed(QTransform(0, 1, 1, 0, 0, 0)), x, legend);
}

inline QString run(char letter, int count) {
    return QString(count, QLatin1Char(letter));
}

// The bounding box of pixels that differ from the colour, within a region.
inline QRect inkBox(const QImage& image, QColor background, QRect region) {
    QRect box;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            if (image.pixelColor(x, y) != background)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace ControlTesting

namespace ControlTesting {

// Shows the window and makes it the active one, so focus and shortcuts work as for a user.
inline bool showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace ControlTesting
