#include "KelvraButton.h"

#include "KelvraInput.h"
#include "KelvraPaint.h"

#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcutEvent>

#include <algorithm>

namespace {

constexpr int DisabledGreyStrength = 60;

// The widget whose direct children are "the buttons placed on the form".
QWidget* formClientArea(QWidget* form) {
    if (auto* mainWindow = qobject_cast<QMainWindow*>(form); mainWindow && mainWindow->centralWidget())
        return mainWindow->centralWidget();
    return form;
}

} // namespace

TKelvraButton::TKelvraButton(QWidget* parent) : QWidget(parent) {
    resize(75, 25);
    setFocusPolicy(Qt::TabFocus);
}

void TKelvraButton::setCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    grabMnemonic();
    updateGeometry();
    restyle();
}

void TKelvraButton::setImage(Image which, const QPixmap& picture) {
    m_images[which] = picture;
    if (m_affectOtherControls)
        copyImagesToSiblings();
    restyle();
}

void TKelvraButton::setGlyph(const QPixmap& glyph) {
    m_glyph = glyph;
    updateGeometry();
    restyle();
}

void TKelvraButton::setGlyphHigh(const QPixmap& glyph) {
    m_glyphHigh = glyph;
    restyle();
}

void TKelvraButton::setGlyphAlign(TKelvraButtonGlyphAlign align) {
    m_glyphAlign = align;
    restyle();
}

void TKelvraButton::setGlyphLeft(int pixels) {
    m_glyphLeft = pixels;
    restyle();
}

void TKelvraButton::setGlyphRight(int pixels) {
    m_glyphRight = pixels;
    restyle();
}

void TKelvraButton::setGlyphTop(int pixels) {
    m_glyphTop = pixels;
    restyle();
}

void TKelvraButton::setCancel(bool cancel) {
    m_cancel = cancel;
    restyle();
}

void TKelvraButton::setDefault(bool isDefault) {
    m_default = isDefault;
    restyle();
}

void TKelvraButton::setChecked(bool checked) {
    m_checked = checked;
    restyle();
}

void TKelvraButton::setOnState(bool on) {
    m_onState = on;
    restyle();
}

void TKelvraButton::setFocusColor(QColor colour) {
    m_focusColor = colour;
    restyle();
}

void TKelvraButton::setAffectOtherControls(bool affect) {
    m_affectOtherControls = affect;
    restyle();
}

void TKelvraButton::setModalResult(int result) {
    m_modalResult = result;
}

void TKelvraButton::setTabStop(bool tabStop) {
    setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
}

QSize TKelvraButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int text = metrics.horizontalAdvance(QString(m_caption).remove(QLatin1Char('&')));
    const int glyphSpace = m_glyph.isNull() ? 0 : KelvraPaint::logicalSize(m_glyph).width() + m_glyphLeft;
    return QSize(qMax(75, text + glyphSpace + 24), qMax(25, metrics.height() + 10));
}

void TKelvraButton::click() {
    QPointer<TKelvraButton> self(this);
    m_look = Look::Down;
    repaint();
    doClick();
    if (self)
        setLook(Look::Normal);
}

void TKelvraButton::doClick() {
    if (!isEnabled())
        return;
    if (m_modalResult != 0) {
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            dialog->done(m_modalResult);
    }
    emit OnClick();
}

bool TKelvraButton::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut &&
        static_cast<QShortcutEvent*>(event)->shortcutId() == m_mnemonicId) {
        if (canTakeFocus() && parentShowing())
            click();
        return true;
    }
    return QWidget::event(event);
}

void TKelvraButton::paintEvent(QPaintEvent*) {
    if (!hasAllImages())
        return;
    QPainter painter(this);
    if (isEnabled()) {
        painter.drawImage(QPoint(0, 0), composeFace(true));
        return;
    }
    if (!m_disabledValid) {
        m_disabledImage = composeFace(false);
        KelvraPaint::greyImage(m_disabledImage, DisabledGreyStrength);
        m_disabledValid = true;
    }
    painter.drawImage(QPoint(0, 0), m_disabledImage);
}

bool TKelvraButton::hasAllImages() const {
    return std::none_of(m_images.begin(), m_images.end(), [](const QPixmap& p) { return p.isNull(); });
}

QImage TKelvraButton::composeFace(bool enabled) const {
    const bool pressed = enabled && m_look == Look::Down;
    int first = NormalLeftImage;
    if (pressed)
        first = DownLeftImage;
    else if (enabled && m_onState)
        first = HighLeftImage;

    QImage canvas = KelvraPaint::newCanvas(*this);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int w = width();
    const int h = height();
    const int cap = qMin(KelvraPaint::logicalSize(m_images[NormalLeftImage]).width(), w / 5);
    KelvraPaint::stretch(painter, QRect(0, 0, cap, h), m_images[first]);
    KelvraPaint::stretch(painter, QRect(cap, 0, w - 2 * cap, h), m_images[first + 1]);
    KelvraPaint::stretch(painter, QRect(w - cap, 0, cap, h), m_images[first + 2]);
    drawGlyph(painter, pressed);
    if (!m_caption.isEmpty())
        drawCaption(painter, enabled, pressed);
    if (enabled && m_hasFocus)
        KelvraPaint::frame(painter, rect(), m_focusColor);
    return canvas;
}

const QPixmap& TKelvraButton::shownGlyph() const {
    return m_onState ? m_glyphHigh : m_glyph;
}

void TKelvraButton::drawGlyph(QPainter& painter, bool pressed) const {
    const QPixmap& glyph = shownGlyph();
    if (glyph.isNull())
        return;
    const QSize size = KelvraPaint::logicalSize(glyph);
    QPoint at(m_glyphAlign == TKelvraButtonGlyphAlign::GLEFT ? m_glyphLeft
                                                             : width() - size.width() - m_glyphLeft,
              m_glyphTop);
    if (pressed)
        at += QPoint(1, 1);
    painter.drawImage(QRect(at, size), KelvraPaint::keyedByTopLeft(glyph));
}

void TKelvraButton::drawCaption(QPainter& painter, bool enabled, bool pressed) const {
    const int glyphSpace = KelvraPaint::logicalSize(shownGlyph()).width() + m_glyphLeft;
    QRect area = rect();
    if (m_glyphAlign == TKelvraButtonGlyphAlign::GLEFT)
        area.setLeft(area.left() + glyphSpace);
    else
        area = QRect(0, 0, width() - glyphSpace, height());
    if (pressed)
        area.translate(1, 1);
    if (!enabled)
        area.translate(-1, -1);

    const QFontMetrics metrics(font());
    const QString shown = metrics.elidedText(m_caption, Qt::ElideRight, area.width(), Qt::TextShowMnemonic);
    painter.setFont(font());
    painter.setPen(palette().color(enabled ? QPalette::ButtonText : QPalette::Dark));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, shown);
}

void TKelvraButton::restyle() {
    m_disabledValid = false;
    update();
}

void TKelvraButton::setLook(Look look) {
    m_look = look;
    update();
}

bool TKelvraButton::canTakeFocus() const {
    return isEnabled() && isVisible();
}

bool TKelvraButton::parentShowing() const {
    return parentWidget() && parentWidget()->isVisible();
}

void TKelvraButton::copyImagesToSiblings() {
    QWidget* form = formClientArea(window());
    if (form == this)
        return;
    for (auto* other : form->findChildren<TKelvraButton*>(Qt::FindDirectChildrenOnly)) {
        if (other == this)
            continue;
        other->m_images = m_images;
        other->restyle();
    }
}

void TKelvraButton::grabMnemonic() {
    if (m_mnemonicId != 0)
        releaseShortcut(m_mnemonicId);
    const QKeySequence mnemonic = QKeySequence::mnemonic(m_caption);
    m_mnemonicId = mnemonic.isEmpty() ? 0 : grabShortcut(mnemonic);
}

void TKelvraButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setLook(Look::Down);
}

void TKelvraButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Qt hands a release outside to the button that saw the press; such a release does not click.
    if (!rect().contains(event->position().toPoint())) {
        setLook(Look::Normal);
        return;
    }
    QPointer<TKelvraButton> self(this);
    doClick();
    if (!self)
        return;
    setLook(Look::Normal);
    if (parentShowing())
        setFocus(Qt::MouseFocusReason);
}

void TKelvraButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    setLook(Look::Down);
    if (parentShowing())
        setFocus(Qt::MouseFocusReason);
}

void TKelvraButton::mouseMoveEvent(QMouseEvent* event) {
    // While a button is held Qt sends no leave event: leaving shows in the moves instead.
    if (m_look == Look::Down && !rect().contains(event->position().toPoint()))
        setLook(Look::Normal);
}

void TKelvraButton::leaveEvent(QEvent*) {
    setLook(Look::Normal);
}

void TKelvraButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_hasFocus = true;
    update();
}

void TKelvraButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_hasFocus = false;
    setLook(Look::Normal);
}

void TKelvraButton::keyPressEvent(QKeyEvent* event) {
    if (KelvraInput::isClickKey(*event, m_cancel) && canTakeFocus()) {
        click();
        return;
    }
    if (KelvraInput::isBareAccelerator(*event, m_caption))
        return;
    QWidget::keyPressEvent(event);
}

void TKelvraButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_disabledValid = false;
}

void TKelvraButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        m_look = Look::Normal;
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
