#pragma once
// The details window of one schedule item or one recorded file: a two-column sheet of labels and
// values, grouped under section bars.
#include <QDialog>

class QTableWidget;
class QPushButton;

namespace kr::schedules {

class TScheduleInfoForm : public QDialog {
    Q_OBJECT
  public:
    explicit TScheduleInfoForm(QWidget* parent = nullptr);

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
};

} // namespace kr::schedules
