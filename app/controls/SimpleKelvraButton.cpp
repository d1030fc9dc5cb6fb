/*
 * Keeps the button's visual state in step with mouse, keyboard and focus events and composes its
 * face from that state. The event handlers and pressAndClick set m_look; compose then paints a
 * fresh canvas in layers, and composeDisabledFace dims such a picture. The setters here store
 * their value and call restyle. The click signals run foreign handlers that may destroy the
 * button, so code that follows them has to check that it still exists.
 */
#include "SimpleKelvraButton.h"

#include "KelvraPaint.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

constexpr int DisabledTintStrength = 60;
constexpr int DisabledCaptionStrength = 80;
constexpr int GlyphCaptionGap = 4;

} // namespace

// Listens to focus changes of the whole application, so the look also drops back when focus goes
// from one other widget to another. With this as the context object Qt ends the connection when
// the button dies. The frame colour is read from the palette once, so a later palette change
// leaves it alone.
TSimpleKelvraButton::TSimpleKelvraButton(QWidget* parent) : KelvraButtonBase(parent) {
    m_mouseOverRectColor = palette().color(QPalette::Highlight);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

void TSimpleKelvraButton::setGlyphArrow(const QPixmap& arrow) {
    m_glyphArrow = arrow;
    restyle();
}

void TSimpleKelvraButton::setGlyphAlign(TSimpleKelvraButtonGlyphAlign align) {
    m_glyphAlign = align;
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

// Drops vertical flags: AlignRight | AlignTop is stored as AlignRight. drawCaption adds its own
// AlignVCenter, with which a second vertical flag would clash.
void TSimpleKelvraButton::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    restyle();
}

void TSimpleKelvraButton::setDrawFocus(bool draw) {
    m_drawFocus = draw;
    restyle();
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

// The mnemonic's & is not drawn, so it is left out of the width. Beside the caption, a 60 pixel
// text, a 16 pixel glyph, glyphLeft 4 and no arrow need 60 + (16 + 4 + 4) + 12 = 96 pixels; with
// the glyph above, the wider of the two counts instead of their sum. The hint does not fall below
// 75 by 25.
QSize TSimpleKelvraButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int text = metrics.horizontalAdvance(QString(caption()).remove(QLatin1Char('&')));
    const QSize glyphSize = KelvraPaint::logicalSize(glyph());
    const int arrow = KelvraPaint::logicalSize(m_glyphArrow).width();
    if (m_glyphAlign == TSimpleKelvraButtonGlyphAlign::GTOP)
        return QSize(std::max({75, text + 8, glyphSize.width() + arrow + 8}),
                     qMax(25, glyphSize.height() + glyphTop() + metrics.height() + 6));
    const int glyphSpace =
        glyphSize.isEmpty() ? 0 : glyphSize.width() + glyphLeft() + GlyphCaptionGap + arrow;
    return QSize(qMax(75, text + glyphSpace + 12),
                 std::max({25, metrics.height() + 8, glyphSize.height() + 4}));
}

void TSimpleKelvraButton::click() {
    pressAndClick(false);
}

void TSimpleKelvraButton::pressAndClick(bool fromKeyboard) {
    if (!isEnabled())
        return;
    // An OnClick handler may delete the button, for example by closing its window, so each later
    // step asks self first.
    QPointer<TSimpleKelvraButton> self(this);
    m_look = Look::Down;
    // Paints at once: update would wait for the event loop, and the pressed look would not show
    // while the handler runs.
    repaint();
    emit OnClick();
    if (self && fromKeyboard)
        emit OnShortcutPress();
    if (self)
        showLook(Look::Up);
}

// A mouse-over or on-state image alone does not switch modes; the button then stays in plain
// colours.
bool TSimpleKelvraButton::imageMode() const {
    return !m_buttonUpImage.isNull() || !m_buttonDownImage.isNull();
}

// A press wins over the on state, and the on state over the mouse. A button that is on but has no
// on-state image still reacts to the mouse.
const QPixmap& TSimpleKelvraButton::faceImage() const {
    if (m_look == Look::Down)
        return m_buttonDownImage;
    if (onState() && !m_onStateImage.isNull())
        return m_onStateImage;
    if (m_look == Look::MouseOver && !m_mouseOverImage.isNull())
        return m_mouseOverImage;
    return m_buttonUpImage;
}

// In image mode the disabled face is made from the up image, so without one there is nothing to
// dim and a null image is returned.
QImage TSimpleKelvraButton::composeDisabledFace() const {
    if (imageMode() && m_buttonUpImage.isNull())
        return QImage();
    QImage face = compose(false);
    KelvraPaint::disableLook(face, DisabledTintStrength, *this);
    return face;
}

QImage TSimpleKelvraButton::compose(bool enabled) const {
    const bool pressed = enabled && m_look == Look::Down;
    QImage canvas = KelvraPaint::newCanvas(*this);
    QPainter painter(&canvas);
    paintFace(painter, enabled, pressed);
    // Painting has to be finished before the image leaves the function; the painter itself would
    // live until after the return value is made.
    painter.end();
    return canvas;
}

// The order of drawing is the stacking order: the focus frame comes last and covers the mouse-over
// frame, which uses the same rectangle.
void TSimpleKelvraButton::paintFace(QPainter& painter, bool enabled, bool pressed) const {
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
    if (!caption().isEmpty())
        drawCaption(painter, enabled, pressed);
    if (m_look == Look::MouseOver && m_drawMouseOverRect)
        KelvraPaint::frame(painter, rect(), m_mouseOverRectColor);
    if (hasFocusFlag() && enabled && m_drawFocus)
        KelvraPaint::frame(painter, rect(), focusColor());
}

// In a button 80 wide, a 16 pixel glyph with glyphLeft 4 starts at x 4 for GLEFT, at 80 - 16 - 4 =
// 60 for GRIGHT and at 40 - 8 = 32 for GTOP.
void TSimpleKelvraButton::drawGlyph(QPainter& painter, bool pressed) const {
    const QPixmap& shown = onState() && !glyphHigh().isNull() ? glyphHigh() : glyph();
    const QSize size = KelvraPaint::logicalSize(shown);
    int left = glyphLeft();
    if (m_glyphAlign == TSimpleKelvraButtonGlyphAlign::GRIGHT)
        left = width() - size.width() - glyphLeft();
    else if (m_glyphAlign == TSimpleKelvraButtonGlyphAlign::GTOP)
        left = width() / 2 - size.width() / 2;
    QPoint at(left, glyphTop());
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
    draw(shown, at);
    // The arrow starts one pixel right of the glyph and halfway down it: a 16 by 16 glyph at (4,
    // 4) puts it at (21, 12).
    draw(m_glyphArrow, at + QPoint(size.width() + 1, size.height() / 2));
}

void TSimpleKelvraButton::drawCaption(QPainter& painter, bool enabled, bool pressed) const {
    QRect area = rect();
    const QSize glyphSize = KelvraPaint::logicalSize(glyph());
    if (!glyph().isNull()) {
        // A 16 pixel glyph with glyphLeft 4 takes 16 + 4 + 4 = 24 pixels, so a button 100 wide
        // leaves 76 for the caption.
        const int glyphSpace = glyphSize.width() + glyphLeft() + GlyphCaptionGap;
        if (m_glyphAlign == TSimpleKelvraButtonGlyphAlign::GLEFT)
            area.setLeft(area.left() + glyphSpace);
        else if (m_glyphAlign == TSimpleKelvraButtonGlyphAlign::GRIGHT)
            area = QRect(0, 0, width() - glyphSpace, height());
    }
    // setTop and setLeft move one edge and keep the opposite one, so the offsets shrink the area.
    // As the text is centred vertically, a textOffsetY of 4 lowers it by about 2; textOffsetX
    // moves left-aligned text fully, centred text by half and right-aligned text not at all.
    area.setTop(area.top() + m_textOffsetY);
    area.setLeft(area.left() + m_textOffsetX);
    if (m_glyphAlign == TSimpleKelvraButtonGlyphAlign::GTOP && !glyph().isNull())
        area.setTop(area.top() + glyphSize.height() + glyphTop());
    if (pressed)
        area.translate(1, 1);
    if (!enabled)
        area.translate(-1, -1);

    const QFontMetrics metrics(font());
    // Cut once the width is final, as the room left decides where the ellipsis goes.
    // TextShowMnemonic is given here and to drawText so that both treat the & alike.
    const QString shown = metrics.elidedText(caption(), Qt::ElideRight, area.width(), Qt::TextShowMnemonic);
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

void TSimpleKelvraButton::showLook(Look look) {
    m_look = look;
    update();
}

// Leaves the pressed look alone. After a drag out and back in, mouseLeft has already set Up, so
// the button shows MouseOver, yet a release there still clicks because m_pressStarted is kept.
void TSimpleKelvraButton::mouseEntered() {
    if (isEnabled() && m_look != Look::Down)
        showLook(Look::MouseOver);
}

void TSimpleKelvraButton::mouseLeft() {
    if (isEnabled() && m_look != Look::Up)
        showLook(Look::Up);
}

// now is null when the whole application loses focus, and that resets the look as well.
void TSimpleKelvraButton::focusMoved(QWidget* now) {
    if (now != this && m_look != Look::Up)
        showLook(Look::Up);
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
    // Reads and clears the flag before the exit for a release outside, so a press cannot count for
    // a later release.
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
    // The click handler may have hidden the button; it then does not ask for focus.
    if (isVisible())
        setFocus(Qt::MouseFocusReason);
    emit OnButtonMouseUp();
}

// Qt sends press, release, double click, release. This handler leaves m_pressStarted false, so the
// second release emits OnButtonMouseUp but no second OnClick.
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
