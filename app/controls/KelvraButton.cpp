/*
 * Paints the button by composing a fresh image from the picture triplets, the glyph, the caption
 * and the focus frame, and turns mouse and program input into OnClick. The base class asks for a
 * face when it paints; compose() picks the triplet from m_look and onState(), and paintFace() lays
 * the parts over each other. Mouse handlers mostly just change m_look, while the release and
 * click() go through doClick(), the one place that ends a dialog and emits the signal. Since a
 * handler of that signal may destroy the button, both callers check a QPointer before touching
 * members again.
 */
#include "KelvraButton.h"

#include "KelvraPaint.h"

#include <QDialog>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {

constexpr int DisabledGreyStrength = 60;

// The widget whose direct children are "the buttons placed on the form".
QWidget* formClientArea(QWidget* form) {
    // A main window keeps its contents inside the central widget, so its own direct children would
    // not include the buttons.
    if (auto* mainWindow = qobject_cast<QMainWindow*>(form); mainWindow && mainWindow->centralWidget())
        return mainWindow->centralWidget();
    return form;
}

} // namespace

TKelvraButton::TKelvraButton(QWidget* parent) : KelvraButtonBase(parent) {}

void TKelvraButton::setImage(Image which, const QPixmap& picture) {
    m_images[which] = picture;
    // The whole set is copied on each call, not just the changed picture, so siblings also receive
    // images assigned before the flag was switched on.
    if (m_affectOtherControls)
        copyImagesToSiblings();
    restyle();
}

void TKelvraButton::setGlyphAlign(TKelvraButtonGlyphAlign align) {
    m_glyphAlign = align;
    restyle();
}

void TKelvraButton::setAffectOtherControls(bool affect) {
    // Setting the flag copies nothing by itself; the next setImage does.
    m_affectOtherControls = affect;
    restyle();
}

QSize TKelvraButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The accelerator mark takes no room on screen, so it is left out of the measurement. A text
    // 100 wide with a 16 wide glyph at 4 gives 100 + 20 + 24 = 144; a text of 40 without a glyph
    // gives 64 and is raised to 75.
    const int text = metrics.horizontalAdvance(QString(caption()).remove(QLatin1Char('&')));
    const int glyphSpace = glyph().isNull() ? 0 : KelvraPaint::logicalSize(glyph()).width() + glyphLeft();
    return QSize(qMax(75, text + glyphSpace + 24), qMax(25, metrics.height() + 10));
}

void TKelvraButton::click() {
    QPointer<TKelvraButton> self(this);
    m_look = Look::Down;
    // repaint() draws at once, whereas update() would wait for the event loop and the pressed look
    // would not show while the handler runs.
    repaint();
    doClick();
    if (self)
        setLook(Look::Normal);
}

void TKelvraButton::doClick() {
    if (!isEnabled())
        return;
    if (m_modalResult != 0) {
        // In a window that is not a dialog the modal result has no effect and only the signal
        // follows.
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            dialog->done(m_modalResult);
    }
    emit OnClick();
}

// One missing picture is enough for compose() to return a null image, so a button appears only
// when its set is complete.
bool TKelvraButton::hasAllImages() const {
    return std::none_of(m_images.begin(), m_images.end(), [](const QPixmap& p) { return p.isNull(); });
}

QImage TKelvraButton::composeFace() const {
    return compose(true);
}

QImage TKelvraButton::composeDisabledFace() const {
    QImage face = compose(false);
    if (!face.isNull())
        KelvraPaint::greyImage(face, DisabledGreyStrength);
    return face;
}

QImage TKelvraButton::compose(bool enabled) const {
    if (!hasAllImages())
        return QImage();
    // Pressed wins over lit, and a disabled button uses the normal triplet even when onState() is
    // set.
    const bool pressed = enabled && m_look == Look::Down;
    int first = NormalLeftImage;
    if (pressed)
        first = DownLeftImage;
    else if (enabled && onState())
        first = HighLeftImage;

    QImage canvas = KelvraPaint::newCanvas(*this);
    QPainter painter(&canvas);
    paintFace(painter, first, enabled, pressed);
    // The painter has to finish before the canvas leaves this function, as an image must not be
    // moved away under an active painter.
    painter.end();
    return canvas;
}

void TKelvraButton::paintFace(QPainter& painter, int first, bool enabled, bool pressed) const {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int w = width();
    const int h = height();
    // The cap width comes from the normal left picture for all looks and both ends, so the joints
    // stay put when the look changes. Limiting it to a fifth keeps room for the middle: at width
    // 100 a 30 wide cap shrinks to 20, leaving 60.
    const int cap = qMin(KelvraPaint::logicalSize(m_images[NormalLeftImage]).width(), w / 5);
    KelvraPaint::stretch(painter, QRect(0, 0, cap, h), m_images[first]);
    // Adding 1 and 2 relies on the Image enum listing left, middle and right in that order within
    // each look.
    KelvraPaint::stretch(painter, QRect(cap, 0, w - 2 * cap, h), m_images[first + 1]);
    KelvraPaint::stretch(painter, QRect(w - cap, 0, cap, h), m_images[first + 2]);
    drawGlyph(painter, pressed);
    if (!caption().isEmpty())
        drawCaption(painter, enabled, pressed);
    if (enabled && hasFocusFlag())
        KelvraPaint::frame(painter, rect(), focusColor());
}

const QPixmap& TKelvraButton::shownGlyph() const {
    // There is no fallback: a lit button without a glyphHigh picture shows no glyph.
    return onState() ? glyphHigh() : glyph();
}

void TKelvraButton::drawGlyph(QPainter& painter, bool pressed) const {
    const QPixmap& picture = shownGlyph();
    if (picture.isNull())
        return;
    const QSize size = KelvraPaint::logicalSize(picture);
    // For a right-aligned glyph, glyphLeft() is the distance from the right edge: width 100, glyph
    // 16 and distance 4 put it at x = 80.
    QPoint at(m_glyphAlign == TKelvraButtonGlyphAlign::GLEFT ? glyphLeft()
                                                             : width() - size.width() - glyphLeft(),
              glyphTop());
    if (pressed)
        at += QPoint(1, 1);
    painter.drawImage(QRect(at, size), KelvraPaint::keyedByTopLeft(picture));
}

void TKelvraButton::drawCaption(QPainter& painter, bool enabled, bool pressed) const {
    const int glyphSpace = KelvraPaint::logicalSize(shownGlyph()).width() + glyphLeft();
    QRect area = rect();
    if (m_glyphAlign == TKelvraButtonGlyphAlign::GLEFT)
        area.setLeft(area.left() + glyphSpace);
    else
        area = QRect(0, 0, width() - glyphSpace, height());
    if (pressed)
        area.translate(1, 1);
    // The disabled caption sits one pixel up and left, the opposite of the pressed shift. The two
    // shifts cannot meet, since compose() never marks a disabled face as pressed.
    if (!enabled)
        area.translate(-1, -1);

    const QFontMetrics metrics(font());
    // The mnemonic flag makes the cut text keep its accelerator mark, which drawText then turns
    // into an underline.
    const QString shown = metrics.elidedText(caption(), Qt::ElideRight, area.width(), Qt::TextShowMnemonic);
    painter.setFont(font());
    painter.setPen(palette().color(enabled ? QPalette::ButtonText : QPalette::Dark));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, shown);
}

void TKelvraButton::setLook(Look look) {
    m_look = look;
    update();
}

void TKelvraButton::copyImagesToSiblings() {
    QWidget* form = formClientArea(window());
    // A button without a parent is its own window and has no siblings.
    if (form == this)
        return;
    for (auto* other : form->findChildren<TKelvraButton*>(Qt::FindDirectChildrenOnly)) {
        if (other == this)
            continue;
        // Writing the array directly instead of calling setImage keeps a sibling that also has the
        // flag set from copying back without end.
        other->m_images = m_images;
        other->restyle();
    }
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
    // The button may be gone after doClick(), so self is tested before the look and focus are
    // touched.
    QPointer<TKelvraButton> self(this);
    doClick();
    if (!self)
        return;
    setLook(Look::Normal);
    // The handler may have closed or hidden the form, in which case taking the focus makes no
    // sense.
    if (parentShowing())
        setFocus(Qt::MouseFocusReason);
}

void TKelvraButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // Qt sends this event in place of the second press, so the button must go down here too. The
    // release that follows clicks again: a double click emits OnClick twice.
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
