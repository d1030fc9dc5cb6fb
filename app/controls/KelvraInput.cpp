/*
 * Two stateless tests on a key event and what the button tells about itself, with nothing changed
 * or consumed here.
 */
#include "KelvraInput.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace KelvraInput {

bool isClickKey(const QKeyEvent& event, bool cancel) {
    if (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return true;
    case Qt::Key_Escape:
        return cancel;
    default:
        return false;
    }
}

bool isBareAccelerator(const QKeyEvent& event, const QString& caption) {
    const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
    // For "&Save" the mnemonic is Alt+S and key() leaves out the Alt, so S and Shift+S match while
    // Alt+S does not.
    return !mnemonic.isEmpty() && event.key() == mnemonic[0].key() &&
           !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

} // namespace KelvraInput
