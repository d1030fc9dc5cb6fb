#pragma once

// The encoder and format lists of the recording dialogs (Record Setting, schedule entry): filled
// from the encoder cache for the format, quality and channel count the dialog shows.

#include "EncoderChoice.h"

#include <QList>
#include <QString>

class QComboBox;
class QRadioButton;
class QWidget;

// The dialog's controls and choices the lists depend on. The caller sets quality and stereo to
// what the dialog shows before each call.
struct EncoderListControls {
    QRadioButton* mp3 = nullptr;
    QRadioButton* wma = nullptr;
    QRadioButton* wave = nullptr;
    QComboBox* encoderList = nullptr;
    QComboBox* formatList = nullptr;
    QList<QWidget*> listLabels; // enabled and disabled with the lists
    QString quality = kQualityCd;
    bool stereo = true;
    // The format position the dialog keeps (from its settings); selected again when it exists.
    int keptFormatPosition = -1;
    // The schedule entry dialog also disables the lists when MP3 is chosen without the encoder.
    bool disableListsWithoutMp3 = false;
};

// The engine's encoding type of the checked format button (kEncodingWave when none).
int32_t CheckedEncodingType(const EncoderListControls& controls);

// Refills both lists for the checked format; keeps the encoder position and the kept format.
void FillTheEncodersDependingOnCurrentRecordAsType(EncoderChoice& encoders, EncoderListControls& controls);
// Appends the names of `result` to the encoder list and their matching format texts to the format list.
void FillEncoderLists(const TEncoderSearchResult& result, const QString& quality, bool stereo,
                      QComboBox* encoderList, QComboBox* formatList);
// Refills the format list for the selected encoder and selects the first format.
void RecEncoderNamesComboBoxChange(const EncoderChoice& encoders, EncoderListControls& controls);
