// The main window's help: the Help menu, the "What is this" menus of its controls, the quick-start
// guide the first time it becomes active, the About box; and the drops it accepts.
#include "MainUnit.h"

#include "AboutUnit.h"
#include "DropHandler.h"
#include "HelpTipForm.h"
#include "HelpViewer.h"
#include "MixerControlWidgets.h"
#include "SettingsStore.h"
#include "SchedulePanel.h"
#include "SimpleKelvraButton.h"
#include "WhatIsThis.h"

#include <QAction>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>

namespace {

// The help context of each control of the main window, by object name. The schedule grid keeps
// its own menu, whose last item is "What is this".
constexpr std::pair<const char*, int> kControlContexts[] = {
    {"AddScheduleButton", 1},
    {"ScheduleRemoveButton", 2},
    {"ScheduleChangeButton", 3},
    {"ScheduleVolumeButton", 4},
    {"KeepRecAfterScheduleButton", 6},
    {"AutoGainButton", 7},
    {"StopScheduleRecordingButton", 8},
    {"StartPlaybackButton", 9},
    {"PausePlaybackButton", 10},
    {"StopPlaybackButton", 11},
    {"PlaybackRewindButton", 12},
    {"PlaybackForwardButton", 13},
    {"PlaybackSlider", 14},
    {"LeftPlaybackLevel", 15},
    {"RightPlaybackLevel", 15},
    {"PlaybackVolumeSlider", 16},
    {"InstantRecStartButton", 17},
    {"InstantRecStopButton", 18},
    {"LeftInstantRecLevel", 19},
    {"RightInstantRecLevel", 19},
    {"InstantRecVolumeSlider", 20},
    {"SaveAsButton", 21},
    {"EditButton", 21},
    {"ConversionButton", 22},
    {"SongGrabberEnableButton", 25},
    {"SGrabberRecStartButton", 26},
    {"SGRecStopButton", 27},
    {"PeriodicScheduleRecordedFilesButton", 28},
    {"HelpOnRecSourceButton", help::kRecordSourceHelp},
};

} // namespace

void TKelvraRecordMainForm::ConnectHelpAndDrops() {
    drops_ = new TDroppedUrlInterface(this, programFolder_);
    for (QAction* item : {QuickStartGuideMenu, HelpTopicsMenu, HelpIndexMenu, AboutMenu})
        item->setEnabled(true);
    connect(QuickStartGuideMenu, &QAction::triggered, this, &TKelvraRecordMainForm::ShowQuickStartGuide);
    connect(HelpTopicsMenu, &QAction::triggered, this, &TKelvraRecordMainForm::ShowHelpContents);
    connect(HelpIndexMenu, &QAction::triggered, this, &TKelvraRecordMainForm::ShowHelpIndex);
    connect(AboutMenu, &QAction::triggered, this, &TKelvraRecordMainForm::ShowAboutBox);
    connect(SchedulePanel->WhatIsThisMenuItem, &QAction::triggered, this,
            [this] { ShowHelpContext(help::kScheduleListWhatIsThis); });
    // The help links of the panels open the program's help (the Preferences dialog's Help button
    // is given the same when the dialog is made).
    MixerControls().showHelp = [this](int context) { ShowHelpContext(context); };
    AttachWhatIsThis();
}

void TKelvraRecordMainForm::AttachWhatIsThis() {
    const auto show = [this](int context) { ShowHelpContext(context); };
    for (const auto& [name, context] : kControlContexts)
        if (auto* control = findChild<QWidget*>(QLatin1String(name)))
            help::AttachWhatIsThis(control, context, show);
}

void TKelvraRecordMainForm::ShowHelpContext(int context) {
    if (!helpViewer_)
        helpViewer_ = std::make_unique<THelpViewer>(programFolder_);
    helpViewer_->ShowContext(context);
}

void TKelvraRecordMainForm::ShowHelpContents() {
    if (!helpViewer_)
        helpViewer_ = std::make_unique<THelpViewer>(programFolder_);
    helpViewer_->ShowContents();
}

void TKelvraRecordMainForm::ShowHelpIndex() {
    if (!helpViewer_)
        helpViewer_ = std::make_unique<THelpViewer>(programFolder_);
    helpViewer_->ShowIndex();
}

bool TKelvraRecordMainForm::ShowQuickStartGuide() {
    if (!tips_)
        tips_ = std::make_unique<THelpTipForm>(programFolder_);
    return tips_->ShowQuickStartGuide();
}

void TKelvraRecordMainForm::ShowAboutBox() {
    TAboutForm about(this);
    about.ShowAsAboutBox();
}

void TKelvraRecordMainForm::FirstTimeActive() {
    if (firstActivationDone_)
        return;
    firstActivationDone_ = true;
    std::int32_t show = 1;
    ReadSettingInteger(settings::kHelpSection, settings::kShowHelpTips, show);
    if (show != 0)
        QTimer::singleShot(0, this, &TKelvraRecordMainForm::ShowQuickStartGuide);
}
