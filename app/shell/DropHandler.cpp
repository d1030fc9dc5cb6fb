/*
 * Turns drops on a window into signals or message boxes. The event filter hands a drop's data to
 * Drop, which tries the first URL and then, if nothing took it, the dropped text. Local files go
 * through DropFile: shortcuts are read with IniValue and end as an address signal or a refusal,
 * while a library or zip archive goes to lame_install. The install outcome is shown first, and
 * encoderInstalled follows only on success.
 */
#include "DropHandler.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "EncoderInstall.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTextStream>
#include <QUrl>
#include <QWidget>

namespace {

constexpr char kNotAnEncoderFile[] = "The file is not a valid libmp3lame.zip or libmp3lame.so.0 extension.";
// A shortcut file is a few lines; a large file dropped with the same extension is not read whole.
constexpr qint64 kLargestShortcut = 64 * 1024;

// The value of `key` in section `section` of an INI-like file (".url" and desktop entries).
QString IniValue(const QString& path, const QString& section, const QString& key) {
    // A file that can't be opened or is too large gives the same empty string as a missing key, so
    // callers can't tell these cases apart. The first match in the section wins.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > kLargestShortcut)
        return {};
    QTextStream lines(&file);
    bool inSection = false;
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each header sets the flag anew, so keys of later sections are ignored. The whole
            // bracketed name must match.
            inSection = line.compare(QLatin1Char('[') + section + QLatin1Char(']'), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The split is at the first "=", so "URL=a?b=1" gives "a?b=1". A line that begins with "="
        // has no key and is skipped.
        if (inSection && equals > 0 && line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

} // namespace

// The window becomes the parent and so deletes this object with itself. Without setAcceptDrops no
// drag events would arrive for the filter to see.
TDroppedUrlInterface::TDroppedUrlInterface(QWidget* window, const QString& programFolder)
    : QObject(window), programFolder_(programFolder) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool TDroppedUrlInterface::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // Qt delivers a drop only after the drag was accepted. Just the kind of data is tested
        // here; the content is judged in Drop.
        if (enter->mimeData()->hasUrls() || enter->mimeData()->hasText())
            enter->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        drop->acceptProposedAction();
        Drop(*drop->mimeData());
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void TDroppedUrlInterface::Drop(const QMimeData& data) {
    // Only the first dropped object counts.
    if (data.hasUrls() && !data.urls().isEmpty()) {
        const QUrl url = data.urls().constFirst();
        if (url.isLocalFile()) {
            // False lets the dropped text still be tried, as does a URL that is neither a local
            // file nor a web address.
            if (DropFile(url.toLocalFile()))
                return;
        } else if (IsWebAddress(url.toString())) {
            emit addressDropped(url.toString());
            return;
        }
    }
    if (data.hasText()) {
        // Trimming first makes leading blank lines harmless: "\n a \n b" becomes "a \n b", then
        // "a".
        const QString text = data.text().trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
        if (IsWebAddress(text))
            emit addressDropped(text);
    }
}

bool TDroppedUrlInterface::DropFile(const QString& path) {
    const QFileInfo file(path);
    const QString suffix = file.suffix().toLower();
    if (suffix == QLatin1String("url") || suffix == QLatin1String("desktop")) {
        // Desktop entries can also describe programs, so their URL key is read only when Type is
        // exactly "Link".
        const bool link =
            suffix == QLatin1String("url") ||
            IniValue(path, QStringLiteral("Desktop Entry"), QStringLiteral("Type")) == QLatin1String("Link");
        const QString address = link ? ShortcutAddress(path) : QString();
        if (IsWebAddress(address))
            emit addressDropped(address);
        else if (suffix == QLatin1String("url"))
            emit addressDropped(kr::kMakerWebSite); // a shortcut without an address
        else
            ShowDropMessage(QLatin1String(kNotAnEncoderFile));
        return true;
    }
    // This must come before the ".so." test below, which the name libmp3lame.so.0 would also
    // match.
    if (file.fileName().compare(QLatin1String(lame_install::kLibraryName), Qt::CaseInsensitive) == 0) {
        const lame_install::Outcome outcome = lame_install::InstallLibraryFile(path, programFolder_);
        ShowDropMessage(lame_install::OutcomeMessage(outcome));
        if (outcome == lame_install::Outcome::Installed)
            emit encoderInstalled();
        return true;
    }
    if (suffix == QLatin1String("zip")) {
        const lame_install::Outcome outcome = lame_install::InstallFromArchive(path, programFolder_);
        ShowDropMessage(lame_install::OutcomeMessage(outcome));
        if (outcome == lame_install::Outcome::Installed)
            emit encoderInstalled();
        return true;
    }
    // Another shared library is passed over silently; anything else is refused.
    if (suffix == QLatin1String("so") || file.fileName().contains(QLatin1String(".so.")))
        return false;
    ShowDropMessage(QLatin1String(kNotAnEncoderFile));
    return true;
}

QString TDroppedUrlInterface::ShortcutAddress(const QString& path) {
    const bool desktopEntry =
        QFileInfo(path).suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0;
    // Type is not looked at here; DropFile tests it before calling.
    return IniValue(path, desktopEntry ? QStringLiteral("Desktop Entry") : QStringLiteral("InternetShortcut"),
                    QStringLiteral("URL"));
}

bool TDroppedUrlInterface::IsWebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host test refuses text such as "http:page", which has an accepted scheme but names no
    // server.
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
            scheme == QLatin1String("ftp"));
}

void TDroppedUrlInterface::ShowDropMessage(const QString& text) {
    ShowMessageText(text, kr::kApplicationTitle, mb::Ok);
}
