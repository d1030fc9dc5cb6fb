/*
 * Holds the properties, keyboard handling and painting order that the skinned buttons have in
 * common. Setters store a value and call restyle(), which voids the cached disabled face and
 * schedules a repaint; paintEvent then asks the subclass for the face it needs. Keys arrive by two
 * routes, keyPressEvent for the focused button and a grabbed shortcut for Alt with the accelerator
 * letter, and both end in the subclass's keyboardClick(). Name and checked changes are reported to
 * screen readers after the new value is stored.
 */
#include "KelvraButtonBase.h"

#include "KelvraAccessible.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QShortcutEvent>

namespace {

// Enter, Space, or Escape on a Cancel button, with no Shift, Ctrl or Alt.
bool isClickKey(const QKeyEvent& event, bool cancel) {
    // The keypad modifier is not in this mask, so Enter on the numeric keypad still clicks.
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

// The caption's accelerator letter typed without Alt (or Ctrl): swallowed, it does not click.
bool isBareAccelerator(const QKeyEvent& event, const QString& caption) {
    const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
    return !mnemonic.isEmpty() && event.key() == mnemonic[0].key() &&
           !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

KelvraButtonBase::KelvraButtonBase(QWidget* parent) : QWidget(parent) {
    resize(75, 25);
    // Tab stop, but a click does not take the focus: the release gives it.
    setFocusPolicy(Qt::TabFocus);
    KelvraAccessible::InstallFactory();
}

void KelvraButtonBase::setCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    // Must follow the assignment, as grabMnemonic() reads m_caption; the name is announced last
    // for the same reason.
    grabMnemonic();
    updateGeometry();
    restyle();
    KelvraAccessible::NotifyNameChanged(this);
}

void KelvraButtonBase::setGlyph(const QPixmap& glyph) {
    m_glyph = glyph;
    // The glyph's width counts in the button's size hint, so the layout has to ask again.
    updateGeometry();
    restyle();
}

void KelvraButtonBase::setGlyphHigh(const QPixmap& glyph) {
    m_glyphHigh = glyph;
    restyle();
}

void KelvraButtonBase::setGlyphLeft(int pixels) {
    m_glyphLeft = pixels;
    restyle();
}

void KelvraButtonBase::setGlyphRight(int pixels) {
    m_glyphRight = pixels;
    restyle();
}

void KelvraButtonBase::setGlyphTop(int pixels) {
    m_glyphTop = pixels;
    restyle();
}

void KelvraButtonBase::setCancel(bool cancel) {
    m_cancel = cancel;
    restyle();
}

void KelvraButtonBase::setDefault(bool isDefault) {
    m_default = isDefault;
    restyle();
}

void KelvraButtonBase::setChecked(bool checked) {
    // Returning early keeps a screen reader from announcing a state that did not change.
    if (checked == m_checked)
        return;
    m_checked = checked;
    restyle();
    KelvraAccessible::NotifyCheckedChanged(this);
}

void KelvraButtonBase::setOnState(bool on) {
    m_onState = on;
    restyle();
}

void KelvraButtonBase::setFocusColor(QColor colour) {
    m_focusColor = colour;
    restyle();
}

void KelvraButtonBase::setTabStop(bool tabStop) {
    setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
}

bool KelvraButtonBase::canTakeFocus() const {
    return isEnabled() && isVisible();
}

bool KelvraButtonBase::parentShowing() const {
    return parentWidget() && parentWidget()->isVisible();
}

void KelvraButtonBase::restyle() {
    // Needed even while the button is enabled: the stale face would otherwise turn up the next
    // time it is disabled.
    m_disabledValid = false;
    update();
}

void KelvraButtonBase::grabMnemonic() {
    // An id of 0 means nothing is grabbed. Changing "&Play" to "&Stop" must first give back Alt+P,
    // or the old letter would go on clicking this button.
    if (m_mnemonicId != 0)
        releaseShortcut(m_mnemonicId);
    const QKeySequence mnemonic = QKeySequence::mnemonic(m_caption);
    m_mnemonicId = mnemonic.isEmpty() ? 0 : grabShortcut(mnemonic);
}

bool KelvraButtonBase::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut &&
        static_cast<QShortcutEvent*>(event)->shortcutId() == m_mnemonicId) {
        if (canTakeFocus() && parentShowing())
            keyboardClick();
        // The shortcut counts as handled even if the button cannot be clicked just now.
        return true;
    }
    return QWidget::event(event);
}

void KelvraButtonBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isEnabled()) {
        // The enabled face is composed anew for each paint, so look and focus changes need only
        // update(); only the disabled face is cached.
        painter.drawImage(QPoint(0, 0), composeFace());
        return;
    }
    if (!m_disabledValid) {
        m_disabledImage = composeDisabledFace();
        // A null face is not marked valid, so composing is tried again at the next paint.
        m_disabledValid = !m_disabledImage.isNull();
    }
    if (m_disabledValid)
        painter.drawImage(QPoint(0, 0), m_disabledImage);
}

void KelvraButtonBase::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_hasFocus = true;
    // update() is enough, without restyle(), because gaining the focus leaves the disabled face as
    // it was.
    update();
}

void KelvraButtonBase::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_hasFocus = false;
    // There is no update() here, so removing the focus frame depends on resetLook() scheduling a
    // repaint, as TKelvraButton does through setLook(). The flag is cleared first.
    resetLook();
}

void KelvraButtonBase::keyPressEvent(QKeyEvent* event) {
    if (isClickKey(*event, m_cancel) && canTakeFocus()) {
        keyboardClick();
        // Nothing may touch the button after keyboardClick(), since an OnClick handler can delete
        // it.
        return;
    }
    if (isBareAccelerator(*event, m_caption))
        return;
    // QWidget ignores keys it does not use, which passes them to the parent; Escape on a button
    // that is not a Cancel button can reach its dialog this way.
    QWidget::keyPressEvent(event);
}

void KelvraButtonBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The cached face has the old size; Qt repaints after a resize anyway.
    m_disabledValid = false;
}

void KelvraButtonBase::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        // A button disabled while held down would otherwise still look pressed when enabled again.
        resetLook();
        restyle();
        break;
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        restyle();
        break;
    default:
        break;
    }
}
