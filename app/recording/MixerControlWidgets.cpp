/*
 * Builds the recorder's volume, record source and gain controls and runs their handlers against
 * the mixer. User actions go from a widget to a handler here and on to the mixer; what the mixer
 * reports comes back through its signals, which rebuild the source menu, move its check mark and
 * set the slider positions. Sliders count from 0 at the top, so a position is turned upside down
 * to get volume units. Warnings and stored choices depend on whether a recording or the Song
 * Grabber is running.
 */
#include "MixerControlWidgets.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "KelvraButton.h"
#include "KelvraSkin.h"
#include "KelvraSlider.h"
#include "MixerControl.h"
#include "RecorderActivity.h"
#include "SettingsStore.h"
#include "SimpleKelvraButton.h"
#include "SkinWidgets.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace {

using namespace KelvraSkin;

constexpr int kRecordSourceHelpContext = 30;

// Recording of any kind: a schedule, the instant recording or the Song Grabber.
bool AnyRecordingOrGrabbing(const RecorderActivity& activity) {
    return activity.AnyRecording() || activity.SongGrabberRunning();
}

} // namespace

// The mixer and the activity object are held by reference, so both must outlive this object. All
// widgets are created before the connections at the end, because those connections use them as
// senders and receivers.
TMixerControlWidgets::TMixerControlWidgets(MixerControl& mixer, const RecorderActivity& activity,
                                           QWidget* owner)
    : QObject(owner), mixer_(mixer), activity_(activity) {
    InstantRecVolumeSlider = MakeSlider(owner, TKelvraSliderType::V_SLIDER, "InstantRecVolumeSlider",
                                        QStringLiteral("Instant recording volume"));
    InstantRecVolumeSlider->setFixedHeight(70);
    PlaybackVolumeSlider = MakeSlider(owner, TKelvraSliderType::V_SLIDER, "PlaybackVolumeSlider",
                                      QStringLiteral("Playback volume"));
    PlaybackVolumeSlider->setFixedHeight(70);
    // With the maximum equal to the volume scale, one slider step is one volume unit and the
    // conversion is a plain subtraction.
    for (TKelvraSlider* slider : {InstantRecVolumeSlider, PlaybackVolumeSlider}) {
        slider->setMax(kVolumeSliderMaximum);
        slider->setEnabled(true);
    }

    RecordSourcePopupButton =
        MakeLinkButton(owner, QStringLiteral("Record Source"), "RecordSourcePopupButton", true);
    currentRecordSourceLabel = new QLabel(owner);
    currentRecordSourceLabel->setObjectName(QStringLiteral("currentRecordSourceLabel"));
    currentRecordSourceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    HelpOnRecSourceButton =
        MakeLinkButton(owner, QStringLiteral("Setting the Record Source"), "HelpOnRecSourceButton", false);
    AutoGainButton =
        MakeToggleButton(owner, QStringLiteral("Automatic &Gain Control"), "AutoGainButton", Glyph::Check);
    AutoGainButton->setToolTip(QStringLiteral("Turning it on prevents the clipping during recording."));
    for (QWidget* button :
         std::initializer_list<QWidget*>{RecordSourcePopupButton, HelpOnRecSourceButton, AutoGainButton})
        button->setEnabled(true);
    currentRecordSourceLabel->setAccessibleName(QStringLiteral("Current record source"));

    RecordSourcePopUpMenu = new QMenu(owner);
    RecordSourcePopUpMenu->setObjectName(QStringLiteral("RecordSourcePopUpMenu"));

    connect(RecordSourcePopupButton, &TSimpleKelvraButton::OnButtonMouseDown, this,
            &TMixerControlWidgets::RecordSourcePopupButtonMouseDown);
    // Keyboard users open the menu with Enter, Space or the accelerator.
    connect(RecordSourcePopupButton, &TSimpleKelvraButton::OnShortcutPress, this,
            &TMixerControlWidgets::RecordSourcePopupButtonMouseDown);
    connect(HelpOnRecSourceButton, &KelvraButtonBase::OnClick, this,
            &TMixerControlWidgets::HelpOnRecSourceButtonClick);
    connect(AutoGainButton, &KelvraButtonBase::OnClick, this, &TMixerControlWidgets::AutoGainButtonClick);
    // The recording slider acts on both scrolling and changing, while the playback slider is wired
    // to its change signal only, so its handler, which may ask a question, is not called from
    // OnScroll.
    connect(InstantRecVolumeSlider, &TKelvraSlider::OnScroll, this,
            &TMixerControlWidgets::InstantRecVolumeSliderScroll);
    connect(InstantRecVolumeSlider, &TKelvraSlider::OnChange, this,
            &TMixerControlWidgets::InstantRecVolumeSliderChange);
    connect(PlaybackVolumeSlider, &TKelvraSlider::OnChange, this,
            &TMixerControlWidgets::PlaybackVolumeSliderChange);

    connect(&mixer_, &MixerControl::recordSourcesChanged, this, &TMixerControlWidgets::ShowRecordSources);
    connect(&mixer_, &MixerControl::recordSourceShown, this, &TMixerControlWidgets::ShowRecordSource);
    // Slider positions from the mixer go straight to the sliders; they already count from the top,
    // so nothing is converted here.
    connect(&mixer_, &MixerControl::inputSliderPositionChanged, InstantRecVolumeSlider,
            &TKelvraSlider::setPosition);
    connect(&mixer_, &MixerControl::outputSliderPositionChanged, PlaybackVolumeSlider,
            &TKelvraSlider::setPosition);
}

// Adding the button and label to the layout makes them children of the row. There is one of each,
// so a second call would move them out of the first row.
QWidget* TMixerControlWidgets::RecordSourceRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("RecordSourceRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RecordSourcePopupButton);
    layout->addWidget(currentRecordSourceLabel, 1);
    return row;
}

// Rebuilds the menu from scratch. No item is checked afterwards until ShowRecordSource names the
// current source.
void TMixerControlWidgets::ShowRecordSources(const QStringList& names) {
    RecordSourcePopUpMenu->clear();
    for (int i = 0; i < names.size(); ++i) {
        QAction* item = RecordSourcePopUpMenu->addAction(names[i]);
        // The item carries its place in the list, which is the index the mixer expects when the
        // item is clicked.
        item->setData(i);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { RecordSourceMenuItemClick(item); });
    }
}

// Leaves at most one item checked; an index outside the menu unchecks them all. setChecked does
// not emit triggered, so this cannot start the click handler again.
void TMixerControlWidgets::CheckMenuItem(int index) {
    const QList<QAction*> items = RecordSourcePopUpMenu->actions();
    for (int i = 0; i < items.size(); ++i)
        items[i]->setChecked(i == index);
}

// A negative index empties the label and leaves the check marks alone. A null name keeps the
// label's old text but still moves the check mark, whereas a name that is empty without being null
// blanks the label.
void TMixerControlWidgets::ShowRecordSource(int index, const QString& name) {
    if (index < 0) {
        currentRecordSourceLabel->clear();
        return;
    }
    if (!name.isNull())
        currentRecordSourceLabel->setText(name);
    CheckMenuItem(index);
}

void TMixerControlWidgets::RecordSourcePopupButtonMouseDown() {
    if (RecordSourcePopUpMenu->isEmpty())
        return;
    RecordSourcePopUpMenu->popup(QCursor::pos());
}

// While the Song Grabber runs, the user must confirm the change first. The new index is stored
// only in that case, and only after the mixer has accepted the source.
void TMixerControlWidgets::RecordSourceMenuItemClick(QAction* item) {
    const bool grabbing = activity_.SongGrabberRunning();
    if (grabbing && ShowResourceMessage(213, {}, mb::ResultNo, false, kr::kApplicationTitle,
                                        mb::YesNo | mb::IconQuestion) == mb::ResultNo) {
        // Clicking a checkable item has already toggled its mark, so after a No the mark must be
        // put back on the source still in use.
        CheckMenuItem(mixer_.CurrentSourceIndex());
        return;
    }
    const int index = item->data().toInt();
    if (mixer_.SelectRecordSource(index) != 0)
        return;
    if (grabbing) {
        WriteSettingInteger(settings::kSongGrabberSection, settings::kGrabRecSource, index);
        WriteSettingInteger(settings::kRecordSettingSection, settings::kRecSource, index);
    }
}

// Calling an empty std::function throws, so the click does nothing until a help handler has been
// assigned.
void TMixerControlWidgets::HelpOnRecSourceButtonClick() {
    if (showHelp)
        showHelp(kRecordSourceHelpContext);
}

// Position 0 is the top and means full volume: position 30 gives 100 - 30 = 70 units.
int TMixerControlWidgets::InstantRecVolumeUnits() const {
    return kVolumeSliderMaximum - InstantRecVolumeSlider->position();
}

void TMixerControlWidgets::InstantRecVolumeSliderScroll() {
    mixer_.SetInputVolumeUnits(InstantRecVolumeUnits());
}

void TMixerControlWidgets::InstantRecVolumeSliderChange() {
    mixer_.SetInputVolumeUnits(InstantRecVolumeUnits());
}

// Asks before changing the playback volume when something is recording and the selected source is
// the mix source. With no sources the mix index is -1 and the selected index 0, so they differ and
// no question appears.
void TMixerControlWidgets::PlaybackVolumeSliderChange() {
    bool warn = true;
    ReadSettingBool(settings::kMessagesSection, settings::kWarnMixSourceVolume, warn);
    if (warn && AnyRecordingOrGrabbing(activity_) &&
        mixer_.FindMixSourceIndex() == mixer_.GetSelectedSourceIndex()) {
        bool showAgain = true;
        const int answer = ShowCustomMessage(212, {}, 0, false, true, mb::ResultOk, &showAgain,
                                             kr::kApplicationTitle, mb::OkCancel | mb::IconWarning);
        // The choice to see the warning again is stored and announced before the answer is
        // examined, so it counts even when the user cancels.
        WriteSettingBool(settings::kMessagesSection, settings::kWarnMixSourceVolume, showAgain);
        emit mixSourceWarningChanged(showAgain);
        if (answer == mb::ResultCancel) {
            // Back to the mixer's volume, as a volume notification would do.
            mixer_.HandleMixerNotification(quenmix::kOutputVolumeChanged, 0);
            return;
        }
    }
    mixer_.SetOutputVolumeUnits(kVolumeSliderMaximum - PlaybackVolumeSlider->position());
}

// Changes only the button. It neither stores the setting nor emits autoGainChanged, so it can show
// a state that was set elsewhere.
void TMixerControlWidgets::ShowAutoGainState(bool on) {
    AutoGainButton->setChecked(on);
    setButtonGlyph(*AutoGainButton, on ? Glyph::Check : Glyph::Cross);
}

// The button's checked state is the only record of the gain setting in this class.
bool TMixerControlWidgets::AutoGainOn() const {
    return AutoGainButton->checked();
}

// The new state takes effect and is announced before it is saved. If saving fails, the result code
// is shown as a message number and the button keeps its new state.
void TMixerControlWidgets::AutoGainButtonClick() {
    const bool on = !AutoGainOn();
    ShowAutoGainState(on);
    emit autoGainChanged(on);
    const int result = WriteSettingBool(settings::kAutoGainSection, settings::kAutoGainState, on);
    if (result != SettingOk)
        ShowResourceMessage(result, {}, mb::ResultOk, true, kr::kApplicationTitle, mb::Ok | mb::IconError);
}

// Passes the slider's value rather than the mixer's volume, as the reduction is reckoned from the
// slider: with the slider at 80 units and a level of 96, the target is 95 % of 80, or 76.
void TMixerControlWidgets::RunAutoGainControl(int leftLevel, int rightLevel) {
    if (AutoGainOn())
        mixer_.AutoGainStep(leftLevel, rightLevel, InstantRecVolumeUnits());
}

void TMixerControlWidgets::RefreshSliders() {
    mixer_.RefreshOutputVolumeSlider();
    mixer_.RefreshInputVolumeSlider();
}
