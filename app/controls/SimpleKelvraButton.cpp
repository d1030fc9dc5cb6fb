#include "SimpleKelvraButton.h"

#include "KelvraInput.h"
#include "KelvraPaint.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcutEvent>

#include <algorithm>
#include <utility>

namespace {

constexpr int DisabledTintStrength = 60;
constexpr int DisabledCaptionStrength = 80;
constexpr int GlyphCaptionGap = 4;

} // namespace

TSimpleKelvraButton::TSimpleKelvraButton(QWidget* parent) : QWidget(parent) {
    resize(75, 25);
    setFocusPolicy(Qt::TabFocus);
    m_mouseOverRectColor = palette().color(QPalette::Highlight);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

void TSimpleKelvraButton::setCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    grabMnemonic();
    updateGeometry();
    restyle();
}

void TSimpleKelvraButton::setCancel(bool cancel) {
    m_cancel = cancel;
    restyle();
}

void TSimpleKelvraButton::setDefault(bool isDefault) {
    m_default = isDefault;
    restyle();
}

void TSimpleKelvraButton::setChecked(bool checked) {
    m_checked = checked;
    restyle();
}

void TSimpleKelvraButton::setOnState(bool on) {
    m_onState = on;
    restyle();
}

void TSimpleKelvraButton::setGlyph(const QPixmap& glyph) {
    m_glyph = glyph;
    updateGeometry();
    restyle();
}

void TSimpleKelvraButton::setGlyphHigh(const QPixmap& glyph) {
    m_glyphHigh = glyph;
    restyle();
}

void TSimpleKelvraButton::setGlyphArrow(const QPixmap& arrow) {
    m_glyphArrow = arrow;
    restyle();
}

void TSimpleKelvraButton::setGlyphAlign(TSimpleKelvraButtonGlyphAlign align) {
    m_glyphAlign = align;
    restyle();
}

void TSimpleKelvraButton::setGlyphLeft(int pixels) {
    m_glyphLeft = pixels;
    restyle();
}

void TSimpleKelvraButton::setGlyphRight(int pixels) {
    m_glyphRight = pixels;
    restyle();
}

void TSimpleKelvraButton::setGlyphTop(int pixels) {
    m_glyphTop = pixels;
    restyle();
}

void TSimpleKelvraButton::setGlyphTransparent(bool transparent) {
    m_glyphTransparent = transparent;
    restyle();
}

void TSimpleKelvraButton::setGlyphAllowed(bool allowed) {
    m_glyphAllowed = allowed;
    restyle();
}

void TSimpleKelvraButton::setHasUniqueImages(bool unique) {
    m_hasUniqueImages = unique;
}

void TSimpleKelvraButton::setUpColor(QColor colour) {
    m_upColor = colour;
    restyle();
}

void TSimpleKelvraButton::setMouseOverColor(QColor colour) {
    m_mouseOverColor = colour;
    restyle();
}

void TSimpleKelvraButton::setDownColor(QColor colour) {
    m_downColor = colour;
    restyle();
}

void TSimpleKelvraButton::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    restyle();
}

void TSimpleKelvraButton::setFocusColor(QColor colour) {
    m_focusColor = colour;
    restyle();
}

void TSimpleKelvraButton::setDrawFocus(bool draw) {
    m_drawFocus = draw;
    restyle();
}

void TSimpleKelvraButton::setDrawMouseOverRect(bool draw) {
    m_drawMouseOverRect = draw;
}

void TSimpleKelvraButton::setMouseOverRectColor(QColor colour) {
    m_mouseOverRectColor = colour;
    restyle();
}

void TSimpleKelvraButton::setTextOffsetX(int pixels) {
    m_textOffsetX = pixels;
    restyle();
}

void TSimpleKelvraButton::setTextOffsetY(int pixels) {
    m_textOffsetY = pixels;
    restyle();
}

void TSimpleKelvraButton::setButtonUpImage(const QPixmap& image) {
    m_buttonUpImage = image;
    restyle();
}

void TSimpleKelvraButton::setButtonDownImage(const QPixmap& image) {
    m_buttonDownImage = image;
    restyle();
}

void TSimpleKelvraButton::setMouseOverImage(const QPixmap& image) {
    m_mouseOverImage = image;
    restyle();
}

void TSimpleKelvraButton::setOnStateImage(const QPixmap& image) {
    m_onStateImage = image;
    restyle();
}

void TSimpleKelvraButton::setTabStop(bool tabStop) {
    setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
}

QSize TSimpleKelvraButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int text = metrics.horizontalAdvance(QString(m_caption).remove(QLatin1Char('&')));
    const QSize glyph = KelvraPaint::logicalSize(m_glyph);
    const int arrow = KelvraPaint::logicalSize(m_glyphArrow).width();
    if (m_glyphAlign == TSimpleKelvraButtonGlyphAlign::GTOP)
        return QSize(std::max({75, text + 8, glyph.width() + arrow + 8}),
                     qMax(25, glyph.height() + m_glyphTop + metrics.height() + 6));
    const int glyphSpace = glyph.isEmpty() ? 0 : glyph.width() + m_glyphLeft + GlyphCaptionGap + arrow;
    return QSize(qMax(75, text + glyphSpace + 12), std::max({25, metrics.height() + 8, glyph.height() + 4}));
}

void TSimpleKelvraButton::click() {
    pressAndClick(false);
}

void TSimpleKelvraButton::pressAndClick(bool fromKeyboard) {
    if (!isEnabled())
        return;
    QPointer<TSimpleKelvraButton> self(this);
    m_look = Look::Down;
    repaint();
    emit OnClick();
    if (self && fromKeyboard)
        emit OnShortcutPress();
    if (self)
        showLook(Look::Up);
}

bool TSimpleKelvraButton::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut &&
        static_cast<QShortcutEvent*>(event)->shortcutId() == m_mnemonicId) {
        if (canTakeFocus() && parentWidget() && parentWidget()->isVisible())
            pressAndClick(true);
        return true;
    }
    return QWidget::event(event);
}

bool TSimpleKelvraButton::imageMode() const {
    return !m_buttonUpImage.isNull() || !m_buttonDownImage.isNull();
}

const QPixmap& TSimpleKelvraButton::faceImage() const {
    if (m_look == Look::Down)
        return m_buttonDownImage;
    if (m_onState && !m_onStateImage.isNull())
        return m_onStateImage;
    if (m_look == Look::MouseOver && !m_mouseOverImage.isNull())
        return m_mouseOverImage;
    return m_buttonUpImage;
}

void TSimpleKelvraButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isEnabled()) {
        painter.drawImage(QPoint(0, 0), composeFace(true));
        return;
    }
    if (!m_disabledValid) {
        m_disabledImage = composeDisabledFace();
        m_disabledValid = !m_disabledImage.isNull();
    }
    if (m_disabledValid)
        painter.drawImage(QPoint(0, 0), m_disabledImage);
}

QImage TSimpleKelvraButton::composeDisabledFace() const {
    if (imageMode() && m_buttonUpImage.isNull())
        return QImage();
    QImage face = composeFace(false);
    KelvraPaint::disableLook(face, DisabledTintStrength, *this);
    return face;
}

QImage TSimpleKelvraButton::composeFace(bool enabled) const {
    const bool pressed = enabled && m_look == Look::Down;
    QImage canvas = KelvraPaint::newCanvas(*this);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!imageMode()) {
        const QColor face = m_look == Look::Down        ? m_downColor
                            : m_look == Look::MouseOver ? m_mouseOverColor
                                                        : m_upColor;
        painter.fillRect(rect(), face);
    } else {
        KelvraPaint::stretch(painter, rect(), enabled ? faceImage() : m_buttonUpImage);
    }
    if (m_glyphAllowed)
        drawGlyph(painter, pressed);
    if (!m_caption.isEmpty())
        drawCaption(painter, enabled, pressed);
    if (m_look == Look::MouseOver && m_drawMouseOverRect)
        KelvraPaint::frame(painter, rect(), m_mouseOverRectColor);
    if (m_hasFocus && enabled && m_drawFocus)
        KelvraPaint::frame(painter, rect(), m_focusColor);
    return canvas;
}

void TSimpleKelvraButton::drawGlyph(QPainter& painter, bool pressed) const {
    const QPixmap& glyph = m_onState && !m_glyphHigh.isNull() ? m_glyphHigh : m_glyph;
    const QSize size = KelvraPaint::logicalSize(glyph);
    int left = m_glyphLeft;
    if (m_glyphAlign == TSimpleKelvraButtonGlyphAlign::GRIGHT)
        left = width() - size.width() - m_glyphLeft;
    else if (m_glyphAlign == TSimpleKelvraButtonGlyphAlign::GTOP)
        left = width() / 2 - size.width() / 2;
    QPoint at(left, m_glyphTop);
    if (pressed)
        at += QPoint(1, 1);

    auto draw = [&](const QPixmap& picture, QPoint where) {
        if (picture.isNull())
            return;
        const QRect target(where, KelvraPaint::logicalSize(picture));
        if (m_glyphTransparent)
            painter.drawImage(target, KelvraPaint::keyedByTopLeft(picture));
        else
            painter.drawPixmap(target, picture);
    };
    draw(glyph, at);
    draw(m_glyphArrow, at + QPoint(size.width() + 1, size.height() / 2));
}

void TSimpleKelvraButton::drawCaption(QPainter& painter, bool enabled, bool pressed) const {
    QRect area = rect();
    const QSize glyph = KelvraPaint::logicalSize(m_glyph);
    if (!m_glyph.isNull()) {
        const int glyphSpace = glyph.width() + m_glyphLeft + GlyphCaptionGap;
        if (m_glyphAlign == TSimpleKelvraButtonGlyphAlign::GLEFT)
            area.setLeft(area.left() + glyphSpace);
        else if (m_glyphAlign == TSimpleKelvraButtonGlyphAlign::GRIGHT)
            area = QRect(0, 0, width() - glyphSpace, height());
    }
    area.setTop(area.top() + m_textOffsetY);
    area.setLeft(area.left() + m_textOffsetX);
    if (m_glyphAlign == TSimpleKelvraButtonGlyphAlign::GTOP && !m_glyph.isNull())
        area.setTop(area.top() + glyph.height() + m_glyphTop);
    if (pressed)
        area.translate(1, 1);
    if (!enabled)
        area.translate(-1, -1);

    const QFontMetrics metrics(font());
    const QString shown = metrics.elidedText(m_caption, Qt::ElideRight, area.width(), Qt::TextShowMnemonic);
    painter.setFont(font());
    painter.setPen(enabled ? palette().color(QPalette::ButtonText) : disabledCaptionColor());
    painter.drawText(area, int(m_alignment) | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                     shown);
}

QColor TSimpleKelvraButton::disabledCaptionColor() const {
    const int level =
        KelvraPaint::greyLevel(palette().color(QPalette::ButtonText).rgb(), DisabledCaptionStrength);
    return QColor(level, level, level);
}

void TSimpleKelvraButton::restyle() {
    m_disabledValid = false;
    update();
}

void TSimpleKelvraButton::showLook(Look look) {
    m_look = look;
    update();
}

void TSimpleKelvraButton::mouseEntered() {
    if (isEnabled() && m_look != Look::Down)
        showLook(Look::MouseOver);
}

void TSimpleKelvraButton::mouseLeft() {
    if (isEnabled() && m_look != Look::Up)
        showLook(Look::Up);
}

void TSimpleKelvraButton::focusMoved(QWidget* now) {
    if (now != this && m_look != Look::Up)
        showLook(Look::Up);
}

bool TSimpleKelvraButton::canTakeFocus() const {
    return isEnabled() && isVisible();
}

void TSimpleKelvraButton::grabMnemonic() {
    if (m_mnemonicId != 0)
        releaseShortcut(m_mnemonicId);
    const QKeySequence mnemonic = QKeySequence::mnemonic(m_caption);
    m_mnemonicId = mnemonic.isEmpty() ? 0 : grabShortcut(mnemonic);
}

void TSimpleKelvraButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressStarted = true;
    showLook(Look::Down);
    emit OnButtonMouseDown();
}

void TSimpleKelvraButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const bool pressStarted = std::exchange(m_pressStarted, false);
    // Qt hands a release outside to the button that saw the press; it is no click and no release.
    if (!rect().contains(event->position().toPoint())) {
        mouseLeft();
        return;
    }
    QPointer<TSimpleKelvraButton> self(this);
    if (pressStarted)
        emit OnClick();
    if (!self)
        return;
    showLook(Look::Up);
    if (isVisible())
        setFocus(Qt::MouseFocusReason);
    emit OnButtonMouseUp();
}

void TSimpleKelvraButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    showLook(Look::Down);
    if (isVisible())
        setFocus(Qt::MouseFocusReason);
}

void TSimpleKelvraButton::mouseMoveEvent(QMouseEvent* event) {
    // While a button is held Qt sends no enter or leave events: they show in the moves instead.
    if (rect().contains(event->position().toPoint()))
        mouseEntered();
    else
        mouseLeft();
}

void TSimpleKelvraButton::enterEvent(QEnterEvent*) {
    mouseEntered();
}

void TSimpleKelvraButton::leaveEvent(QEvent*) {
    mouseLeft();
}

void TSimpleKelvraButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_hasFocus = true;
    update();
}

void TSimpleKelvraButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_hasFocus = false;
    showLook(Look::Up);
}

void TSimpleKelvraButton::keyPressEvent(QKeyEvent* event) {
    if (KelvraInput::isClickKey(*event, m_cancel) && canTakeFocus()) {
        pressAndClick(true);
        return;
    }
    if (KelvraInput::isBareAccelerator(*event, m_caption))
        return;
    QWidget::keyPressEvent(event);
}

void TSimpleKelvraButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_disabledValid = false;
}

void TSimpleKelvraButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        m_look = Look::Up;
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
