/*
 * Shows a paged text guide read from a local file. ShowQuickStartGuide() has ReadTips() load the
 * lines and the page count into memory, then ShowPage() searches those lines for the page asked
 * for, so turning pages does not touch the file again. The current page and the start-up choice
 * are kept in the settings: the page at each turn, the choice when the window closes.
 */
#include "HelpTipForm.h"

#include "KelvraButton.h"
#include "KelvraSkin.h"
#include "SettingsStore.h"
#include "SkinWidgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
constexpr char kBoldMark[] = "[/B]";
// A tips file is a few kilobytes; a damaged or wrong file is not read without end.
constexpr qint64 kLargestTipsFile = 1024 * 1024;
} // namespace

// Only the path is set here; the file is read when the guide is opened, so a missing one shows up
// there.
THelpTipForm::THelpTipForm(const QString& programFolder, QWidget* parent)
    : QDialog(parent), tipsPath_(QDir(programFolder).filePath(QStringLiteral("VMTips.ini"))) {
    setObjectName(QStringLiteral("HelpTipForm"));
    setWindowTitle(QStringLiteral("Quick start guide"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setPalette(KelvraSkin::darkPalette());
    resize(770, 508);

    PageCaptionLabel = new QLabel(QStringLiteral("Page :"), this);
    PageLabel = new QLabel(this);
    PageLabel->setObjectName(QStringLiteral("PageLabel"));
    TipText = new QTextEdit(this);
    TipText->setObjectName(QStringLiteral("TipText"));
    TipText->setAccessibleName(QStringLiteral("Tip"));
    TipText->setReadOnly(true);
    TipText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DoNotShowCheckBox = new QCheckBox(QStringLiteral("Do not show Quick Help on Program Startup."), this);
    DoNotShowCheckBox->setObjectName(QStringLiteral("DoNotShowCheckBox"));

    using KelvraSkin::Glyph;
    BackButton = KelvraSkin::MakeButton(this, QStringLiteral("< &Back"), "BackButton", Glyph::Rewind);
    NextButton = KelvraSkin::MakeButton(this, QStringLiteral("&Next >"), "NextButton", Glyph::Forward);
    CloseButton = KelvraSkin::MakeButton(this, QStringLiteral("&Close"), "CloseButton", Glyph::Cross);
    CloseButton->setCancel(true);
    CloseButton->setEnabled(true);
    connect(BackButton, &KelvraButtonBase::OnClick, this, &THelpTipForm::PreviousPage);
    connect(NextButton, &KelvraButtonBase::OnClick, this, &THelpTipForm::NextPage);
    connect(CloseButton, &KelvraButtonBase::OnClick, this, &QDialog::close);

    auto* top = new QHBoxLayout;
    top->addWidget(PageCaptionLabel);
    top->addWidget(PageLabel);
    top->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DoNotShowCheckBox);
    bottom->addStretch(1);
    for (TKelvraButton* button : {BackButton, NextButton, CloseButton})
        bottom->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(TipText, 1);
    layout->addLayout(bottom);
}

// ReadTips() must come first, as ShowPage() works on its lines and page count; the window is shown
// only after both succeed.
bool THelpTipForm::ShowQuickStartGuide() {
    if (!ReadTips() || !ShowPage(1))
        return false;
    // The setting says whether to show the guide, the box whether not to, so 0 ticks the box.
    std::int32_t showAtStart = 1;
    ReadSettingInteger(settings::kHelpSection, settings::kShowHelpTips, showAtStart);
    DoNotShowCheckBox->setChecked(showAtStart == 0);
    show();
    raise();
    return true;
}

void THelpTipForm::NextPage() {
    ShowPage(page_ < pageCount_ ? page_ + 1 : 1);
}

void THelpTipForm::PreviousPage() {
    ShowPage(page_ > 1 ? page_ - 1 : pageCount_);
}

bool THelpTipForm::ReadTips() {
    lines_.clear();
    pageCount_ = 0;
    QFile file(tipsPath_);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > kLargestTipsFile)
        return false;
    lines_ = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines_)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (lines_.size() < 2)
        return false;
    // Takes what follows the first "=" of the second line: "Pages=12" gives 12. Without "=", or
    // with text that is no whole number, the flag stays false and the count goes back to 0.
    const qsizetype equals = lines_[1].indexOf(QLatin1Char('='));
    bool number = false;
    pageCount_ = equals < 0 ? 0 : lines_[1].mid(equals + 1).trimmed().toInt(&number);
    if (!number || pageCount_ <= 0) {
        pageCount_ = 0;
        return false;
    }
    return true;
}

bool THelpTipForm::ShowPage(int page) {
    // The closing bracket is part of the search, so page 1 does not stop at "[TIP10]".
    const QString header = QStringLiteral("[TIP%1]").arg(page);
    // The search starts after the two head lines. With no match it ends at the list's size, the
    // ++at below steps past it and the page stays empty.
    qsizetype at = 2;
    while (at < lines_.size() && !lines_[at].contains(header))
        ++at;
    QStringList pageLines;
    for (++at; at < lines_.size() && !lines_[at].contains(QLatin1String("[TIP")); ++at)
        pageLines << lines_[at];

    TipText->clear();
    QTextCursor cursor(TipText->document());
    for (qsizetype i = 0; i < pageLines.size(); ++i) {
        const QString& line = pageLines[i];
        const bool bold = line.startsWith(QLatin1String(kBoldMark));
        QTextCharFormat format;
        format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        // A cleared document already has one block, so three lines need two more.
        if (i > 0)
            cursor.insertBlock();
        // Drops the four characters of the mark: "[/B]Recording" shows as "Recording".
        cursor.insertText(bold ? line.mid(int(qstrlen(kBoldMark))) : line, format);
    }
    TipText->moveCursor(QTextCursor::Start);
    TipText->ensureCursorVisible();

    // A page without lines still becomes the current one and is stored; the return value alone
    // tells the difference.
    page_ = page;
    PageLabel->setText(QStringLiteral("%1/%2").arg(page).arg(pageCount_));
    WriteSettingInteger(settings::kHelpSection, settings::kLastTipIndex, page);
    // The guide pages round: Next on the last page goes to the first, Back on the first to the last.
    BackButton->setEnabled(pageCount_ > 1);
    NextButton->setEnabled(pageCount_ > 1);
    return !pageLines.isEmpty();
}

void THelpTipForm::closeEvent(QCloseEvent* event) {
    WriteSettingInteger(settings::kHelpSection, settings::kShowHelpTips,
                        DoNotShowCheckBox->isChecked() ? 0 : 1);
    QDialog::closeEvent(event);
}
