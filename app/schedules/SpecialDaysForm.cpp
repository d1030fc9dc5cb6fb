/*
 * Shows a modal dialog with one check box per week day and turns the ticks into a bit set and
 * back. PickWeekDays drives it: it builds the form, ticks the boxes from the incoming set, runs
 * the dialog and reads the boxes again. The day names, the boxes and the bits share one index,
 * Sunday first, so their order must change together.
 */
#include "SpecialDaysForm.h"

#include "KelvraSkin.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kr::schedules {

namespace {
constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
} // namespace

TSpecialDaysForm::TSpecialDaysForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("SpecialDaysForm"));
    setWindowTitle(QStringLiteral("Days"));
    setPalette(KelvraSkin::darkPalette());
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Select the days of recording"), this);
    label->setObjectName(QStringLiteral("SelectDaysLabel"));
    layout->addWidget(label);
    for (int day = 0; day < 7; ++day) {
        auto* box = new QCheckBox(QLatin1String(kDayNames[day]), this);
        box->setObjectName(QLatin1String(kDayNames[day]) + QStringLiteral("CheckBox"));
        box->setAccessibleName(QLatin1String(kDayNames[day]));
        DayCheckBoxes[static_cast<std::size_t>(day)] = box;
        layout->addWidget(box);
    }
    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setAccessibleName(QStringLiteral("OK"));
    OKButton->setDefault(true);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(sizeHint());
}

void TSpecialDaysForm::SetWeekDays(int set) {
    for (int day = 0; day < 7; ++day)
        DayCheckBoxes[static_cast<std::size_t>(day)]->setChecked((set >> day) & 1);
}

// Built from the boxes alone, so bits above 6 given to SetWeekDays do not come back. Monday and
// Friday ticked give 1 << 1 | 1 << 5 = 34; no tick gives 0.
int TSpecialDaysForm::WeekDays() const {
    int set = 0;
    for (int day = 0; day < 7; ++day)
        if (DayCheckBoxes[static_cast<std::size_t>(day)]->isChecked())
            set |= 1 << day;
    return set;
}

void TSpecialDaysForm::reject() {
    accept();
}

int PickWeekDays(QWidget* parent, int set) {
    TSpecialDaysForm form(parent);
    form.SetWeekDays(set);
    // The result of exec() is not needed, because reject() accepts too.
    form.exec();
    return form.WeekDays();
}

} // namespace kr::schedules
