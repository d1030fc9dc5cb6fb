#pragma once
// Keyboard rules shared by the two skinned buttons.

#include <QString>

class QKeyEvent;

namespace KelvraInput {

// Enter, Space, or Escape on a Cancel button, with no Shift, Ctrl or Alt.
bool isClickKey(const QKeyEvent& event, bool cancel);

// The caption's accelerator letter typed without Alt (or Ctrl): swallowed, it does not click.
bool isBareAccelerator(const QKeyEvent& event, const QString& caption);

} // namespace KelvraInput
