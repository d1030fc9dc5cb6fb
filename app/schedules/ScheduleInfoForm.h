#pragma once
// The details window of one schedule item or one recorded file: a two-column sheet of labels and
// values, grouped under section bars.
#include <QDialog>

#include <functional>

struct PlaybackLibrary;

class QTableWidget;
class QPushButton;

namespace kr::schedules {

// Where the details come from beyond the item's line; each may be left empty.
struct ScheduleInfoSources {
    // The text of format `index` of the encoder for the quality and channels ("128 kbps, ...").
    std::function<QString(const QString& encoder, int recordAs, const QString& quality, bool stereo,
                          int index)>
        encoderFormatText;
    // The playback library, for the information of MP3 and WMA files.
    const PlaybackLibrary* playback = nullptr;
};

class TScheduleInfoForm : public QDialog {
    Q_OBJECT
  public:
    explicit TScheduleInfoForm(QWidget* parent = nullptr, ScheduleInfoSources sources = {});

    // Everything about the item of `line`; the times as the grid shows them.
    void FillFromItem(const QString& line, bool recording, const QString& startTime, const QString& stopTime);
    // Only the file rows (instant and opened files, periodic recordings).
    void FillFromFile(const QString& path, bool recording);
    // The value of a label ("Status:"), empty when the sheet has no such row.
    QString ValueOf(const QString& label) const;

    QTableWidget* InfoGrid;
    QPushButton* OKButton;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void AddRow(const QString& label, const QString& value = {});
    void AddFileRows(const QString& path, bool recording);
    void AddCompressedFileRows(const QString& path, bool recording);

    ScheduleInfoSources sources_;
};

} // namespace kr::schedules
