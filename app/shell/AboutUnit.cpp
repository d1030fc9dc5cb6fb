/*
 * Builds one frameless window that serves as start-up splash and as About box. The constructor
 * leaves it in its splash form, with the buttons hidden and the web address as a plain label.
 * ShowAsSplash shows it that way and returns at once, while ShowAsAboutBox swaps the label for the
 * link button and runs the window modally. Whether the web button is visible then tells the two
 * forms apart, which is how a click on the picture knows if it may close the window.
 */
#include "AboutUnit.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "KelvraButton.h"
#include "ShellImages.h"
#include "SimpleKelvraButton.h"
#include "SkinWidgets.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {
// The label belongs to `parent`, which deletes it; callers keep the pointer only where they need
// it later. Place and style are fixed, and longer texts wrap inside the given rectangle.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect place, const QString& style) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setStyleSheet(style);
    label->setWordWrap(true);
    return label;
}
} // namespace

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(403, 243);
    setWindowTitle(kr::kApplicationTitle);

    AboutPicture = new QLabel(this);
    AboutPicture->setObjectName(QStringLiteral("AboutPicture"));
    AboutPicture->setGeometry(24, 28, 96, 96);
    AboutPicture->setPixmap(ApplicationIconPixmap(96));

    const QString light = QStringLiteral("color: #eef4fb;");
    MakeLabel(this, "TitleLabel", QStringLiteral("Kelvra Record"), {136, 30, 250, 34},
              light + QStringLiteral("font-size: 26px; font-weight: bold;"));
    NoticeLabel =
        MakeLabel(this, "NoticeLabel",
                  QStringLiteral("Trial edition. Records on schedule, at once, or from the Song Grabber "
                                 "into WAVE, MP3 and WMA files."),
                  {136, 68, 250, 56}, light + QStringLiteral("font-size: 12px;"));
    VersionLabel = MakeLabel(this, "VersionLabel",
                             QStringLiteral("Version %1").arg(QCoreApplication::applicationVersion()),
                             {136, 128, 250, 20}, light + QStringLiteral("font-size: 12px;"));
    BrandLabel = MakeLabel(this, "BrandLabel", kr::kOrganisationName, {24, 178, 200, 26},
                           light + QStringLiteral("font-size: 18px; font-weight: bold;"));
    WebAddressLabel = MakeLabel(this, "WebAddressLabel", QStringLiteral("www.velmora-audio.example"),
                                {24, 206, 300, 20}, QStringLiteral("color: #bcd6f5; font-size: 12px;"));

    WebButton =
        KelvraSkin::MakeLinkButton(this, QStringLiteral("www.velmora-audio.example"), "WebButton", false);
    WebButton->setGeometry(18, 204, 220, 24);
    // On the dark foot of the box's gradient.
    const QColor foot(0x14, 0x27, 0x45);
    WebButton->setUpColor(foot);
    WebButton->setMouseOverColor(foot.lighter(140));
    WebButton->setDownColor(foot.darker(130));
    WebButton->setToolTip(QStringLiteral("Open the Velmora Audio web site"));
    connect(WebButton, &KelvraButtonBase::OnClick, this,
            [] { ReportShellExecuteError(OpenWebAddress(kr::kMakerWebSite)); });
    OKButton = KelvraSkin::MakeButton(this, QStringLiteral("&OK"), "OKButton", KelvraSkin::Glyph::Check);
    OKButton->setGeometry(width() - 100, height() - 40, 80, 28);
    OKButton->setDefault(true);
    OKButton->setCancel(true);
    connect(OKButton, &KelvraButtonBase::OnClick, this, &QDialog::accept);
    for (QWidget* button : {static_cast<QWidget*>(WebButton), static_cast<QWidget*>(OKButton)}) {
        // Hidden explicitly, so that showing the splash does not show them along with their
        // parent. ShowAsAboutBox calls show() on each.
        button->setEnabled(true);
        button->hide();
    }
    // A click on the picture closes the box, as "&OK" does.
    AboutPicture->installEventFilter(this);
}

// The change is one way: nothing hides the buttons again, so a splash needs a form that has not
// been through here.
int TAboutForm::ShowAsAboutBox() {
    WebAddressLabel->hide();
    WebButton->show();
    OKButton->show();
    // Changing the window flags hides a window that is already on screen. It therefore comes
    // before exec(), which shows the window again.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::ApplicationModal);
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    OKButton->setFocus();
    return exec();
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    // The web button is visible only in the About box form, so a click on the splash's picture
    // goes on to the default handling.
    if (watched == AboutPicture && event->type() == QEvent::MouseButtonRelease && WebButton->isVisible()) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::ShowAsSplash() {
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // Start-up code may not return to the event loop for a while, so the window is painted here
    // and pending events are handled before going on.
    repaint();
    QApplication::processEvents();
}

void TAboutForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0.0, QColor(0x2c, 0x4f, 0x7c));
    background.setColorAt(1.0, QColor(0x10, 0x22, 0x3d));
    painter.fillRect(rect(), background);
    painter.setPen(QColor(0x7f, 0xa6, 0xd4));
    painter.drawLine(24, 166, width() - 24, 166);
    painter.setPen(Qt::black);
    // drawRect covers one pixel more than the rectangle's width and height. Taking one off each
    // keeps the right and bottom edges inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
