/*
 * Paints a progress control in one of four looks and keeps the values behind them. The setters
 * store or apply a value and ask for a repaint; paintEvent then builds the face on an off-screen
 * canvas, background first, then the look chosen by the type, then text and border. The level
 * meters and the marquee also advance their own state while painting, so for them a repaint is a
 * step of the animation and not just a redraw.
 */
#include "KelvraProgress.h"

#include "KelvraAccessible.h"

#include "KelvraPaint.h"

#include <QPainter>

TKelvraProgress::TKelvraProgress(QWidget* parent) : QWidget(parent) {
    resize(sizeHint());
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_backColor = palette().color(QPalette::Button);
    QPalette whiteText = palette();
    whiteText.setColor(QPalette::WindowText, Qt::white);
    setPalette(whiteText);
    m_marqueeTimer.setInterval(100);
    connect(&m_marqueeTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    KelvraAccessible::InstallFactory();
}

void TKelvraProgress::setProgressType(TKelvraProgressType type) {
    m_type = type;
    update();
}

void TKelvraProgress::setProgressImage(const QPixmap& image) {
    m_progressImage = image;
    update();
}

// The repaint is requested even for an unchanged value, which lets the marker of a level meter
// drop to the current fill. Accessibility clients hear only of real changes, so 120 after 100 is
// silent.
void TKelvraProgress::setProgress(int percent) {
    const int before = m_progress;
    m_progress = qBound(0, percent, 100);
    update();
    if (m_progress != before)
        KelvraAccessible::NotifyValueChanged(this, m_progress);
}

void TKelvraProgress::setBackColor(QColor colour) {
    m_backColor = colour;
    update();
}

void TKelvraProgress::setBackGroundImage(const QPixmap& image) {
    m_backGroundImage = image;
    update();
}

void TKelvraProgress::setPingPongTimerEnabled(bool enabled) {
    if (enabled)
        m_marqueeTimer.start();
    else
        m_marqueeTimer.stop();
    update();
}

void TKelvraProgress::setShowPercentage(bool show) {
    m_showPercentage = show;
    update();
}

void TKelvraProgress::setShowBorder(bool show) {
    m_showBorder = show;
    update();
}

void TKelvraProgress::setGapBetweenBlocks(int pixels) {
    m_gapBetweenBlocks = pixels;
    update();
}

void TKelvraProgress::setCountOfBlocks(int count) {
    m_countOfBlocks = count;
    update();
}

void TKelvraProgress::setTimerInterval(unsigned milliseconds) {
    m_marqueeTimer.setInterval(int(milliseconds));
    update();
}

void TKelvraProgress::paintEvent(QPaintEvent*) {
    QImage canvas = KelvraPaint::newCanvas(*this);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(rect(), m_backColor);
        KelvraPaint::stretch(painter, rect(), m_backGroundImage);
        switch (m_type) {
        case TKelvraProgressType::NORMAL:
            drawBlocks(painter);
            break;
        case TKelvraProgressType::LEVEL_METER:
            drawLevelMeter(painter);
            break;
        case TKelvraProgressType::LEVEL_METER_V:
            drawVerticalLevelMeter(painter);
            break;
        case TKelvraProgressType::PING_PONG:
            drawMarquee(painter);
            break;
        }
        if (m_showPercentage)
            drawPercentage(painter);
        if (m_showBorder)
            KelvraPaint::frame(painter, rect(), Qt::black);
    }
    QPainter(this).drawImage(QPoint(0, 0), canvas);
}

void TKelvraProgress::drawBlocks(QPainter& painter) const {
    const int block = KelvraPaint::logicalSize(m_progressImage).width();
    // A missing picture has width 0, which would be a divisor below.
    if (m_progress <= 0 || block <= 0)
        return;
    // progress / 100 * (W / block) blocks, kept in integers: whole blocks, then the part of one.
    const int scaled = m_progress * width();
    // With width 200, a 12-pixel block and 50 percent, scaled is 10000: 8 whole blocks, and the
    // remaining 400 gives a part of 4 pixels.
    const int whole = scaled / (100 * block);
    const int part = scaled % (100 * block) / 100;
    const int h = height();
    int end = 0;
    for (int i = 0; i < whole; ++i) {
        if (i == 0) {
            KelvraPaint::stretch(painter, QRect(0, 0, block, h), m_progressImage);
            end = block;
        } else {
            // Later blocks start late by the gap but keep their right edge on a multiple of the
            // block width: with block 12 and gap 2, block 1 covers 14 to 23.
            const int left = i * block + m_gapBetweenBlocks;
            KelvraPaint::stretch(painter, QRect(left, 0, i * block + block - left, h), m_progressImage);
            end = i * block + block + m_gapBetweenBlocks;
        }
    }
    if (part > 0)
        KelvraPaint::stretch(painter, QRect(end, 0, part, h), m_progressImage);
}

void TKelvraProgress::drawLevelMeter(QPainter& painter) {
    if (m_progress <= 0)
        return;
    const int fill = width() * m_progress / 100;
    painter.save();
    // The clip reveals the lit share of a picture stretched over the full control, so its segments
    // stay in place as the value changes. It is lifted before the marker is drawn, which can lie
    // outside it.
    painter.setClipRect(QRect(0, 0, fill, height()));
    KelvraPaint::stretch(painter, rect(), m_progressImage);
    painter.restore();
    // After a drop from 80 to 30 pixels the marker is drawn at 80 once, then 30 is remembered for
    // the next repaint.
    m_previousFill = qMax(m_previousFill, fill);
    painter.fillRect(QRect(m_previousFill, 0, 1, height()), Qt::white);
    m_previousFill = fill;
}

void TKelvraProgress::drawVerticalLevelMeter(QPainter& painter) {
    if (m_progress <= 0)
        return;
    const int h = height();
    const int fill = h * m_progress / 100;
    painter.save();
    // Fills from the bottom: at height 100 and 30 percent, rows 70 to 99 are lit.
    painter.setClipRect(QRect(0, h - fill, width(), fill));
    KelvraPaint::stretch(painter, rect(), m_progressImage);
    painter.restore();
    m_previousFill = qMax(m_previousFill, fill);
    painter.fillRect(QRect(0, h - m_previousFill, width(), 1), Qt::white);
    m_previousFill = fill;
}

// The position carries over between repaints, and wrapping is tested only before a run. At width
// 100, block 12, gap 2 and 4 blocks the runs start at 0, then 56, then at 0 again, since 112 is
// past the edge.
void TKelvraProgress::drawMarquee(QPainter& painter) {
    if (!m_marqueeTimer.isActive())
        return;
    if (m_marqueePosition >= width())
        m_marqueePosition = 0;
    const int block = KelvraPaint::logicalSize(m_progressImage).width();
    for (int i = 0; i < m_countOfBlocks; ++i) {
        KelvraPaint::stretch(painter, QRect(m_marqueePosition, 0, block, height()), m_progressImage);
        m_marqueePosition += block + m_gapBetweenBlocks;
    }
}

void TKelvraProgress::drawPercentage(QPainter& painter) const {
    const QString text = QString::number(m_progress) + QStringLiteral(" %");
    const QFontMetrics metrics(font());
    const QSize size(metrics.horizontalAdvance(text), metrics.height());
    const QPoint at(width() / 2 - size.width() / 2, height() / 2 - size.height() / 2);
    painter.save();
    painter.setClipRect(rect());
    // The painter works on an image, so the widget's font has to be set explicitly.
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(at, size), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.restore();
}
