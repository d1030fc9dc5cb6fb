// Writes the application icon as <folder>/<n>x<n>/apps/kelvrarecord.png for each size given.
#include "ShellImages.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // The exit status tells a calling script what happened: 2 for bad arguments, 1 for a failed
    // write, 0 when the icons are written.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <size>...\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // atoi turns a word that is no number into 0, so it stops here too; icons of earlier sizes
        // stay written.
        if (size <= 0)
            return 2;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before image.save reads the pixels.
            QPainter painter(&image);
            DrawApplicationIcon(painter, size);
        }
        const QString target = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(target) || !image.save(target + QStringLiteral("/kelvrarecord.png"))) {
            std::fprintf(stderr, "cannot write the %dx%d icon into %s\n", size, size, qPrintable(target));
            return 1;
        }
    }
    return 0;
}
