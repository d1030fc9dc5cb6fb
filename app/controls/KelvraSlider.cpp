/*
 * Draws a horizontal or vertical slider and turns mouse and keyboard input into a position. Two
 * values are kept side by side: the position in the caller's range, and a percentage that alone
 * decides where the knob is drawn. Changes to the look go through restyle, which drops the cached
 * disabled face and asks for a repaint; the enabled face is composed anew on each paint. Signals
 * come from user actions and moveTo, not from setPosition, and a handler may destroy the slider,
 * so code that uses it after a signal first checks that it still exists.
 */
#include "KelvraSlider.h"

#include "KelvraAccessible.h"

#include "KelvraPaint.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <optional>

namespace {

constexpr int DisabledTintStrength = 60;

// Like qBound, but a range whose ends are the wrong way round gives its lower end.
int clampTo(int value, int low, int high) {
    // With low 10 and high 0 every value gives 10.
    return qMax(low, qMin(high, value));
}

// The step a navigation key moves the position by, or nothing for other keys.
std::optional<int> keyStep(int key, int position, int min, int max, int line, int page) {
    // Up and left lower the position, down and right raise it. The result may leave the range;
    // moveTo clamps it.
    switch (key) {
    case Qt::Key_PageUp:
        return position - page;
    case Qt::Key_PageDown:
        return position + page;
    case Qt::Key_End:
        return max;
    case Qt::Key_Home:
        return min;
    case Qt::Key_Left:
    case Qt::Key_Up:
        return position - line;
    case Qt::Key_Right:
    case Qt::Key_Down:
        return position + line;
    default:
        return std::nullopt;
    }
}

bool reportsKeyRelease(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Escape:
        return false;
    default:
        // While a key is held, auto-repeat can send releases too; skipping them leaves one report,
        // at the real release.
        return !event.isAutoRepeat();
    }
}

} // namespace

TKelvraSlider::TKelvraSlider(QWidget* parent) : QWidget(parent) {
    resize(150, 20);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_backColor = palette().color(QPalette::Button);
    KelvraAccessible::InstallFactory();
}

void TKelvraSlider::setSliderType(TKelvraSliderType type) {
    m_type = type;
    updateGeometry();
    restyle();
}

void TKelvraSlider::setKnobPicture(const QPixmap& knob) {
    m_knob = knob;
    updateGeometry();
    restyle();
}

void TKelvraSlider::setKnobTransparent(bool transparent) {
    m_knobTransparent = transparent;
    restyle();
}

void TKelvraSlider::setBackColor(QColor colour) {
    m_backColor = colour;
    restyle();
}

void TKelvraSlider::setBackGroundImage(const QPixmap& image) {
    m_backGroundImage = image;
    restyle();
}

void TKelvraSlider::setShowBorder(bool show) {
    m_showBorder = show;
    restyle();
}

// A value outside the range is dropped, not clamped: with 0 to 100 and position 40, setting 150
// leaves 40. percentFromPosition still pulls the old position in if the range has shrunk.
void TKelvraSlider::setPosition(int position) {
    const int before = m_position;
    if (position >= m_min && position <= m_max)
        m_position = position;
    percentFromPosition();
    restyle();
    if (m_position != before)
        KelvraAccessible::NotifyValueChanged(this, m_position);
}

// The route for keyboard moves. Unlike setPosition it clamps, and it notifies and signals even
// when the position stays the same, as with a key pressed at the end of the range.
void TKelvraSlider::moveTo(int position) {
    m_position = qBound(m_min, position, m_max);
    percentFromPosition();
    restyle();
    KelvraAccessible::NotifyValueChanged(this, m_position);
    QPointer<TKelvraSlider> self(this);
    emit OnChange();
    if (self)
        emit OnScroll(ScrollPosition, m_position);
}

void TKelvraSlider::setMin(int min) {
    m_min = min;
    restyle();
}

void TKelvraSlider::setMax(int max) {
    m_max = max;
    restyle();
}

void TKelvraSlider::setShowTrail(bool show) {
    m_showTrail = show;
    restyle();
}

void TKelvraSlider::setTrailColor(QColor colour) {
    m_trailColor = colour;
    restyle();
}

void TKelvraSlider::setTabStop(bool tabStop) {
    setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
}

QSize TKelvraSlider::sizeHint() const {
    const QSize knob = KelvraPaint::logicalSize(m_knob);
    if (m_type == TKelvraSliderType::H_SLIDER)
        return QSize(150, qMax(20, knob.height()));
    return QSize(qMax(20, knob.width()), 150);
}

void TKelvraSlider::percentFromPosition() {
    m_position = clampTo(m_position, m_min, m_max);
    // An empty range would divide by zero, so the knob keeps its last percentage.
    if (m_max == m_min)
        return;
    m_percent = qBound(0, KelvraPaint::roundHalfEven(m_position * 100.0 / (m_max - m_min)), 100);
}

// Both values come straight from the pixel, so the knob follows the mouse instead of jumping
// between steps: at width 150 and range 0 to 4, pixel 50 gives 33 percent but position 1. Drags
// beyond the ends are clamped.
void TKelvraSlider::moveToPoint(QPoint point) {
    const bool horizontal = m_type == TKelvraSliderType::H_SLIDER;
    const int length = horizontal ? width() : height();
    if (length <= 0)
        return;
    const int along = horizontal ? point.x() : point.y();
    m_percent = qBound(0, KelvraPaint::roundHalfEven(along * 100.0 / length), 100);
    m_position = clampTo(KelvraPaint::roundHalfEven(double(along) * (m_max - m_min) / length), m_min, m_max);
}

void TKelvraSlider::restyle() {
    m_disabledValid = false;
    update();
}

void TKelvraSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isEnabled()) {
        painter.drawImage(QPoint(0, 0), composeFace(true));
        return;
    }
    if (!m_disabledValid) {
        m_disabledImage = composeFace(false);
        m_disabledValid = true;
    }
    painter.drawImage(QPoint(0, 0), m_disabledImage);
}

QImage TKelvraSlider::composeFace(bool enabled) const {
    QImage canvas = KelvraPaint::newCanvas(*this);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(rect(), m_backColor);
        KelvraPaint::stretch(painter, rect(), m_backGroundImage);
        if (m_type == TKelvraSliderType::H_SLIDER)
            drawHorizontal(painter);
        else
            drawVertical(painter);
    }
    // Works on the finished pixels, so it comes after the painter is closed; the border is added
    // later and keeps its black.
    if (!enabled)
        KelvraPaint::disableLook(canvas, DisabledTintStrength, *this);
    if (enabled && m_hasFocus)
        KelvraPaint::dottedFocusFrame(canvas);
    if (m_showBorder) {
        QPainter painter(&canvas);
        KelvraPaint::frame(painter, rect(), Qt::black);
    }
    return canvas;
}

void TKelvraSlider::drawHorizontal(QPainter& painter) const {
    const int w = width();
    const int h = height();
    const bool drawnGroove = m_backGroundImage.isNull();
    if (drawnGroove) {
        painter.fillRect(QRect(0, h / 2 - 2, w, 1), QColor(128, 128, 128));
        painter.fillRect(QRect(0, h / 2 + 1, w, 1), Qt::white);
    }
    // With a background picture the channel is taken to lie along the top edge, so the trail
    // covers rows 1 and 2; with the drawn groove at height 20 it covers rows 9 and 10.
    const int grooveY = drawnGroove ? h / 2 - 2 : 0;
    const int knobWidth = KelvraPaint::logicalSize(m_knob).width();
    // Centres the knob on the percentage, then keeps it inside: at width 150 and knob 11, 50
    // percent gives 70 and 100 percent gives 139. A knob wider than the slider starts at 0.
    const int knobLeft =
        qMax(0, qMin(w - knobWidth, KelvraPaint::roundHalfEven(w * m_percent / 100.0) - knobWidth / 2));
    // A 2-pixel trail inside the groove, between its two lines.
    if (m_showTrail)
        painter.fillRect(QRect(0, grooveY + 1, knobLeft, 2), m_trailColor);
    drawKnob(painter, QPoint(knobLeft, 0));
}

void TKelvraSlider::drawVertical(QPainter& painter) const {
    const int w = width();
    const int h = height();
    const bool drawnGroove = m_backGroundImage.isNull();
    if (drawnGroove) {
        painter.fillRect(QRect(w / 2 - 2, 0, 1, h), QColor(128, 128, 128));
        painter.fillRect(QRect(w / 2 + 1, 0, 1, h), Qt::white);
    }
    const int grooveX = drawnGroove ? w / 2 - 2 : 0;
    const int knobHeight = KelvraPaint::logicalSize(m_knob).height();
    // Percentages grow downwards, so the trail runs from the top edge to the knob.
    const int knobTop =
        qMax(0, qMin(h - knobHeight, KelvraPaint::roundHalfEven(h * m_percent / 100.0) - knobHeight / 2));
    if (m_showTrail)
        painter.fillRect(QRect(grooveX + 1, 0, 2, knobTop), m_trailColor);
    drawKnob(painter, QPoint(0, knobTop));
}

void TKelvraSlider::drawKnob(QPainter& painter, QPoint at) const {
    if (m_knob.isNull())
        return;
    const QRect target(at, KelvraPaint::logicalSize(m_knob));
    if (m_knobTransparent)
        painter.drawImage(target, KelvraPaint::keyedByTopLeft(m_knob));
    else
        painter.drawPixmap(target, m_knob);
}

void TKelvraSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // Accepted so that the release of the right button comes here too.
        event->setAccepted(event->button() == Qt::RightButton);
        return;
    }
    QPointer<TKelvraSlider> self(this);
    emit OnMouseDown();
    if (!self)
        return;
    setFocus(Qt::MouseFocusReason);
    // Set by hand as well, since setFocus brings no focusInEvent when the slider already has the
    // focus or its window is inactive.
    m_hasFocus = true;
    moveToPoint(event->position().toPoint());
    m_captured = true;
    restyle();
}

void TKelvraSlider::mouseMoveEvent(QMouseEvent* event) {
    // The left button must be the only one down; a second button pauses the drag.
    if (!m_captured || event->buttons() != Qt::LeftButton)
        return;
    moveToPoint(event->position().toPoint());
    restyle();
    emit OnScroll(ScrollPosition, m_position);
}

void TKelvraSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        emit OnMouseReleased();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    QPointer<TKelvraSlider> self(this);
    // Listeners are told before the release point is taken, so they read the position of the last
    // press or move.
    emit OnChange();
    if (self)
        emit OnMouseReleased();
    if (!self)
        return;
    moveToPoint(event->position().toPoint());
    m_captured = false;
    restyle();
}

void TKelvraSlider::keyPressEvent(QKeyEvent* event) {
    const auto moved = keyStep(event->key(), m_position, m_min, m_max, m_lineSize, m_pageSize);
    if (!moved) {
        QWidget::keyPressEvent(event);
        return;
    }
    moveTo(*moved);
}

void TKelvraSlider::keyReleaseEvent(QKeyEvent* event) {
    if (reportsKeyRelease(*event))
        emit OnKeyReleased();
    else
        QWidget::keyReleaseEvent(event);
}

void TKelvraSlider::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_hasFocus = true;
    restyle();
}

void TKelvraSlider::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_hasFocus = false;
    restyle();
}

void TKelvraSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Qt repaints after a resize by itself, so only the cached face, now of the wrong size, is
    // dropped.
    m_disabledValid = false;
}

void TKelvraSlider::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A disabled widget gets no release event, so a drag would otherwise still be open when it
        // is enabled again.
        m_captured = false;
        restyle();
    } else if (event->type() == QEvent::PaletteChange) {
        restyle();
    }
}
