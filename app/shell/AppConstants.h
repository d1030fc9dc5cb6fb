#pragma once

#include <QString>

// Names the program shows and the names under which it keeps its state.
namespace kr {

// Caption of the main window, of every message box and the tray tip.
inline const QString kApplicationTitle = QStringLiteral("Velmora Audio Kelvra Record Trial");
// The program's name inside message texts ("%s can still continue").
inline const QString kApplicationName = QStringLiteral("Kelvra Record Trial");
inline const QString kOrganisationName = QStringLiteral("Velmora Audio");

// The maker's pages that the menus and questions open.
inline const QString kMakerWebSite = QStringLiteral("https://www.velmora-audio.example/");
inline const QString kSupportWebPage = QStringLiteral("https://www.velmora-audio.example/support/");
inline const QString kWmaSupportWebPage = QStringLiteral("https://www.velmora-audio.example/support/wma/");
inline const QString kEncoderComponentsWebPage =
    QStringLiteral("https://www.velmora-audio.example/support/encoders/");

} // namespace kr
