#include "KelvraRecordMain.h"

#include "AboutUnit.h"
#include "AppConstants.h"
#include "MainUnit.h"
#include "SettingsStore.h"
#include "ShellImages.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QSessionManager>

int RunKelvraRecord(SingleInstance& instance, TerminationSignals& termination, const QString& programFolder) {
    TKelvraRecordMainForm form(programFolder);
    QObject::connect(&instance, &SingleInstance::handOverReceived, &form,
                     &TKelvraRecordMainForm::RemoveTrayIconMessage);

    bool started = false;
    {
        TAboutForm splash;
        splash.ShowAsSplash();
        started = form.InitApplicationAfterFormsCreation();
    }
    if (!started) {
        form.FinalizeApplication(false);
        return 1;
    }

    QObject::connect(&termination, &TerminationSignals::terminationRequested, &form,
                     &TKelvraRecordMainForm::EndSession);
    termination.Listen();
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &form,
                     &TKelvraRecordMainForm::CommitDataRequest);
    QObject::connect(&form, &TKelvraRecordMainForm::closedForGood, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    form.show();
    QApplication::exec();
    form.FinalizeApplication(true);
    return 0;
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
        SingleInstance::HandOver();
        return 0;
    }
    return RunKelvraRecord(instance, termination, ProgramFolder());
}
