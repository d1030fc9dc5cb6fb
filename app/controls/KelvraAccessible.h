#pragma once
// What screen readers and desktop automation see of the skinned controls: each button, slider and
// meter answers with its role, a name (its caption without the accelerator mark, or a short name
// for picture buttons), its states, its value and the actions a user can take. The controls paint
// themselves, so without these interfaces the accessibility tree only holds nameless panes.

#include <QString>

class QWidget;

namespace KelvraAccessible {

// Registers the interface factory with Qt once; every skinned control calls it when it is made.
void InstallFactory();

// A caption as it is spoken: "&Record .." is "Record ..", "Rock && Roll" is "Rock & Roll".
QString SpokenCaption(const QString& caption);

// Tells an active screen reader that a control's name, on/off state or value changed.
void NotifyNameChanged(QWidget* control);
void NotifyCheckedChanged(QWidget* control);
void NotifyValueChanged(QWidget* control, int value);

} // namespace KelvraAccessible
