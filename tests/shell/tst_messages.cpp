// The message helpers: formatting, the standard message boxes, the program's own message dialog
// with its buttons, do-not-show box and countdown, and the launch-error messages.
#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "ShellTestSupport.h"
#include "StringTable.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

// Runs the message functions for real and compares what appeared with what they returned. Most
// dialog tests set up a DialogDriver first, with an answer or a callback, because the Show call
// that follows blocks until its dialog ends. The driver works on the dialog inside that call, and
// its Seen() list is checked afterwards. The tests without a driver compare returned texts or look
// for the open box themselves. Tests share no data, as each one builds its own driver and locals.
class MessagesTest : public QObject {
    Q_OBJECT
  private slots:
    // QtTest takes a slot ending in _data as the source of rows for the slot of the same name,
    // which then runs once for each row.
    void formatsPlaceholdersInOrder_data();
    void formatsPlaceholdersInOrder();
    void appendsTheCodeDirectlyAfterTheText();

    void resourceMessageShowsButtonsAndAnswers_data();
    void resourceMessageShowsButtonsAndAnswers();
    void numberWithoutTextShowsNothing();
    void detachedMessageDoesNotBlock();

    void customMessageOffersButtonsByFlags_data();
    void customMessageOffersButtonsByFlags();
    void doNotShowBoxReportsShowAgain_data();
    void doNotShowBoxReportsShowAgain();
    void countdownClosesItselfAfterTheTimeOut();
    void countdownLabelCountsDown();
    void countdownFormat_data();
    void countdownFormat();

    void shellErrorsBecomeTheirMessages_data();
    void shellErrorsBecomeTheirMessages();
    void successfulLaunchIsNoError();
};

void MessagesTest::formatsPlaceholdersInOrder_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<MessageArgs>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("string and number")
        << "File %s has %d parts" << MessageArgs{"a.wav", 3} << "File a.wav has 3 parts";
    // A doubled percent sign gives one sign and uses up no argument, so "it" still reaches %s.
    QTest::newRow("percent sign") << "100%% of %s" << MessageArgs{"it"} << "100% of it";
    // Inserted text is not scanned again. The first %s becomes a literal %s, and "x" goes to the
    // second placeholder of the template, not to the one just inserted.
    QTest::newRow("argument holding a placeholder stays as it is")
        << "%s then %s" << MessageArgs{"%s", "x"} << "%s then x";
    // One argument for two placeholders: the second is filled with nothing, giving "[one] []".
    QTest::newRow("missing argument becomes empty") << "[%s] [%s]" << MessageArgs{"one"} << "[one] []";
    // An empty argument list differs from one that is too short: the placeholder stays in the
    // text.
    QTest::newRow("no arguments leaves the text alone") << "keep %s" << MessageArgs{} << "keep %s";
    // Here %x is no placeholder and takes no argument, so "y" is still there for the %s after it.
    QTest::newRow("unknown sequence kept") << "50%x %s" << MessageArgs{"y"} << "50%x y";
}

void MessagesTest::formatsPlaceholdersInOrder() {
    QFETCH(QString, text);
    QFETCH(MessageArgs, args);
    QFETCH(QString, expected);
    QCOMPARE(FormatMessageText(text, args), expected);
}

void MessagesTest::appendsTheCodeDirectlyAfterTheText() {
    // The last argument asks for the message number to be added, here 21. The checks below pin
    // that it follows the full stop without a space.
    const QString text = ResourceMessageText(21, {}, true);
    QVERIFY(text.startsWith(QStringLiteral("Error : Cannot open registry.")));
    QVERIFY(text.endsWith(QStringLiteral("technical support.Error Code: 21")));
    // With false nothing may follow the text, which is why the whole string is compared and not
    // just its start.
    QCOMPARE(
        ResourceMessageText(124, {QStringLiteral("libOstinEng.so")}, false),
        QStringLiteral("Error: Missing dll: libOstinEng.so. \nPlease make sure application is properly "
                       "installed. Try re-installing the application and if this problem persists contact "
                       "Velmora Audio technical support."));
}

void MessagesTest::resourceMessageShowsButtonsAndAnswers_data() {
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("buttonCount");
    QTest::addColumn<int>("expected");
    // Held as int, so the rows cast the icon: a row value must have the type of its column.
    QTest::addColumn<int>("icon");
    QTest::newRow("OK, error icon") << (mb::Ok | mb::IconError) << mb::ResultOk << 1 << mb::ResultOk
                                    << int(QMessageBox::Critical);
    QTest::newRow("OK and Cancel: Cancel") << (mb::OkCancel | mb::IconWarning) << mb::ResultCancel << 2
                                           << mb::ResultCancel << int(QMessageBox::Warning);
    QTest::newRow("Yes, No, Cancel: No") << (mb::YesNoCancel | mb::IconQuestion) << mb::ResultNo << 3
                                         << mb::ResultNo << int(QMessageBox::Question);
    QTest::newRow("Yes and No: Yes") << (mb::YesNo | mb::IconInformation) << mb::ResultYes << 2
                                     << mb::ResultYes << int(QMessageBox::Information);
}

void MessagesTest::resourceMessageShowsButtonsAndAnswers() {
    QFETCH(unsigned, flags);
    QFETCH(int, answer);
    QFETCH(int, buttonCount);
    QFETCH(int, expected);
    QFETCH(int, icon);
    // No QMessageBox icon has the value -1, so a callback that never ran fails the last
    // comparison.
    int seenIcon = -1;
    DialogDriver driver;
    // Runs while the box is open inside the blocking call below. The icon has to be read before
    // the click, which ends the box.
    driver.Then([&](QWidget* dialog) {
        seenIcon = qobject_cast<QMessageBox*>(dialog)->icon();
        DialogDriver::Click(dialog, answer);
    });
    // 99 is the answer for a message that cannot be shown, so the clicked button must win over it.
    const int result = ShowResourceMessage(155, {}, 99, false, kr::kApplicationTitle, flags);
    QCOMPARE(result, expected);
    // A failed comparison leaves the test here, which keeps Seen()[0] below from indexing an empty
    // list.
    QCOMPARE(driver.Seen().size(), 1);
    QCOMPARE(driver.Seen()[0].caption, kr::kApplicationTitle);
    QCOMPARE(driver.Seen()[0].text, ResourceString(155));
    QCOMPARE(driver.Seen()[0].buttons.size(), buttonCount);
    QCOMPARE(seenIcon, icon);
}

void MessagesTest::numberWithoutTextShowsNothing() {
    DialogDriver driver;
    // Message 5000 has no text, so the given default 42 comes back unchanged, even though the
    // number was asked for.
    QCOMPARE(ShowResourceMessage(5000, {}, 42, true, kr::kApplicationTitle, mb::Ok), 42);
    QCOMPARE(ShowCustomMessage(6000, {}, 0, false, true, 43, nullptr, kr::kApplicationTitle, mb::Ok), 43);
    // Lets the event loop run for a moment, so that a box opened late would still be noticed.
    QTest::qWait(50);
    QVERIFY(driver.Seen().isEmpty());
}

void MessagesTest::detachedMessageDoesNotBlock() {
    QElapsedTimer clock;
    clock.start();
    ShowResourceMessageDetached(214, {}, false, kr::kApplicationTitle, mb::Ok | mb::IconWarning);
    // Nobody answers this box, so a call that waited for an answer would not get here in time.
    QVERIFY(clock.elapsed() < 1000);
    // Polls with the event loop running, since the box may appear only after the call has
    // returned.
    QTRY_COMPARE(OpenMessageBoxText(), ResourceString(214));
    // The test holds no pointer to the box, so it searches the top-level windows for it.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            QVERIFY(!box->isModal());
            box->close();
        }
    QTRY_VERIFY(OpenMessageBoxText().isEmpty());
}

void MessagesTest::customMessageOffersButtonsByFlags_data() {
    QTest::addColumn<unsigned>("flags");
    // The captions in the dialog's order, with the ampersand that marks the shortcut letter.
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("answer");
    QTest::newRow("0: OK") << 0u << QStringList{"OK"} << mb::ResultOk;
    QTest::newRow("1: OK, Cancel") << 1u << QStringList{"OK", "Cancel"} << mb::ResultCancel;
    QTest::newRow("35: minimize, close, cancel")
        << 35u << QStringList{"&Minimize To System Tray", "&Close Program", "Cancel"} << mb::ResultYes;
    // Close Program answers No here, although the dialog offers no Yes.
    QTest::newRow("36: close program, cancel")
        << 36u << QStringList{"&Close Program", "Cancel"} << mb::ResultNo;
}

void MessagesTest::customMessageOffersButtonsByFlags() {
    QFETCH(unsigned, flags);
    QFETCH(QStringList, buttons);
    QFETCH(int, answer);
    DialogDriver driver;
    driver.Answer(answer);
    const int result = ShowCustomMessage(179, {kr::kApplicationName}, 0, false, false, -1, nullptr,
                                         kr::kApplicationTitle, flags);
    QCOMPARE(result, answer);
    QCOMPARE(driver.Seen().size(), 1);
    QCOMPARE(driver.Seen()[0].buttons, buttons);
    QCOMPARE(driver.Seen()[0].caption, kr::kApplicationTitle);
    // The application name passed as the argument opens the sentence.
    QVERIFY(driver.Seen()[0].text.startsWith(QStringLiteral("Kelvra Record Trial can be minimized")));
    QVERIFY(!driver.Seen()[0].doNotShowBox);
}

void MessagesTest::doNotShowBoxReportsShowAgain_data() {
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<int>("expected");
    QTest::newRow("left alone, Close Program") << false << false << mb::ResultNo;
    QTest::newRow("ticked, Close Program") << true << false << mb::ResultNo;
    // Escape answers Cancel although the flags ask for Yes and No only.
    QTest::newRow("ticked, Escape") << true << true << mb::ResultCancel;
}

void MessagesTest::doNotShowBoxReportsShowAgain() {
    QFETCH(bool, tick);
    QFETCH(bool, escape);
    QFETCH(int, expected);
    DialogDriver driver;
    driver.Then([&](QWidget* dialog) {
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("DoNotShowCheckBox"));
        QVERIFY(box && box->isVisible() && !box->isChecked());
        QCOMPARE(box->text(), QStringLiteral("&Do not show this message again."));
        box->setChecked(tick);
        if (escape) {
            QTest::keyPress(dialog, Qt::Key_Escape);
            QVERIFY(dialog->isVisible()); // the press alone does not close it
            // The release ends the dialog; without it the blocking call below would not return.
            QTest::keyRelease(dialog, Qt::Key_Escape);
        } else {
            DialogDriver::Click(dialog, mb::ResultNo);
        }
    });
    bool showAgain = !tick; // must be overwritten either way
    const int result =
        ShowCustomMessage(198, {"Morning news", "1/2/2030 7:00 AM", kr::kApplicationName}, 0, false, true, -1,
                          &showAgain, kr::kApplicationTitle, mb::YesNo | mb::IconQuestion);
    QCOMPARE(result, expected);
    QCOMPARE(showAgain, !tick);
    QVERIFY(driver.Seen()[0].text.contains(
        QStringLiteral("[name : Morning news]\n[Start Time : 1/2/2030 7:00 AM]")));
}

void MessagesTest::countdownClosesItselfAfterTheTimeOut() {
    QList<QString> labels;
    DialogDriver driver;
    driver.Then([&](QWidget* dialog) {
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("MessageLabel"));
        labels << label->text();
        // Slots run in the order they were connected. The dialog's own slot is connected already,
        // so the label holds the new text when this one reads it.
        connect(dialog->findChild<QTimer*>(QStringLiteral("AutoCloseTimer")), &QTimer::timeout, dialog,
                [&labels, label] { labels << label->text(); });
    });
    QElapsedTimer clock;
    clock.start();
    // A 1000 ms time-out with 500 ms ticks: the first tick shows 1000 ms, the second 500 and the
    // third 0, and the third closes the dialog.
    const int result = ShowCustomMessage(210, {QStringLiteral("0")}, 1000, true, false, -1, nullptr,
                                         kr::kApplicationTitle, mb::OkCancel | mb::IconQuestion);
    // Running out of time answers OK without a click, not the -1 passed as the default.
    QCOMPARE(result, mb::ResultOk);
    // Three ticks take about 1500 ms; the limit is lower because timers may fire a little early.
    QVERIFY2(clock.elapsed() >= 1400, "closed before the third tick");
    // Before the first tick the label shows the message formatted with its own argument; each of
    // the three ticks shows the time left.
    QCOMPARE(labels.size(), 4);
    QVERIFY(labels[0].startsWith(QStringLiteral("System is about to shutdown in 0\n")));
    QVERIFY(labels[1].startsWith(QStringLiteral("System is about to shutdown in 000:00:01\n")));
    QVERIFY(labels[2].startsWith(QStringLiteral("System is about to shutdown in 000:00:00\n")));
}

void MessagesTest::countdownLabelCountsDown() {
    QString firstTick;
    DialogDriver driver;
    driver.Then([&](QWidget* dialog) {
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("MessageLabel"));
        auto* timer = dialog->findChild<QTimer*>(QStringLiteral("AutoCloseTimer"));
        QCOMPARE(timer->interval(), 500);
        QVERIFY(timer->isActive());
        // Cancelling at the first tick ends the test after half a second instead of a minute.
        connect(timer, &QTimer::timeout, dialog, [&firstTick, label, dialog] {
            firstTick = label->text();
            DialogDriver::Click(dialog, mb::ResultCancel);
        });
    });
    const int result = ShowCustomMessage(210, {QStringLiteral("0")}, 60100, true, false, -1, nullptr,
                                         kr::kApplicationTitle, mb::OkCancel | mb::IconQuestion);
    QCOMPARE(result, mb::ResultCancel);
    // The tick shows the time before its own 500 ms are taken off: 60100 ms gives 000:01:00, while
    // 59600 would give 000:00:59.
    QVERIFY(firstTick.startsWith(QStringLiteral("System is about to shutdown in 000:01:00\n")));
}

void MessagesTest::countdownFormat_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "000:00:00";
    // Parts of a second are dropped, not rounded up.
    QTest::newRow("just under a second") << qint64(999) << "000:00:00";
    QTest::newRow("a minute and a bit") << qint64(60100) << "000:01:00";
    // The hours run on past 99 and are not turned into days: 363723 seconds are 101 hours, 2
    // minutes and 3 seconds.
    QTest::newRow("over a hundred hours") << qint64((101 * 3600 + 2 * 60 + 3) * 1000LL) << "101:02:03";
    QTest::newRow("negative shows zero") << qint64(-500) << "000:00:00";
}

void MessagesTest::countdownFormat() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(FormatCountdown(ms), text);
}

void MessagesTest::shellErrorsBecomeTheirMessages_data() {
    QTest::addColumn<int>("shellResult");
    QTest::addColumn<QString>("cause");
    QTest::newRow("0") << 0 << "The operating system is out of memory or resources.";
    QTest::newRow("8") << 8 << "The operating system is out of memory or resources.";
    QTest::newRow("2") << 2 << "The specified file was not found.";
    QTest::newRow("5") << 5 << "The operating system denied access to the specified file.";
    QTest::newRow("26") << 26 << "A sharing violation occurred.";
    QTest::newRow("31") << 31 << "There is no application associated with the given filename extension.";
    QTest::newRow("32") << 32 << "The specified dynamic-link library was not found.";
    // 12 has no message of its own in this table and gets the general one.
    QTest::newRow("unknown") << 12 << "Unknown error has occurred.";
}

void MessagesTest::shellErrorsBecomeTheirMessages() {
    QFETCH(int, shellResult);
    QFETCH(QString, cause);
    DialogDriver driver;
    driver.Answer(mb::ResultOk);
    // True means that the result was an error and was reported. The call returns only after the
    // driver has answered OK.
    QVERIFY(ReportShellExecuteError(shellResult));
    QCOMPARE(driver.Seen().size(), 1);
    QCOMPARE(driver.Seen()[0].text,
             QStringLiteral("Error: Failed to launch program or URL. Cause: ") + cause);
    QCOMPARE(driver.Seen()[0].caption, kr::kApplicationTitle);
}

void MessagesTest::successfulLaunchIsNoError() {
    DialogDriver driver;
    // 33 is the first value that counts as success; 32 is still an error in the rows above.
    QVERIFY(!ReportShellExecuteError(33));
    QVERIFY(!ReportShellExecuteError(shell_result::Started));
    QTest::qWait(50);
    QVERIFY(driver.Seen().isEmpty());
}

// Q_OBJECT in a .cpp file needs the moc output included at its end, after the class.
KR_QTEST_MAIN(MessagesTest)
#include "tst_messages.moc"
