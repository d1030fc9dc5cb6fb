/*
 * Finds help pages as local HTML files and shows them in a text browser. ShowContext(),
 * ShowContents() and ShowIndex() each build a path from the program's folder and hand it to
 * ShowPage(), which checks the file before it touches the window. Clicked links take another way,
 * through FollowLink(). Both ways end in the browser's setSource(), so its history covers them
 * alike and drives the Back and Forward buttons.
 */
#include "HelpViewer.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "KelvraButton.h"
#include "KelvraSkin.h"
#include "SkinWidgets.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace help {

QString HelpFolder(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("help"));
}

// The number goes in without padding: context 7 is "context-7.html" in the help folder. The file
// may not exist; ShowPage() checks that.
QString ContextPage(const QString& programFolder, int context) {
    return QDir(HelpFolder(programFolder)).filePath(QStringLiteral("context-%1.html").arg(context));
}

QString ContentsPage(const QString& programFolder) {
    return QDir(HelpFolder(programFolder)).filePath(QStringLiteral("index.html"));
}

QString IndexPage(const QString& programFolder) {
    return QDir(HelpFolder(programFolder)).filePath(QStringLiteral("keywords.html"));
}

} // namespace help

THelpViewer::THelpViewer(const QString& programFolder, QWidget* parent)
    : QDialog(parent), programFolder_(programFolder) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Kelvra Record Help"));
    setPalette(KelvraSkin::darkPalette());
    resize(720, 560);

    HelpBrowser = new QTextBrowser(this);
    HelpBrowser->setObjectName(QStringLiteral("HelpBrowser"));
    HelpBrowser->setAccessibleName(QStringLiteral("Help page"));
    // The browser must not open links by itself; it just emits anchorClicked, and FollowLink()
    // decides where the link goes.
    HelpBrowser->setOpenLinks(false);
    // Links readable on the dark page.
    HelpBrowser->document()->setDefaultStyleSheet(QStringLiteral("a { color: #8cc4ff; }"));
    HelpBrowser->setSearchPaths({help::HelpFolder(programFolder)});
    connect(HelpBrowser, &QTextBrowser::anchorClicked, this, &THelpViewer::FollowLink);

    using KelvraSkin::Glyph;
    BackButton = KelvraSkin::MakeButton(this, QStringLiteral("< &Back"), "BackButton", Glyph::Rewind);
    ForwardButton =
        KelvraSkin::MakeButton(this, QStringLiteral("&Forward >"), "ForwardButton", Glyph::Forward);
    ContentsButton =
        KelvraSkin::MakeButton(this, QStringLiteral("&Contents"), "ContentsButton", Glyph::Details);
    IndexButton = KelvraSkin::MakeButton(this, QStringLiteral("&Index"), "IndexButton", Glyph::Help);
    CloseButton = KelvraSkin::MakeButton(this, QStringLiteral("C&lose"), "CloseButton", Glyph::Cross);
    CloseButton->setCancel(true);
    // Back and Forward are left out: the browser's history signals below switch them on and off.
    for (TKelvraButton* button : {ContentsButton, IndexButton, CloseButton})
        button->setEnabled(true);
    connect(HelpBrowser, &QTextBrowser::backwardAvailable, BackButton, &QWidget::setEnabled);
    connect(HelpBrowser, &QTextBrowser::forwardAvailable, ForwardButton, &QWidget::setEnabled);
    connect(BackButton, &KelvraButtonBase::OnClick, HelpBrowser, &QTextBrowser::backward);
    connect(ForwardButton, &KelvraButtonBase::OnClick, HelpBrowser, &QTextBrowser::forward);
    connect(ContentsButton, &KelvraButtonBase::OnClick, this, &THelpViewer::ShowContents);
    connect(IndexButton, &KelvraButtonBase::OnClick, this, &THelpViewer::ShowIndex);
    connect(CloseButton, &KelvraButtonBase::OnClick, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    for (TKelvraButton* button : {BackButton, ForwardButton, ContentsButton, IndexButton})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(HelpBrowser, 1);
}

bool THelpViewer::ShowContext(int context) {
    return ShowPage(help::ContextPage(programFolder_, context));
}

bool THelpViewer::ShowContents() {
    return ShowPage(help::ContentsPage(programFolder_));
}

bool THelpViewer::ShowIndex() {
    return ShowPage(help::IndexPage(programFolder_));
}

bool THelpViewer::ShowPage(const QString& path) {
    // On a missing page the window stays as it was, hidden or on its former page.
    if (!QFileInfo(path).isFile()) {
        ShowResourceMessage(169, {}, mb::ResultOk, true, kr::kApplicationTitle, mb::Ok | mb::IconError);
        return false;
    }
    HelpBrowser->setSource(QUrl::fromLocalFile(path));
    show();
    raise();
    activateWindow();
    return true;
}

void THelpViewer::FollowLink(const QUrl& link) {
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        ReportShellExecuteError(OpenWebAddress(link.toString()));
        return;
    }
    // Relative links are taken from the page shown: "context-5.html" on the contents page leads to
    // that file in the same folder, and "#top" to the same page with a fragment.
    const QUrl target = HelpBrowser->source().resolved(link);
    // toLocalFile() leaves the fragment out, so a link into a page passes the file check. Links of
    // other schemes such as mailto, and links to missing files, do nothing.
    if (target.isLocalFile() && QFileInfo(target.toLocalFile()).isFile())
        HelpBrowser->setSource(target);
}
