#pragma once

// What the main window does with things dropped on it: a web address (from a browser's address
// bar or a link, an Internet shortcut file ".url" or a desktop link file) becomes the page to open
// before a new schedule; LAME's library, or a zip archive holding it, is installed as the MP3
// encoder. Any other file is refused with a message.

#include <QObject>
#include <QString>

class QMimeData;
class QWidget;

class TDroppedUrlInterface : public QObject {
    Q_OBJECT
  public:
    // Accepts drops on `window`; the encoder goes into `programFolder`.
    TDroppedUrlInterface(QWidget* window, const QString& programFolder);

    // Handles one drop's data, as the drop event does.
    void Drop(const QMimeData& data);

    // The web address a shortcut file names: ".url" (section "InternetShortcut", key "URL") or a
    // desktop entry of type Link (key "URL"); empty when the file names none.
    static QString ShortcutAddress(const QString& path);
    // An address worth opening before a schedule: http, https or ftp. Others (file:, javascript:,
    // programs) are not taken from a drop.
    static bool IsWebAddress(const QString& text);

  signals:
    // A web address was dropped: the schedule entry dialog opens with it on its launch page.
    void addressDropped(const QString& address);
    // The MP3 encoder was installed into the program's folder.
    void encoderInstalled();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // True when the file was dealt with (address, encoder or refusal); false to look further.
    bool DropFile(const QString& path);
    void ShowDropMessage(const QString& text);

    QString programFolder_;
};
