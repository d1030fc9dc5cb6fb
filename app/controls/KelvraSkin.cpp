/*
 * Dresses the controls in the dark skin by handing them resource pictures and colours through
 * their setters. Where a position or a picture depends on the control's size, the style functions
 * register a step with SizeFollower, which runs it at once and again on each resize. Level meter
 * strips and slider backgrounds are composed here from cells and lines, in a geometry that has to
 * match what the progress and slider controls paint over them.
 */
#include "KelvraSkin.h"

#include "KelvraButton.h"
#include "KelvraSlider.h"
#include "SimpleKelvraButton.h"
#include "skin/SkinColours.h"

#include <QEvent>
#include <QPainter>

#include <functional>

namespace KelvraSkin {

namespace {

constexpr int LedWidth = 3;
constexpr int LedPitch = 4;
// The share of the meter's length shown in the safe and in the loud colour; the rest clips.
constexpr double SafeShare = 0.70;
constexpr double LoudShare = 0.88;
constexpr int TrackThickness = 4;
constexpr int GlyphSize = 16;

QPixmap picture(const QString& name) {
    return QPixmap(QStringLiteral(":/kelvra/skin/%1.png").arg(name));
}

// The results are parts of resource names, as in glyph_stopall. The switch has no default, so a
// compiler that checks enums can report a Glyph left out here; the empty string is for values
// outside the enum.
QString glyphName(Glyph which) {
    switch (which) {
    case Glyph::Record:
        return QStringLiteral("record");
    case Glyph::Stop:
        return QStringLiteral("stop");
    case Glyph::Play:
        return QStringLiteral("play");
    case Glyph::Pause:
        return QStringLiteral("pause");
    case Glyph::Rewind:
        return QStringLiteral("rewind");
    case Glyph::Forward:
        return QStringLiteral("forward");
    case Glyph::Check:
        return QStringLiteral("check");
    case Glyph::Cross:
        return QStringLiteral("cross");
    case Glyph::Add:
        return QStringLiteral("add");
    case Glyph::Remove:
        return QStringLiteral("remove");
    case Glyph::Change:
        return QStringLiteral("change");
    case Glyph::Details:
        return QStringLiteral("details");
    case Glyph::Open:
        return QStringLiteral("open");
    case Glyph::Save:
        return QStringLiteral("save");
    case Glyph::Convert:
        return QStringLiteral("convert");
    case Glyph::StopAll:
        return QStringLiteral("stopall");
    case Glyph::Keep:
        return QStringLiteral("keep");
    case Glyph::Help:
        return QStringLiteral("help");
    case Glyph::Source:
        return QStringLiteral("source");
    case Glyph::Settings:
        return QStringLiteral("settings");
    }
    return QString();
}

// Runs a restyling step now and again after every resize of the control (one step per control).
class SizeFollower : public QObject {
  public:
    // A second call for the same control replaces the step instead of adding one, so the last
    // style applied decides. Running it at once covers the present size, as no resize may follow.
    // The follower is a child of the control and dies with it, so the control pointers captured by
    // the steps stay valid as long as the steps can run.
    static void attach(QWidget& control, std::function<void()> restyle) {
        auto* follower = control.findChild<SizeFollower*>(Name, Qt::FindDirectChildrenOnly);
        if (!follower)
            follower = new SizeFollower(control);
        follower->m_restyle = std::move(restyle);
        follower->m_restyle();
    }

  protected:
    // The widget already has its new size when the event is delivered, so the step can read it
    // here. Returning false lets the control handle the resize as well.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            m_restyle();
        return false;
    }

  private:
    static constexpr auto Name = "KelvraSkinSizeFollower";

    explicit SizeFollower(QWidget& control) : QObject(&control) {
        // Without Q_OBJECT the class has no meta-object of its own, so the name is what lets
        // attach find the follower among the control's children.
        setObjectName(QLatin1String(Name));
        control.installEventFilter(this);
    }

    std::function<void()> m_restyle;
};

QPixmap slotImage(const QString& look, const QString& part) {
    return picture(QStringLiteral("button_%1_%2").arg(look, part));
}

// A share of 0.66 is safe, 0.86 loud and 0.90 clip; each limit belongs to the range above it.
QString meterRange(double share) {
    if (share < SafeShare)
        return QStringLiteral("safe");
    return share < LoudShare ? QStringLiteral("loud") : QStringLiteral("clip");
}

QPixmap sliderBackground(TKelvraSliderType type, QSize size) {
    QPixmap image(size);
    image.fill(Qt::transparent);
    const bool horizontal = type == TKelvraSliderType::H_SLIDER;
    const int length = horizontal ? size.width() : size.height();
    QPainter p(&image);
    // The track: a recessed 4-pixel channel whose inner two lines carry the slider's trail.
    const QRect track =
        horizontal ? QRect(0, 0, length, TrackThickness) : QRect(0, 0, TrackThickness, length);
    p.fillRect(track, QColor::fromRgb(SkinColours::Well));
    p.fillRect(horizontal ? QRect(0, TrackThickness - 1, length, 1) : QRect(TrackThickness - 1, 0, 1, length),
               QColor(255, 255, 255, 28));
    // A scale below (or beside) the track: a tick every tenth, longer at the ends and the middle.
    const QColor tick = QColor::fromRgb(SkinColours::MutedText);
    for (int i = 0; i <= 10; ++i) {
        // Measuring to length - 1 keeps the last tick inside: at length 150 the ticks run from 0
        // over 74 to 149.
        const int at = qMin(length - 1, (length - 1) * i / 10);
        const int reach = (i % 5 == 0) ? 4 : 2;
        const int from = TrackThickness + 11;
        p.fillRect(horizontal ? QRect(at, from, 1, reach) : QRect(from, at, reach, 1), tick);
    }
    p.end();
    return image;
}

} // namespace

QColor windowColour() {
    return QColor::fromRgb(SkinColours::Window);
}

QColor panelColour() {
    return QColor::fromRgb(SkinColours::Panel);
}

QColor textColour() {
    return QColor::fromRgb(SkinColours::Text);
}

QColor accentColour() {
    return QColor::fromRgb(SkinColours::Accent);
}

QPalette darkPalette() {
    QPalette palette;
    const QColor text = textColour();
    palette.setColor(QPalette::Window, windowColour());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor::fromRgb(SkinColours::Well));
    palette.setColor(QPalette::AlternateBase, panelColour());
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, panelColour());
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Light, QColor(0x4a, 0x51, 0x5c));
    palette.setColor(QPalette::Midlight, QColor(0x36, 0x3c, 0x45));
    palette.setColor(QPalette::Mid, QColor(0x2a, 0x2f, 0x36));
    palette.setColor(QPalette::Dark, QColor::fromRgb(SkinColours::Shadow));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Highlight, accentColour());
    palette.setColor(QPalette::HighlightedText, QColor(0x0b, 0x0c, 0x0f));
    palette.setColor(QPalette::ToolTipBase, panelColour());
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgb(SkinColours::MutedText));
    palette.setColor(QPalette::Link, QColor::fromRgb(SkinColours::AccentText));
    // The calls above set a role for all colour groups, so the greyed text has to be set after
    // them.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor::fromRgb(SkinColours::MutedText));
    return palette;
}

QPixmap glyph(Glyph which, bool lit) {
    return picture(QStringLiteral("glyph_") + glyphName(which) + (lit ? QStringLiteral("_lit") : QString()));
}

QPixmap dropArrow() {
    return picture(QStringLiteral("glyph_droparrow"));
}

void styleButton(TKelvraButton& button) {
    const QString looks[] = {QStringLiteral("normal"), QStringLiteral("high"), QStringLiteral("down")};
    const QString parts[] = {QStringLiteral("left"), QStringLiteral("middle"), QStringLiteral("right")};
    // Counts through the image slots in step with the two loops, so the Image enumerators must
    // stay consecutive in this order: the right part of the high look is NormalLeftImage + 5.
    int slot = TKelvraButton::NormalLeftImage;
    for (const auto& look : looks) {
        for (const auto& part : parts)
            button.setImage(TKelvraButton::Image(slot++), slotImage(look, part));
    }
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, textColour());
    palette.setColor(QPalette::Dark, QColor::fromRgb(SkinColours::Shadow));
    button.setPalette(palette);
    button.setFocusColor(accentColour());
}

void setButtonGlyph(TKelvraButton& button, Glyph which) {
    button.setGlyph(glyph(which));
    button.setGlyphHigh(glyph(which, true));
    button.setGlyphLeft(8);
    TKelvraButton* target = &button;
    // At a height of 24 the glyph's top is at 4.
    SizeFollower::attach(button, [target] { target->setGlyphTop((target->height() - GlyphSize) / 2); });
}

// Uses the same single follower as setButtonGlyph, so switching a button from one to the other
// also swaps the placement rule.
void setButtonIcon(TKelvraButton& button, Glyph which) {
    button.setGlyph(glyph(which));
    button.setGlyphHigh(glyph(which, true));
    button.setCaption(QString());
    TKelvraButton* target = &button;
    SizeFollower::attach(button, [target] {
        target->setGlyphLeft((target->width() - GlyphSize) / 2);
        target->setGlyphTop((target->height() - GlyphSize) / 2);
    });
}

void styleLinkButton(TSimpleKelvraButton& button, bool dropDown) {
    // The surface colour is read once, so the button needs its final palette before this call; a
    // later palette change does not reach the colours set here.
    const QColor surface = button.palette().color(QPalette::Window);
    button.setUpColor(surface);
    button.setMouseOverColor(surface.lighter(140));
    button.setDownColor(QColor::fromRgb(SkinColours::Well));
    button.setFocusColor(accentColour());
    button.setMouseOverRectColor(accentColour());
    button.setAlignment(Qt::AlignLeft);
    button.setTextOffsetX(6);
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, QColor::fromRgb(SkinColours::AccentText));
    button.setPalette(palette);
    QFont font = button.font();
    font.setUnderline(true);
    button.setFont(font);
    if (dropDown) {
        button.setGlyphAlign(TSimpleKelvraButtonGlyphAlign::GRIGHT);
        // The arrow is set before attach, because attach runs the step at once and the step
        // measures the arrow.
        button.setGlyphArrow(dropArrow());
        TSimpleKelvraButton* target = &button;
        SizeFollower::attach(button, [target] {
            const int arrow = target->glyphArrow().deviceIndependentSize().toSize().width();
            target->setGlyphLeft(arrow + 6);
            target->setGlyphTop(target->height() / 2 - 3);
        });
    }
}

QPixmap levelMeterImage(Qt::Orientation orientation, QSize size, bool lit) {
    QPixmap image(size);
    image.fill(QColor::fromRgb(SkinColours::Well));
    // An empty size gives a null pixmap, which cannot be painted on.
    if (size.isEmpty())
        return image;
    const bool horizontal = orientation == Qt::Horizontal;
    const int length = horizontal ? size.width() : size.height();
    const int thickness = horizontal ? size.height() : size.width();
    // The last cell needs no gap after it: length 100 gives 101 / 4 = 25 cells, which cover 99
    // pixels. Below 3 pixels there are no cells, and the loop with its division is skipped.
    const int cells = (length + LedPitch - LedWidth) / LedPitch;
    // The cells are laid out from the quiet end; the leftover pixels go to the loud end.
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < cells; ++i) {
        // The middle of a cell decides its colour. With 25 cells, 0 to 16 are safe, 17 to 21 loud
        // and 22 to 24 clip.
        const double share = (i + 0.5) / cells;
        QPixmap led = picture(QStringLiteral("meter_led_%1_%2").arg(meterRange(share), lit ? "on" : "off"));
        const int along = i * LedPitch;
        if (horizontal) {
            p.drawPixmap(QRect(along, 1, LedWidth, thickness - 2), led);
        } else {
            QTransform turn;
            turn.rotate(90);
            // The quiet end is at the bottom here: at length 100, cell 0 covers rows 97 to 99. The
            // same LED picture serves both directions, so it is turned for this one.
            p.drawPixmap(QRect(1, length - along - LedWidth, thickness - 2, LedWidth), led.transformed(turn));
        }
    }
    p.end();
    return image;
}

void styleLevelMeter(TKelvraProgress& meter, TKelvraProgressType type) {
    meter.setProgressType(type);
    meter.setShowPercentage(false);
    meter.setShowBorder(false);
    meter.setBackColor(QColor::fromRgb(SkinColours::Well));
    const Qt::Orientation orientation =
        type == TKelvraProgressType::LEVEL_METER_V ? Qt::Vertical : Qt::Horizontal;
    TKelvraProgress* target = &meter;
    SizeFollower::attach(meter, [target, orientation] {
        // Both strips share one layout, so the lit one, clipped to the level, falls exactly on the
        // dark one. Composing them at the control's size keeps the cells from being stretched.
        target->setProgressImage(levelMeterImage(orientation, target->size(), true));
        target->setBackGroundImage(levelMeterImage(orientation, target->size(), false));
    });
}

void styleBlockProgress(TKelvraProgress& bar) {
    bar.setProgressType(TKelvraProgressType::NORMAL);
    bar.setProgressImage(picture(QStringLiteral("progress_block")));
    bar.setGapBetweenBlocks(2);
    bar.setBackColor(QColor::fromRgb(SkinColours::Well));
    bar.setShowBorder(true);
    bar.setShowPercentage(true);
}

void styleMarquee(TKelvraProgress& bar) {
    // Must come first, since the lines below override its type and percentage. No blocks appear
    // until setPingPongTimerEnabled(true), because drawMarquee returns early while the timer is
    // stopped.
    styleBlockProgress(bar);
    bar.setProgressType(TKelvraProgressType::PING_PONG);
    bar.setShowPercentage(false);
    bar.setCountOfBlocks(4);
}

// The knob is chosen from the slider type at the time of the call, so set the type first and style
// again after changing it.
void styleSlider(TKelvraSlider& slider) {
    const bool horizontal = slider.sliderType() == TKelvraSliderType::H_SLIDER;
    slider.setKnobPicture(
        picture(horizontal ? QStringLiteral("slider_knob_h") : QStringLiteral("slider_knob_v")));
    slider.setKnobTransparent(true);
    slider.setBackColor(slider.palette().color(QPalette::Window));
    slider.setTrailColor(accentColour());
    TKelvraSlider* target = &slider;
    SizeFollower::attach(slider, [target] {
        target->setBackGroundImage(sliderBackground(target->sliderType(), target->size()));
    });
}

} // namespace KelvraSkin
