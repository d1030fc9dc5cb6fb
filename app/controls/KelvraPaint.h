#pragma once
// Painting helpers shared by the skinned controls: the off-screen canvas, the greyed and tinted
// looks of disabled controls, colour-keyed pictures and the rounding rule of the controls.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>

class QPainter;
class QWidget;

namespace KelvraPaint {

// Grey level of one colour at a strength: the darker the colour, the darker the grey.
int greyLevel(QRgb colour, int strength);

// Every pixel becomes its grey level (alpha is kept).
void greyImage(QImage& image, int strength);

// Every pixel becomes the form colour scaled by its grey level / 255 (alpha is kept).
void tintImage(QImage& image, int strength, QColor formColour);

// The disabled look of a control: tinted towards the colour of the window it lies on, or grey
// when the control is a window of its own.
void disableLook(QImage& image, int strength, const QWidget& control);

// A copy of the picture in which every pixel of the top-left pixel's colour is transparent.
QImage keyedByTopLeft(const QPixmap& picture);

// The off-screen bitmap of a control: its size in device pixels, fully transparent.
QImage newCanvas(const QWidget& control);

// A picture's size in the widget's coordinates (empty for no picture).
QSize logicalSize(const QPixmap& picture);

// Stretches a picture into a rectangle (nothing when the picture or the rectangle is empty).
void stretch(QPainter& painter, const QRect& target, const QPixmap& picture);

// The dotted focus frame: every other pixel of the outermost ring inverted, so it shows on any
// background.
void dottedFocusFrame(QImage& canvas);

// A 1-pixel frame whose outer edge is the rectangle's edge.
void frame(QPainter& painter, const QRect& rect, QColor colour);

// Rounds to the nearest integer, halves to the even neighbour.
int roundHalfEven(double value);

} // namespace KelvraPaint
