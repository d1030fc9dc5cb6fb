/*
 * Fills a dialog's encoder and format lists from the encoder cache. A full refill reads the
 * checked format button, loads the cache for the shown quality unless start-up caching is on,
 * lists the matching encoders, and then lets RecEncoderNamesComboBoxChange narrow the formats to
 * the selected encoder. That function also serves alone when only the selection changes, and
 * relies on the cache being filled already.
 */
#include "EncoderChoiceLists.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"

#include <QComboBox>
#include <QDebug>
#include <QRadioButton>

namespace {

void EnableLists(EncoderListControls& controls, bool enabled) {
    controls.encoderList->setEnabled(enabled);
    controls.formatList->setEnabled(enabled);
    for (QWidget* label : controls.listLabels)
        label->setEnabled(enabled);
}

void ShowEncoderMessage(int message, unsigned icon) {
    ShowResourceMessage(message, {}, mb::ResultOk, false, kr::kApplicationTitle, mb::Ok | icon);
}

} // namespace

// MP3 is tested before WMA, and a dialog may leave either button null. The WAVE button is not
// consulted, since WAVE is the answer when neither is checked.
int32_t CheckedEncodingType(const EncoderListControls& controls) {
    if (controls.mp3 && controls.mp3->isChecked())
        return kEncodingMp3;
    if (controls.wma && controls.wma->isChecked())
        return kEncodingWma;
    return kEncodingWave;
}

void FillTheEncodersDependingOnCurrentRecordAsType(EncoderChoice& encoders, EncoderListControls& controls) {
    // Read before the lists are cleared, because clearing loses the selection. No selection (-1)
    // counts as the first position.
    const int encoderPosition = std::max(0, controls.encoderList->currentIndex());
    controls.encoderList->clear();
    controls.formatList->clear();
    if (!encoders.EncodersAvailable())
        return;
    const int32_t type = CheckedEncodingType(controls);
    if (type == kEncodingWave) {
        EnableLists(controls, false);
        return;
    }
    EnableLists(controls, true);
    if (type == kEncodingMp3 && !encoders.Mp3EncoderInstalled()) {
        // Without this option the lists stay enabled but empty.
        if (controls.disableListsWithoutMp3)
            EnableLists(controls, false);
        return;
    }
    // With start-up caching on, the cache is expected to hold every quality, and loading one here
    // would throw the others away.
    if (!EncoderFormatCachingOn())
        encoders.InitEncoderInfoForAQuality(controls.quality.toUpper(), controls.stereo, type);
    int error = 0;
    TEncoderSearchResult result;
    encoders.GetEncoderInfoByRecordingType(type, error, result);
    if (error != 0) {
        ShowEncoderMessage(error, mb::IconError);
        return;
    }
    if (result.Items.empty()) {
        ShowEncoderMessage(kNoValidEncoderFormat, mb::IconError);
        return;
    }
    FillEncoderLists(result, controls.quality, controls.stereo, controls.encoderList, controls.formatList);
    // The new list may be shorter: position 3 in a list of two encoders becomes 1. The selection
    // must stand before the next call, which reads the current encoder's name.
    controls.encoderList->setCurrentIndex(std::min(encoderPosition, controls.encoderList->count() - 1));
    RecEncoderNamesComboBoxChange(encoders, controls);
    // Has to follow the call above, which selects the first format and would undo this choice.
    if (controls.keptFormatPosition >= 0 && controls.keptFormatPosition < controls.formatList->count())
        controls.formatList->setCurrentIndex(controls.keptFormatPosition);
}

// The formats of all encoders end up one after another in a single list, so a position there is
// not yet a format index of one encoder; RecEncoderNamesComboBoxChange rebuilds the list for that.
// A null entry ends the filling.
void FillEncoderLists(const TEncoderSearchResult& result, const QString& quality, bool stereo,
                      QComboBox* encoderList, QComboBox* formatList) {
    encoderList->clear();
    formatList->clear();
    for (const TEncoderInfoObject* entry : result.Items) {
        if (entry == nullptr)
            break;
        encoderList->addItem(entry->EncoderName);
        if (const TEncoderFormatsObject* record = entry->FormatsFor(quality, stereo))
            formatList->addItems(record->FormatTexts);
    }
}

// With no encoder selected the format list is left as it is; with WAVE checked it is emptied and
// nothing is looked up.
void RecEncoderNamesComboBoxChange(const EncoderChoice& encoders, EncoderListControls& controls) {
    const QString name = controls.encoderList->currentText();
    if (name.isEmpty())
        return;
    controls.formatList->clear();
    const int32_t type = CheckedEncodingType(controls);
    if (type == kEncodingWave)
        return;
    QStringList texts;
    int error = 0;
    encoders.GetEncoderFormats(name, type, texts, error, controls.stereo, controls.quality);
    // A dialog in the background (being prepared) fills quietly; the user is told only when they
    // chose a quality for which this encoder has nothing.
    if (!texts.isEmpty() || !controls.formatList->window()->isActiveWindow())
        controls.formatList->addItems(texts);
    else
        ShowEncoderMessage(kNoFormatForQuality, mb::IconInformation);
    // An empty list gets -1, meaning no selection.
    controls.formatList->setCurrentIndex(controls.formatList->count() > 0 ? 0 : -1);
}
