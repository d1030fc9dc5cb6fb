/*
 * Builds the titled panel and the ready-made controls from which windows are put together. The
 * Make functions create their control under the given parent, so Qt deletes it with that parent.
 * Buttons and sliders come back disabled, and their owner has to enable them. SkinPanel sets the
 * palette its children inherit and paints its own surface and title strip.
 */
#include "SkinWidgets.h"

#include "KelvraButton.h"
#include "KelvraProgress.h"
#include "SimpleKelvraButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Without the :disabled rule a disabled display would keep the bright text of the first rule.
constexpr char kTimeDisplayStyle[] = R"(
QLineEdit {
    background: #0b0d10;
    color: #5dff8a;
    border: 1px solid #0b0c0f;
    border-radius: 3px;
    font-family: "DejaVu Sans Mono", monospace;
    font-size: 17px;
    font-weight: bold;
    padding: 1px 4px;
}
QLineEdit:disabled { color: #3fbf64; }
)";

// The name a screen reader gives a picture button of the transport row.
QString pictureName(KelvraSkin::Glyph glyph) {
    using KelvraSkin::Glyph;
    // A glyph without a case gets an empty accessible name, so a new transport picture needs its
    // own case here.
    switch (glyph) {
    case Glyph::Record:
        return QStringLiteral("Record");
    case Glyph::Stop:
        return QStringLiteral("Stop");
    case Glyph::Play:
        return QStringLiteral("Play");
    case Glyph::Pause:
        return QStringLiteral("Pause");
    case Glyph::Rewind:
        return QStringLiteral("Rewind");
    case Glyph::Forward:
        return QStringLiteral("Forward");
    default:
        return QString();
    }
}

} // namespace

SkinPanel::SkinPanel(const QString& title, const char* name, QWidget* parent)
    : QWidget(parent), title_(title) {
    setObjectName(QLatin1String(name));
    setAccessibleName(title);
    // Children inherit this palette, which is how they come by the panel's colour; the panel's own
    // surface is drawn in paintEvent.
    QPalette surface = palette();
    surface.setColor(QPalette::Window, KelvraSkin::panelColour());
    setPalette(surface);
    body = new QVBoxLayout(this);
    // The top margin of 24 + 8 = 32 pixels keeps the children clear of the title strip.
    body->setContentsMargins(10, kTitleHeight + 8, 10, 8);
    body->setSpacing(6);
}

void SkinPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward puts the one pixel outline on pixel centres, so antialiasing does not
    // smear its straight sides over two rows.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(KelvraSkin::windowColour().darker(160));
    painter.setBrush(KelvraSkin::panelColour());
    painter.drawRoundedRect(frame, 6, 6);

    // The strip needs round corners at the top and a straight lower edge. A rounded rectangle from
    // y 1 to 31 loses everything from y 24 down, its lower corners included, and what is left ends
    // flat at 24.
    QPainterPath strip;
    strip.addRoundedRect(QRectF(1, 1, width() - 2, kTitleHeight + 6), 5, 5);
    QPainterPath lower;
    lower.addRect(QRectF(1, kTitleHeight, width() - 2, 8));
    QLinearGradient shade(0, 0, 0, kTitleHeight);
    shade.setColorAt(0, KelvraSkin::panelColour().lighter(150));
    shade.setColorAt(1, KelvraSkin::panelColour().lighter(115));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawPath(strip.subtracted(lower));
    painter.setPen(KelvraSkin::accentColour());
    // y 24.5 is the middle of the pixel row right under the strip, which keeps the line sharp.
    painter.drawLine(QPointF(8, kTitleHeight + 0.5), QPointF(width() - 8, kTitleHeight + 0.5));

    QFont heading = font();
    heading.setBold(true);
    painter.setFont(heading);
    painter.setPen(KelvraSkin::textColour());
    painter.drawText(QRect(10, 0, width() - 20, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft, title_);
}

namespace KelvraSkin {

TKelvraButton* MakeButton(QWidget* parent, const QString& caption, const char* name, Glyph glyph) {
    auto* button = new TKelvraButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setCaption(caption);
    KelvraSkin::styleButton(*button);
    KelvraSkin::setButtonGlyph(*button, glyph);
    // Caption, style and glyph have to be in place before the hint is read; a longer caption set
    // later does not raise this minimum.
    button->setMinimumSize(button->sizeHint());
    button->setEnabled(false);
    return button;
}

TKelvraButton* MakeToggleButton(QWidget* parent, const QString& caption, const char* name, Glyph glyph) {
    auto* button = MakeButton(parent, caption, name, glyph);
    button->setCheckable(true);
    return button;
}

TKelvraButton* MakeTransportButton(QWidget* parent, const char* name, Glyph glyph, const QString& hint) {
    auto* button = MakeButton(parent, QString(), name, glyph);
    button->setToolTip(hint);
    button->setAccessibleName(pictureName(glyph));
    // Replaces the minimum size that MakeButton took from the hint, so the buttons of the row are
    // all alike.
    button->setFixedSize(40, 28);
    return button;
}

TSimpleKelvraButton* MakeLinkButton(QWidget* parent, const QString& caption, const char* name,
                                    bool dropDown) {
    auto* button = new TSimpleKelvraButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setCaption(caption);
    KelvraSkin::styleLinkButton(*button, dropDown);
    // Adds room beside the hint: a hint 75 wide gives a minimum of 91 with the drop-down arrow and
    // 83 without.
    button->setMinimumSize(button->sizeHint() + QSize(dropDown ? 16 : 8, 0));
    button->setCursor(Qt::PointingHandCursor);
    button->setEnabled(false);
    return button;
}

TKelvraProgress* MakeLevelMeter(QWidget* parent, const char* name) {
    auto* meter = new TKelvraProgress(parent);
    meter->setObjectName(QLatin1String(name));
    KelvraSkin::styleLevelMeter(*meter, TKelvraProgressType::LEVEL_METER);
    // The height is fixed but the width has just a lower limit, so a layout can stretch the meter
    // sideways.
    meter->setFixedHeight(10);
    meter->setMinimumWidth(120);
    return meter;
}

TKelvraSlider* MakeSlider(QWidget* parent, TKelvraSliderType type, const char* name, const QString& hint) {
    auto* slider = new TKelvraSlider(parent);
    slider->setObjectName(QLatin1String(name));
    slider->setSliderType(type);
    slider->setMin(0);
    slider->setMax(100);
    KelvraSkin::styleSlider(*slider);
    slider->setToolTip(hint);
    slider->setEnabled(false);
    return slider;
}

QLineEdit* MakeTimeDisplay(QWidget* parent, const char* name, const QString& mask) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setStyleSheet(QLatin1String(kTimeDisplayStyle));
    // The mask goes first so that the text is fitted into it; digits and separators of the text
    // have to match the mask.
    edit->setInputMask(mask);
    edit->setText(QStringLiteral("000:00:00"));
    // The user can neither type here nor give it focus, while setText still works on a read-only
    // edit.
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFixedWidth(110);
    return edit;
}

QLabel* MakeCaption(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    // Works on a copy of the palette and writes the disabled text colour into every colour group,
    // so the label looks muted although it is enabled.
    QPalette muted = label->palette();
    muted.setColor(QPalette::WindowText, muted.color(QPalette::Disabled, QPalette::WindowText));
    label->setPalette(muted);
    return label;
}

// Both meters must exist, as they are used without a null check. The layout makes them children of
// box, so they are destroyed with it, whatever parent they were made with.
QWidget* MeterPair(QWidget* parent, TKelvraProgress* left, TKelvraProgress* right) {
    if (left->accessibleName().isEmpty())
        left->setAccessibleName(QStringLiteral("Left level"));
    if (right->accessibleName().isEmpty())
        right->setAccessibleName(QStringLiteral("Right level"));
    auto* box = new QWidget(parent);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->addWidget(MakeCaption(box, QStringLiteral("L")), 0, 0);
    grid->addWidget(left, 0, 1);
    grid->addWidget(MakeCaption(box, QStringLiteral("R")), 1, 0);
    grid->addWidget(right, 1, 1);
    // The meters take the spare width, and the letters stay narrow.
    grid->setColumnStretch(1, 1);
    return box;
}

} // namespace KelvraSkin
