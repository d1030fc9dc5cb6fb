#pragma once
// The week-days picker of "Week Days" schedule items: one box per day, bit 0 Sunday ... bit 6
// Saturday of the item's week-day set.
#include <QDialog>

#include <array>

class QCheckBox;
class QPushButton;

namespace kr::schedules {

class TSpecialDaysForm : public QDialog {
    Q_OBJECT
  public:
    explicit TSpecialDaysForm(QWidget* parent = nullptr);

    void SetWeekDays(int set);
    int WeekDays() const;

    // Sunday first, as the bits of the set.
    std::array<QCheckBox*, 7> DayCheckBoxes{};
    QPushButton* OKButton;

  protected:
    // The form has no close button: Escape keeps the days as they are ticked, like OK.
    void reject() override;
};

// Shows the picker with the days of `set` ticked; returns the ticked days.
int PickWeekDays(QWidget* parent, int set);

} // namespace kr::schedules
