#pragma once
// The program's dark skin: our own pictures (drawn by skin/KelvraSkinArt.cpp at build time and
// compiled in as resources) and the colours that go with them, applied to the skinned controls.
// Pictures whose size follows the control (meters, slider backgrounds) are composed from those
// parts at the control's size, and again whenever the control is resized.

#include "KelvraProgress.h"

#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QSize>

class TKelvraButton;
class TSimpleKelvraButton;
class TKelvraSlider;

namespace KelvraSkin {

enum class Glyph {
    Record,
    Stop,
    Play,
    Pause,
    Rewind,
    Forward,
    Check,
    Cross,
    Add,
    Remove,
    Change,
    Details,
    Open,
    Save,
    Convert,
    StopAll,
    Keep,
    Help,
    Source,
    Settings
};

QColor windowColour();
QColor panelColour();
QColor textColour();
QColor accentColour();
// A dark palette for the windows built from the skinned controls.
QPalette darkPalette();

// A 16 x 16 glyph, or its lit form for OnState.
QPixmap glyph(Glyph which, bool lit = false);
// The small drop-down arrow for TSimpleKelvraButton's GlyphArrow.
QPixmap dropArrow();

// The nine button images, caption and focus colours.
void styleButton(TKelvraButton& button);
// Glyph and lit glyph at the left of the caption, kept vertically centred.
void setButtonGlyph(TKelvraButton& button, Glyph which);
// A picture button without caption: glyph and lit glyph kept in the middle.
void setButtonIcon(TKelvraButton& button, Glyph which);
// A link-like flat button (colour mode) on the colour of the surface it lies on, optionally with
// a drop-down arrow.
void styleLinkButton(TSimpleKelvraButton& button, bool dropDown = false);
// LEVEL_METER or LEVEL_METER_V: LED segments, no percentage, no border.
void styleLevelMeter(TKelvraProgress& meter, TKelvraProgressType type);
// NORMAL: the block progress bar of the file jobs.
void styleBlockProgress(TKelvraProgress& bar);
// PING_PONG: the running marquee (its timer is left to the caller).
void styleMarquee(TKelvraProgress& bar);
// A slider of its SliderType on the colour of the surface it lies on: the track along the top (or
// left) edge, scale ticks and a pointer knob.
void styleSlider(TKelvraSlider& slider);

// The lit (or dark) LED strip of a level meter of the given size.
QPixmap levelMeterImage(Qt::Orientation orientation, QSize size, bool lit);

} // namespace KelvraSkin
