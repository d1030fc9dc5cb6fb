#pragma once
// The building blocks of the recorder front's panels and dialogs: a titled skin panel and the
// skinned controls made the way every window of the program makes them (object name, skin,
// glyph, starting disabled). Panels and dialogs build from these so that they look alike.

#include "KelvraSkin.h"
#include "KelvraSlider.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class TKelvraButton;
class TKelvraProgress;
class TSimpleKelvraButton;

// A panel of the recorder front: a raised surface with a title strip. Its children lie on the
// panel's colour, which the link buttons and sliders take over when they are styled.
class SkinPanel : public QWidget {
  public:
    SkinPanel(const QString& title, const char* name, QWidget* parent);

    QVBoxLayout* body;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    static constexpr int kTitleHeight = 24;
    QString title_;
};

namespace KelvraSkin {

// A captioned button with a glyph, disabled until its owner enables it.
TKelvraButton* MakeButton(QWidget* parent, const QString& caption, const char* name, Glyph glyph);
// An on/off switch: a captioned button whose checked state the window keeps (screen readers call
// it a toggle button).
TKelvraButton* MakeToggleButton(QWidget* parent, const QString& caption, const char* name, Glyph glyph);
// A small picture button of the transport row; `hint` is its tooltip, and its accessible name is
// the short name of its picture ("Play", "Stop", ...).
TKelvraButton* MakeTransportButton(QWidget* parent, const char* name, Glyph glyph, const QString& hint);
TSimpleKelvraButton* MakeLinkButton(QWidget* parent, const QString& caption, const char* name, bool dropDown);
TKelvraProgress* MakeLevelMeter(QWidget* parent, const char* name);
TKelvraSlider* MakeSlider(QWidget* parent, TKelvraSliderType type, const char* name, const QString& hint);
// The green-on-black elapsed time or position display.
QLineEdit* MakeTimeDisplay(QWidget* parent, const char* name, const QString& mask);
// A muted caption on the panel's colour.
QLabel* MakeCaption(QWidget* parent, const QString& text);
// Two level meters labelled L and R, one above the other; a meter without an accessible name is
// called "Left level" or "Right level".
QWidget* MeterPair(QWidget* parent, TKelvraProgress* left, TKelvraProgress* right);

} // namespace KelvraSkin
