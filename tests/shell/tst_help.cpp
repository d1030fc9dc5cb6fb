// The help shipped in the program's folder and how the program reaches it: a page for every help
// context with no broken link, the viewer, "What is this" on the main window's controls, the
// quick-start guide with its tips file and start-up setting, and the About box.
#include "AboutUnit.h"
#include "CustomMessageUnit.h"
#include "HelpTipForm.h"
#include "HelpViewer.h"
#include "KelvraButton.h"
#include "MainUnit.h"
#include "SettingsStore.h"
#include "ShellTestSupport.h"
#include "SimpleKelvraButton.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>

namespace {

// The program's folder of the build: the help pages and the tips file are copied there.
QString BuildProgramFolder() {
    // The folder is taken from the environment, so KR_BIN_DIR has to be set for the run; when it
    // is unset the string is null and the tests below have no pages to find.
    return qEnvironmentVariable("KR_BIN_DIR");
}

// A file that cannot be opened reads as an empty string, the same as an empty file, so a caller
// that has to tell the two apart checks for the file first.
QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The targets of the links of an HTML page.
QStringList Links(const QString& page) {
    QStringList targets;
    // Capture 1 is the text between the double quotes, so href="context-19.html" yields
    // context-19.html. A target in single quotes or an upper-case HREF is not matched, and such a
    // link goes unchecked.
    static const QRegularExpression href(QStringLiteral("href\\s*=\\s*\"([^\"]*)\""));
    for (auto match = href.globalMatch(ReadText(page)); match.hasNext();)
        targets << match.next().captured(1);
    return targets;
}

// A failed QVERIFY in here returns from this helper and not from the test that called it. The file
// is closed when the helper ends, so the text is on disk before a form reads it.
void WriteTips(const QString& folder, const QByteArray& text) {
    QFile file(QDir(folder).filePath(QStringLiteral("VMTips.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Three pages in the layout the guide reads: a first line, the count, then one [TIPn] section for
// each page. Count has to agree with the sections, since the tests expect labels such as "1/3"
// from it.
const QByteArray kThreeTips = "Tips\nCount=3\n[TIP1]\n[/B]Recording\nFirst page, second line\n"
                              "[TIP2]\nSecond page\n[TIP3]\nThird page\n";

// Picks "What is this" from the popup menu that opens next.
void ChooseWhatIsThisSoon() {
    // Call this before the menu is opened: the timer fires from the event loop that runs while the
    // menu is up. If no popup is open after 50 ms nothing is triggered, and the caller notices
    // because no viewer appears.
    QTimer::singleShot(50, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            menu->actions().constFirst()->trigger(), menu->close();
    });
}

} // namespace

// Qt Test finds the tests as private slots and runs them in the order of their declaration.
class HelpTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs before each test function and again before each data row, so settings stored by one do
    // not decide the outcome of the next.
    void init() { ForgetUser(); }

    void everyContextHasItsPageAndNoLinkIsBroken();
    void viewerOpensThePageOfAContext();
    void missingPageShowsMessage169();
    // Qt Test pairs a function ending in _data with the test of the same name and runs that test
    // once for each row, so the two names have to change together.
    void whatIsThisOpensTheControlsPage_data();
    void whatIsThisOpensTheControlsPage();
    void helpMenusOpenContentsAndIndex();
    void guidePagesForwardAndBackRound();
    void guideHonoursItsStartUpSetting();
    void guideNeedsItsTipsFile_data();
    void guideNeedsItsTipsFile();
    void firstActivationShowsTheGuideUnlessTurnedOff();
    void aboutBoxClosesWithOk();
};

// Walks the contents page, the index page and one page for each entry of help::kContexts. Problems
// are gathered in a list and checked at the end, so one run reports them together instead of
// stopping at the first.
void HelpTest::everyContextHasItsPageAndNoLinkIsBroken() {
    const QDir folder(help::HelpFolder(BuildProgramFolder()));
    QStringList pages{help::ContentsPage(BuildProgramFolder()), help::IndexPage(BuildProgramFolder())};
    for (const int context : help::kContexts)
        pages << help::ContextPage(BuildProgramFolder(), context);
    QStringList faults;
    // Holds the links as they are written, with any "#" part. A topic therefore counts as listed
    // when the contents page links to plain context-N.html.
    QSet<QString> reachedFromContents;
    for (const QString& page : pages) {
        // A missing page is skipped after it is reported, as reading it would only add a second
        // fault about its heading.
        if (!QFileInfo(page).isFile()) {
            faults << page + ": missing";
            continue;
        }
        if (!ReadText(page).contains(QLatin1String("<h1>")))
            faults << page + ": no heading";
        // A link is cut at the "#" before the file is looked up, so "context-19.html#levels" is
        // checked as context-19.html in the help folder. An address with "://" is a fault even if
        // it works, because the help has to stand on its own.
        for (const QString& link : Links(page)) {
            if (link.contains(QLatin1String("://")))
                faults << page + ": leaves the help folder: " + link;
            else if (!QFileInfo(folder.filePath(link.section(QLatin1Char('#'), 0, 0))).isFile())
                faults << page + ": broken link " + link;
            else if (page == help::ContentsPage(BuildProgramFolder()))
                reachedFromContents << link;
        }
    }
    // The joined list is the failure message, one fault to a line.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    // Every topic is listed in the contents.
    for (const int context : help::kContexts)
        QVERIFY2(reachedFromContents.contains(QStringLiteral("context-%1.html").arg(context)),
                 qPrintable(QString::number(context)));
}

// One viewer is used for the whole test, so each ShowContext also has to replace the page left by
// the call before.
void HelpTest::viewerOpensThePageOfAContext() {
    THelpViewer viewer(BuildProgramFolder());
    for (const int context : help::kContexts) {
        QVERIFY(viewer.ShowContext(context));
        QCOMPARE(viewer.HelpBrowser->source().toLocalFile(),
                 help::ContextPage(BuildProgramFolder(), context));
        // The address alone could be right while nothing was loaded, so the text is checked as
        // well.
        QVERIFY(!viewer.HelpBrowser->toPlainText().trimmed().isEmpty());
    }
    QVERIFY(viewer.isVisible());
    // Links between the pages are followed inside the viewer, and Back returns.
    QVERIFY(viewer.ShowContext(30));
    // The signal is sent by hand in place of a mouse click on the link. Its address is relative,
    // so the viewer has to resolve it against the folder of the current page.
    emit viewer.HelpBrowser->anchorClicked(QUrl(QStringLiteral("context-19.html")));
    QCOMPARE(QFileInfo(viewer.HelpBrowser->source().toLocalFile()).fileName(),
             QStringLiteral("context-19.html"));
    QVERIFY(viewer.BackButton->isEnabled());
    viewer.BackButton->click();
    QCOMPARE(QFileInfo(viewer.HelpBrowser->source().toLocalFile()).fileName(),
             QStringLiteral("context-30.html"));
    // The page shows the captions as the user sees them.
    QVERIFY(viewer.ShowContext(17));
    QVERIFY(viewer.HelpBrowser->toPlainText().contains(QStringLiteral("Record ..")));
}

// An empty folder stands for an installation without help. ShowContext has to report the failure
// by message and by its result, and must not leave an empty window on the screen.
void HelpTest::missingPageShowsMessage169() {
    QTemporaryDir emptyFolder;
    THelpViewer viewer(emptyFolder.path());
    DialogDriver driver;
    // The answer is queued before the call, because ShowContext does not return until the message
    // is closed.
    driver.Answer(mb::ResultOk);
    QVERIFY(!viewer.ShowContext(14));
    QCOMPARE(driver.Texts(), QStringList{ResourceMessageText(169, {}, true)});
    QVERIFY(!viewer.isVisible());
}

// Each row pairs the object name of a control with the number of the help context its menu must
// lead to.
void HelpTest::whatIsThisOpensTheControlsPage_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("context");
    QTest::newRow("playback slider") << "PlaybackSlider" << 14;
    QTest::newRow("add") << "AddScheduleButton" << 1;
    QTest::newRow("level meter") << "RightInstantRecLevel" << 19;
    QTest::newRow("song grabber") << "SongGrabberEnableButton" << 25;
    QTest::newRow("recorded files") << "PeriodicScheduleRecordedFilesButton" << 28;
}

void HelpTest::whatIsThisOpensTheControlsPage() {
    QFETCH(QString, control);
    QFETCH(int, context);
    TKelvraRecordMainForm form(BuildProgramFolder());
    auto* widget = form.findChild<QWidget*>(control);
    QVERIFY(widget);
    // Qt sends customContextMenuRequested only under this policy. The test emits the signal
    // itself, so without this check it would pass even if a real right click did nothing.
    QCOMPARE(widget->contextMenuPolicy(), Qt::CustomContextMenu);
    ChooseWhatIsThisSoon();
    emit widget->customContextMenuRequested(QPoint(2, 2));
    // The viewer is looked up among the top-level windows by object name and visibility. If none
    // is open the lambda gives null, which the cast passes on to the check below.
    auto* viewer = qobject_cast<THelpViewer*>([] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("HelpViewer") && window->isVisible())
                return window;
        // The cast gives both returns the same type, which a lambda without a declared return type
        // requires.
        return static_cast<QWidget*>(nullptr);
    }());
    QVERIFY(viewer);
    QCOMPARE(viewer->HelpBrowser->source().toLocalFile(), help::ContextPage(BuildProgramFolder(), context));
}

void HelpTest::helpMenusOpenContentsAndIndex() {
    TKelvraRecordMainForm form(BuildProgramFolder());
    const std::pair<QAction*, QString> items[] = {
        {form.HelpTopicsMenu, help::ContentsPage(BuildProgramFolder())},
        {form.HelpIndexMenu, help::IndexPage(BuildProgramFolder())}};
    for (const auto& [item, page] : items) {
        QVERIFY(item->isEnabled());
        item->trigger();
        // The form's own child is just a starting value; a visible viewer among the top-level
        // windows replaces it, so the page compared is the one on the screen.
        auto* viewer = form.findChild<THelpViewer*>() ? form.findChild<THelpViewer*>() : nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<THelpViewer*>(window); shown && shown->isVisible())
                viewer = shown;
        QVERIFY(viewer);
        QCOMPARE(viewer->HelpBrowser->source().toLocalFile(), page);
    }
    // The record source's help link opens its page.
    auto* recordSourceHelp = form.findChild<TSimpleKelvraButton*>(QStringLiteral("HelpOnRecSourceButton"));
    QVERIFY(recordSourceHelp && recordSourceHelp->isEnabled());
    recordSourceHelp->click();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<THelpViewer*>(window); shown && shown->isVisible())
            QCOMPARE(shown->HelpBrowser->source().toLocalFile(), help::ContextPage(BuildProgramFolder(), 30));
}

void HelpTest::guidePagesForwardAndBackRound() {
    QTemporaryDir folder;
    WriteTips(folder.path(), kThreeTips);
    // The folder given here is where the guide looks for the tips file, so the file is written
    // first.
    THelpTipForm guide(folder.path());
    QVERIFY(guide.ShowQuickStartGuide());
    QVERIFY(guide.isVisible());
    QCOMPARE(guide.PageLabel->text(), QStringLiteral("1/3"));
    // "[/B]" makes the line bold and is not shown.
    const QTextBlock first = guide.TipText->document()->firstBlock();
    QCOMPARE(first.text(), QStringLiteral("Recording"));
    // The weight is read from the first piece of text in the line, which is where the "[/B]" mark
    // stood.
    QCOMPARE(first.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
    QCOMPARE(first.next().text(), QStringLiteral("First page, second line"));
    QVERIFY(first.next().begin().fragment().charFormat().fontWeight() != int(QFont::Bold));

    // From page 1 the steps run forward to 2 and 3 and round to 1, then back round to 3 and on to
    // 2, so both ends are crossed once.
    const std::pair<TKelvraButton*, QString> steps[] = {{guide.NextButton, "2/3"},
                                                        {guide.NextButton, "3/3"},
                                                        {guide.NextButton, "1/3"},
                                                        {guide.BackButton, "3/3"},
                                                        {guide.BackButton, "2/3"}};
    for (const auto& [button, label] : steps) {
        QVERIFY(button->isEnabled());
        button->click();
        QCOMPARE(guide.PageLabel->text(), label);
        // The page is stored at each step and not just on closing, counted from 1: after the first
        // Next the label is "2/3" and the stored number is 2.
        std::int32_t last = 0;
        QCOMPARE(ReadSettingInteger(settings::kHelpSection, settings::kLastTipIndex, last), int(SettingOk));
        QCOMPARE(QString::number(last) + "/3", label);
    }
    // The last step went back from page 3 to page 2, so the text has to have followed the label.
    QCOMPARE(guide.TipText->toPlainText(), QStringLiteral("Second page"));
}

void HelpTest::guideHonoursItsStartUpSetting() {
    QTemporaryDir folder;
    WriteTips(folder.path(), kThreeTips);
    // The second pass meets what the first one stored. The first ticks the box and leaves 0; the
    // second finds it ticked, clears it and leaves 1.
    for (const bool tick : {true, false}) {
        THelpTipForm guide(folder.path());
        QVERIFY(guide.ShowQuickStartGuide());
        // The box shows the stored setting: ticked when the guide is not to show at start-up.
        std::int32_t stored = 1;
        // The result is not compared here, since a new user may have no entry yet; stored starts
        // at 1, which stands for an unticked box.
        ReadSettingInteger(settings::kHelpSection, settings::kShowHelpTips, stored);
        QCOMPARE(guide.DoNotShowCheckBox->isChecked(), stored == 0);
        guide.DoNotShowCheckBox->setChecked(tick);
        guide.CloseButton->click();
        QVERIFY(!guide.isVisible());
        QCOMPARE(ReadSettingInteger(settings::kHelpSection, settings::kShowHelpTips, stored), int(SettingOk));
        QCOMPARE(stored, tick ? 0 : 1);
    }
}

// Each row leaves the guide without a first page to show. In the last row the second page has
// text, but that does not make up for the empty first one.
void HelpTest::guideNeedsItsTipsFile_data() {
    QTest::addColumn<QByteArray>("tips");
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("no count") << QByteArray("Tips\nno count here\n[TIP1]\ntext\n");
    QTest::newRow("count 0") << QByteArray("Tips\nCount=0\n[TIP1]\ntext\n");
    QTest::newRow("empty first page") << QByteArray("Tips\nCount=2\n[TIP1]\n[TIP2]\ntext\n");
}

void HelpTest::guideNeedsItsTipsFile() {
    QFETCH(QByteArray, tips);
    QTemporaryDir folder;
    // The empty row writes no file at all, so it tests a missing file and not an empty one.
    if (!tips.isEmpty())
        WriteTips(folder.path(), tips);
    THelpTipForm guide(folder.path());
    QVERIFY(!guide.ShowQuickStartGuide());
    QVERIFY(!guide.isVisible());
}

void HelpTest::firstActivationShowsTheGuideUnlessTurnedOff() {
    for (const bool turnedOff : {false, true}) {
        // Both passes belong to one test function, so init() does not run between them and the
        // user has to be forgotten here.
        ForgetUser();
        if (turnedOff)
            QCOMPARE(WriteSettingInteger(settings::kHelpSection, settings::kShowHelpTips, 0), int(SettingOk));
        TKelvraRecordMainForm form(BuildProgramFolder()); // the build's folder holds the program's tips file
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Gives the guide time to open after the activation. The pass with the guide turned off
        // needs the wait too, or it could look before a guide had the chance to appear.
        QTest::qWait(100);
        QWidget* guide = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<THelpTipForm*>(window) && window->isVisible())
                guide = window;
        QCOMPARE(guide != nullptr, !turnedOff);
        if (guide)
            guide->close();
    }
}

void HelpTest::aboutBoxClosesWithOk() {
    TKelvraRecordMainForm form(BuildProgramFolder());
    DialogDriver driver;
    // The steps run while the box is open, because the menu action returns only once it is closed.
    // A failed check inside the lambda ends the lambda and not the test.
    driver.Then([](QWidget* dialog) {
        auto* about = qobject_cast<TAboutForm*>(dialog);
        QVERIFY(about);
        QVERIFY(about->OKButton->isVisible());
        QVERIFY(about->WebButton->isVisible());
        QVERIFY(!about->WebAddressLabel->isVisible());
        about->OKButton->click();
    });
    form.AboutMenu->trigger();
    // If the box never opened, the checks in the lambda would not have run at all; this is what
    // makes the test fail in that case.
    QVERIFY(driver.AllAnswered());
    QCOMPARE(driver.Unexpected(), 0);
}

KR_QTEST_MAIN(HelpTest)
#include "tst_help.moc"
