#pragma once

// The application icon, drawn by code: the window and tray icon at run time, and the PNG icons
// installed for the desktop's menu at build time.

#include <QIcon>
#include <QPixmap>

class QPainter;

// The application icon at `size` × `size` pixels on a transparent background.
void DrawApplicationIcon(QPainter& painter, int size);
QPixmap ApplicationIconPixmap(int size);
QIcon ApplicationIcon();
