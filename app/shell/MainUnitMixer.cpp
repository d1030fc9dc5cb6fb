// The main window's part in the mixer, the device choice, the encoder cache and the Preferences
// dialog: creating them, their start-up steps and the File > Preferences command.
#include "MainUnit.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "DeviceServices.h"
#include "DeviceWatcher.h"
#include "EncoderChoice.h"
#include "MixerControl.h"
#include "MixerControlWidgets.h"
#include "PreferenceForm.h"
#include "SettingsStore.h"

#include <QAction>
#include <QCheckBox>

namespace {

void ShowErrorWithCode(int message, const MessageArgs& args = {}) {
    ShowResourceMessage(message, args, mb::ResultOk, true, kr::kApplicationTitle, mb::Ok | mb::IconError);
}

} // namespace

// Order matters here: the encoder cache, the device services and the mixer come first because the
// mixer controls and the preference form take references to them. PreferenceMenuOption must exist
// already, and ConnectHelpAndDrops can only run afterwards, as it dereferences the mixer controls.
void TKelvraRecordMainForm::CreateMixerAndPreferences() {
    encoders_ = std::make_unique<EncoderChoice>(engine_, programFolder_);
    devices_ = new DeviceServices(this);
    mixer_ = new MixerControl(this);
    mixerControls_ = new TMixerControlWidgets(*mixer_, activity_, this);

    // A running Song Grabber counts as recording for the mixer even when AnyRecording() says no.
    mixer_->anyRecording = [this] { return activity_.AnyRecording() || activity_.SongGrabberRunning(); };
    // Told without blocking: the recording timers keep running while the user reads it.
    mixer_->tellRecordingSourceLocked = [this](int message) {
        if (trayIconShown_)
            ShowTrayBalloon(kr::kApplicationTitle, ResourceMessageText(message, {}, false),
                            QSystemTrayIcon::Information, 3000);
        else
            ShowResourceMessageDetached(message, {}, false, kr::kApplicationTitle, mb::Ok | mb::IconWarning);
    };
    // Devices that come or go reach the lists through the volume notifications' handlers.
    auto* watcher = new DeviceWatcher(this);
    watcher->setObjectName(QStringLiteral("DeviceWatcher"));
    connect(watcher, &DeviceWatcher::notification, mixer_,
            [this](int message) { mixer_->HandleMixerNotification(message, 0); });
    // Other mixer messages leave the device lists as they are; just these two make them refresh.
    connect(mixer_, &MixerControl::notified, devices_, [this](int message) {
        if (message == quenmix::kOutputVolumeChanged || message == quenmix::kInputVolumeChanged)
            devices_->RefreshDeviceLists();
    });
    // Started once both connections are in place, so a notification sent straight away already has
    // its receivers.
    watcher->Start();
    devices_->reinitializeMixer = [this](int32_t input, int32_t output) {
        return mixer_->InitializeMixer(input, output);
    };

    // The dialog reaches the shell only through these callbacks. All of them must be set before
    // the form is built, because the host is moved into it.
    PreferenceHost host;
    host.clock12Hour = [this] { return preferences_.clock12Hour; };
    host.setClock12Hour = [this](bool twelveHour) { SetClock12Hour(twelveHour); };
    host.leadMinutes = [this] { return preferences_.programLeadMinutes; };
    host.setLeadMinutes = [this](int minutes) { preferences_.programLeadMinutes = minutes; };
    host.showAutoGain = [this](bool on) {
        mixerControls_->ShowAutoGainState(on);
        preferences_.autoGainControl = on;
    };
    host.cachingChoiceChanged = [this](bool on) { preferences_.startupLoadEncoderFormats = on; };
    host.closeProgram = [this] {
        // The flag goes up first because close() delivers the close event before it returns.
        SetForcedClose(true);
        close();
    };
    host.showHelp = [this](int context) { ShowHelpContext(context); };
    host.preferencesSaved = [this] {
        // The clock format and the lead time are carried across the reread, so the values in
        // memory win: a lead of 5 set through setLeadMinutes is still 5 afterwards, whatever
        // ReadPreferences puts there.
        const bool twelveHour = preferences_.clock12Hour;
        const int lead = preferences_.programLeadMinutes;
        ReadPreferences();
        preferences_.clock12Hour = twelveHour;
        preferences_.programLeadMinutes = lead;
    };
    preferenceForm_ = new TPreferenceForm(*devices_, std::move(host), this);

    // The gain button and the dialog's box show the same state.
    connect(mixerControls_, &TMixerControlWidgets::autoGainChanged, this, [this](bool on) {
        preferenceForm_->AGCCheckBox->setChecked(on);
        preferences_.autoGainControl = on;
    });
    connect(mixerControls_, &TMixerControlWidgets::mixSourceWarningChanged, this, [this](bool show) {
        preferenceForm_->VolumeChangeWarningCheckBox->setChecked(show);
        preferences_.warnMixSourceVolume = show;
    });
    PreferenceMenuOption->setEnabled(true);
    connect(PreferenceMenuOption, &QAction::triggered, this,
            &TKelvraRecordMainForm::PreferenceMenuOptionClick);
    // The scheduler's own hook of this name ends up here by way of Activities(), unless a scripted
    // view has taken its place.
    hooks_.showSaveLocationPreferences = [this] {
        preferenceForm_->ShowPreferencesAtPage(kSaveLocationPage);
    };
}

void TKelvraRecordMainForm::SetClock12Hour(bool twelveHour) {
    preferences_.clock12Hour = twelveHour;
    // The pattern has to change together with the flag. A quarter past three in the afternoon
    // reads 03:15:00 pm with the first and 15:15:00 with the second.
    timePattern_ = twelveHour ? QStringLiteral("hh:mm:ss ap") : QStringLiteral("HH:mm:ss");
}

bool TKelvraRecordMainForm::InitDevicesAndMixer(bool marker) {
    // The devices are filled whatever `marker` is, since that call stands first. A failure ends
    // the step only when `marker` is true; otherwise the mixer is still tried.
    if (!preferenceForm_->FillDevicesAtStart() && marker) {
        ShowErrorWithCode(17, {kr::kApplicationName});
        return false;
    }
    // A mixer that fails to initialize is reported, but the step goes on and still returns true.
    if (!mixer_->InitializeMixer(devices_->PreferredInputDeviceIndex(),
                                 devices_->PreferredOutputDeviceIndex()))
        ShowErrorWithCode(18);
    // Skipped when there are no sources, as there would be nothing to select.
    if (!mixer_->RecordSourceNames().isEmpty())
        mixer_->SelectRecordSource(mixer_->GetSelectedSourceIndex());
    mixerControls_->RefreshSliders();
    return true;
}

void TKelvraRecordMainForm::InitEncoders() {
    if (EncoderFormatCachingOn())
        encoders_->EnumerateEncoders();
    // The question appears only when no encoder is available, and only a Yes opens the web page.
    if (!encoders_->EncodersAvailable() &&
        ShowResourceMessage(kNoEncoderFound, {}, mb::ResultNo, false, kr::kApplicationTitle,
                            mb::YesNo | mb::IconQuestion) == mb::ResultYes)
        OpenMakerPage(kr::kEncoderComponentsWebPage);
}

void TKelvraRecordMainForm::PreferenceMenuOptionClick() {
    // The selections are noted before the dialog runs, so that after OK just the device that
    // differs is switched in the mixer. Any other way out of the dialog returns before the mixer
    // is touched.
    const int32_t inputBefore = devices_->SelectedInputIndex();
    const int32_t outputBefore = devices_->SelectedOutputIndex();
    if (preferenceForm_->exec() != QDialog::Accepted)
        return;
    if (devices_->SelectedInputIndex() != inputBefore)
        mixer_->ChangeInputDevice(devices_->SelectedInputIndex());
    if (devices_->SelectedOutputIndex() != outputBefore)
        mixer_->ChangeOutputDevice(devices_->SelectedOutputIndex());
}
