#pragma once
// The question which recording to play, save, edit or convert: the selected schedule item's
// recording, the instant clip or the file opened with File > Open.

#include <QDialog>

class QLabel;
class QRadioButton;

class TWhatToSaveForm : public QDialog {
    Q_OBJECT
  public:
    explicit TWhatToSaveForm(QWidget* parent = nullptr);

    QLabel* MessageLabel;
    QRadioButton* scheduleRecRadio;
    QRadioButton* InstantRecRadio;
    QRadioButton* FileOpenRadio;
};

// Offers the kinds in `offered` (RecordingKind bits; the last offered one is chosen at first)
// and returns the chosen kind, or RecordingNone when the user cancelled.
int AskRecordedFileChoice(int offered, const QString& message, const QString& caption, QWidget* parent);
