/*
 * Asks which of up to three recordings an action should use. The form builds its radio buttons
 * disabled, and AskRecordedFileChoice enables those whose bit is set in `offered`, shows the
 * dialog modally and turns the checked button back into a recording kind. The function reaches
 * straight into the form's widgets, so the two have to change together.
 */
#include "WhatToSaveForm.h"

#include "RecordingSources.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TWhatToSaveForm::TWhatToSaveForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("WhatToSaveForm"));
    setWindowTitle(QStringLiteral("SaveAs.."));
    auto* layout = new QVBoxLayout(this);
    MessageLabel = new QLabel(this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    MessageLabel->setWordWrap(true);
    layout->addWidget(MessageLabel);

    auto* group = new QGroupBox(this);
    auto* options = new QVBoxLayout(group);
    // The buttons share `group` as parent, which makes Qt uncheck the others when one is checked.
    const auto makeRadio = [&](const QString& caption, const char* name) {
        auto* radio = new QRadioButton(caption, group);
        radio->setObjectName(QLatin1String(name));
        radio->setEnabled(false);
        options->addWidget(radio);
        return radio;
    };
    scheduleRecRadio = makeRadio(QStringLiteral("Selected schedule file."), "scheduleRecRadio");
    InstantRecRadio = makeRadio(QStringLiteral("Instant recorded file."), "InstantRecRadio");
    FileOpenRadio = makeRadio(QStringLiteral("File currently open."), "FileOpenRadio");
    layout->addWidget(group);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Ties the dialog to its layout's size hint, so it adapts when the message is set after
    // construction.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int AskRecordedFileChoice(int offered, const QString& message, const QString& caption, QWidget* parent) {
    TWhatToSaveForm form(parent);
    const std::pair<QRadioButton*, int> options[] = {{form.scheduleRecRadio, RecordingSchedule},
                                                     {form.InstantRecRadio, RecordingInstant},
                                                     {form.FileOpenRadio, RecordingOpened}};
    for (const auto& [radio, kind] : options) {
        const bool offer = (offered & kind) != 0;
        radio->setEnabled(offer);
        // Each offered button takes the check from the one before, so the last offered is
        // preselected: 6 (schedule and instant) starts on the instant file.
        if (offer)
            radio->setChecked(true);
    }
    form.MessageLabel->setText(message);
    form.setWindowTitle(caption);
    // RecordingNone is 1, not 0, so callers must compare with it instead of testing for zero.
    if (form.exec() != QDialog::Accepted)
        return RecordingNone;
    for (const auto& [radio, kind] : options)
        if (radio->isChecked())
            return kind;
    // Reached when OK is pressed with nothing offered, since no button is checked then.
    return RecordingNone;
}
