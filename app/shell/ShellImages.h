#pragma once

// The program's own pictures, drawn by code: the application icon, the small glyphs of the main
// window's buttons and the bar picture of grid headers.

#include <QIcon>
#include <QPixmap>

class QPainter;

enum class Glyph {
    Check,   // a toggle that is on
    Cross,   // a toggle that is off
    Record,  // a red dot
    Stop,
    Play,
    Pause,
    Rewind,
    Forward,
    DropDown, // the small arrow of a pop-up button
    Folder,
    Convert,
    Edit,
    Schedule,
};

// The application icon at `size` × `size` pixels on a transparent background.
void DrawApplicationIcon(QPainter& painter, int size);
QPixmap ApplicationIconPixmap(int size);
QIcon ApplicationIcon();

QPixmap GlyphPixmap(Glyph glyph, int size = 16);

// The bar picture behind grid headers and panel titles.
QPixmap HeaderBarPixmap(int width, int height);
