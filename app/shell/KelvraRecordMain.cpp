#include "KelvraRecordMain.h"

#include "AboutUnit.h"
#include "AppConstants.h"
#include "EndRequest.h"
#include "MainUnit.h"
#include "SchedulerHeadless.h"
#include "SettingsStore.h"
#include "ShellImages.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <memory>

int RunKelvraRecord(SingleInstance& instance, TerminationSignals& termination, const QString& programFolder) {
    // The splash shows before anything slow is done (building the main window, loading the
    // libraries, reaching the sound server), so the user sees at once that the program starts.
    auto splash = std::make_unique<TAboutForm>();
    splash->ShowAsSplash();

    TKelvraRecordMainForm form(programFolder);
    bool running = false;
    // A second start brings the window forward, once there is a window to show: while this one
    // starts, its splash or start-up message is already in front.
    QObject::connect(&instance, &SingleInstance::handOverReceived, &form, [&form, &running] {
        if (running)
            form.RemoveTrayIconMessage();
    });

    // A termination signal or the session's end ends the program whatever shows: a message of
    // the start-up, a dialog, a menu. Listening starts before the start-up for that reason.
    EndRequest end;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &end, &EndRequest::Request);
    QObject::connect(&end, &EndRequest::requested, &form, [&form, &running] {
        if (running)
            form.EndSession();
    });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &form,
                     [&form, &end](QSessionManager& manager) {
                         if (form.CommitDataRequest(manager))
                             end.Request();
                     });
    QObject::connect(&form, &TKelvraRecordMainForm::closedForGood, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    termination.Listen();

    const bool started = form.InitApplicationAfterFormsCreation();
    splash.reset();
    if (!started) {
        form.FinalizeApplication(false);
        return 1;
    }
    running = true;
    if (end.Requested()) {
        // Asked to end while starting: close as the session's end does, without showing the window.
        form.EndSession();
    } else {
        form.show();
        QApplication::exec();
    }
    form.FinalizeApplication(true);
    return 0;
}

// The scheduler without windows holds the single instance: say so (on the terminal too) and end.
int TellSchedulerRuns() {
    const QString text = QStringLiteral(
        "The Kelvra Record scheduler is running in the background (kelvrarecord-scheduler) and records your "
        "schedules.\nStop it first, for example with \"systemctl --user stop kelvrarecord-scheduler\".");
    std::fprintf(stderr, "Kelvra Record: %s\n", qPrintable(QString(text).replace(u'\n', u' ')));
    SingleInstance::HandOver(2000);
    QMessageBox box(QMessageBox::Information, kr::kApplicationTitle, text, QMessageBox::Ok);
    // Closes itself, so an unattended start does not wait for anyone.
    QTimer::singleShot(8000, &box, &QMessageBox::accept);
    box.exec();
    return 2;
}

int KelvraRecordMain(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(kr::kOrganisationName);
    QApplication::setApplicationName(kr::kApplicationName);
    QApplication::setApplicationVersion(QStringLiteral(KR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kelvrarecord"));
    QApplication::setWindowIcon(ApplicationIcon());
    // The window may sit in the tray while message boxes come and go: only closing it ends the run.
    QApplication::setQuitOnLastWindowClosed(false);

    TerminationSignals termination;
    SingleInstance instance;
    if (!instance.Claim()) {
        if (kr::schedules::HeadlessRunnerActive())
            return TellSchedulerRuns();
        SingleInstance::HandOver();
        return 0;
    }
    return RunKelvraRecord(instance, termination, ProgramFolder());
}
