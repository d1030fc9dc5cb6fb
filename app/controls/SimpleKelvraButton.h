/*
 * Declares a button whose face is composed as an image: it answers the base class's hooks for the
 * enabled and the disabled face, for the keyboard click and for the look reset. What is painted
 * depends on the pictures and colours stored here, on m_look and on state kept by the base, such
 * as caption, glyph and focus flag. Mouse events change the look and send the signals.
 */
#pragma once
// TSimpleKelvraButton: a flat button painted either in plain colours (up, mouse over, pressed)
// or from whole-face images, with an optional glyph (left, right or above the caption), a
// drop-down arrow picture and a one-line caption cut with an ellipsis. Used for link-like buttons.

#include "KelvraButtonBase.h"

// GLEFT and GRIGHT take width away from the caption, GTOP takes height.
enum class TSimpleKelvraButtonGlyphAlign { GLEFT, GRIGHT, GTOP };

class TSimpleKelvraButton : public KelvraButtonBase {
    Q_OBJECT

  public:
    // The visual state: 0 up, 1 down, 2 mouse over.
    enum class Look { Up, Down, MouseOver };

    explicit TSimpleKelvraButton(QWidget* parent = nullptr);

    const QPixmap& glyphArrow() const { return m_glyphArrow; }
    void setGlyphArrow(const QPixmap& arrow);
    TSimpleKelvraButtonGlyphAlign glyphAlign() const { return m_glyphAlign; }
    void setGlyphAlign(TSimpleKelvraButtonGlyphAlign align);
    bool glyphTransparent() const { return m_glyphTransparent; }
    void setGlyphTransparent(bool transparent);
    bool glyphAllowed() const { return m_glyphAllowed; }
    // When off, both the glyph and the drop-down arrow are left out.
    void setGlyphAllowed(bool allowed);
    // Stored only.
    bool hasUniqueImages() const { return m_hasUniqueImages; }
    void setHasUniqueImages(bool unique) { m_hasUniqueImages = unique; }

    QColor upColor() const { return m_upColor; }
    void setUpColor(QColor colour);
    QColor mouseOverColor() const { return m_mouseOverColor; }
    void setMouseOverColor(QColor colour);
    QColor downColor() const { return m_downColor; }
    void setDownColor(QColor colour);
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    bool drawFocus() const { return m_drawFocus; }
    // The frame is drawn on an enabled button while hasFocusFlag holds.
    void setDrawFocus(bool draw);
    // Stored only: takes effect at the next repaint.
    bool drawMouseOverRect() const { return m_drawMouseOverRect; }
    void setDrawMouseOverRect(bool draw) { m_drawMouseOverRect = draw; }
    QColor mouseOverRectColor() const { return m_mouseOverRectColor; }
    void setMouseOverRectColor(QColor colour);
    int textOffsetX() const { return m_textOffsetX; }
    void setTextOffsetX(int pixels);
    int textOffsetY() const { return m_textOffsetY; }
    void setTextOffsetY(int pixels);

    // With an up or a down image the button is painted from images, otherwise in colours.
    const QPixmap& buttonUpImage() const { return m_buttonUpImage; }
    void setButtonUpImage(const QPixmap& image);
    const QPixmap& buttonDownImage() const { return m_buttonDownImage; }
    void setButtonDownImage(const QPixmap& image);
    const QPixmap& mouseOverImage() const { return m_mouseOverImage; }
    void setMouseOverImage(const QPixmap& image);
    const QPixmap& onStateImage() const { return m_onStateImage; }
    // Shown in image mode while onState() holds and the button is not pressed.
    void setOnStateImage(const QPixmap& image);

    Look look() const { return m_look; }
    QSize sizeHint() const override;

  public slots:
    // Does nothing while disabled. Otherwise it emits OnClick before returning, without the mouse
    // signals; the button may be gone afterwards if a handler deleted it.
    void click() override;

  signals:
    // Follows a left press; the second press of a double click does not send it.
    void OnButtonMouseDown();
    // Comes after OnClick, for a left release inside the button; a release outside sends neither.
    void OnButtonMouseUp();
    void OnShortcutPress();

  protected:
    QImage composeFace() const override { return compose(true); }
    QImage composeDisabledFace() const override;
    // The keyboard's click also reports OnShortcutPress.
    void keyboardClick() override { pressAndClick(true); }
    void resetLook() override { showLook(Look::Up); }

    // The press, release and double-click handlers pass other buttons to QWidget directly, past
    // KelvraButtonBase.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void pressAndClick(bool fromKeyboard);
    bool imageMode() const;
    // The reference points at a member, so it lives as long as the button and changes with the
    // setters.
    const QPixmap& faceImage() const;
    // With enabled false it paints the face that composeDisabledFace then dims, without the
    // pressed shift and the focus frame.
    QImage compose(bool enabled) const;
    void paintFace(QPainter& painter, bool enabled, bool pressed) const;
    void drawGlyph(QPainter& painter, bool pressed) const;
    void drawCaption(QPainter& painter, bool enabled, bool pressed) const;
    QColor disabledCaptionColor() const;
    void showLook(Look look);
    void mouseEntered();
    void mouseLeft();
    void focusMoved(QWidget* now);

    QPixmap m_glyphArrow;
    TSimpleKelvraButtonGlyphAlign m_glyphAlign = TSimpleKelvraButtonGlyphAlign::GLEFT;
    bool m_glyphTransparent = true;
    bool m_glyphAllowed = true;
    bool m_hasUniqueImages = false;
    QColor m_upColor = QColor(255, 255, 255);
    QColor m_mouseOverColor = QColor(192, 192, 192);
    QColor m_downColor = QColor(128, 128, 128);
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    bool m_drawFocus = true;
    bool m_drawMouseOverRect = false;
    // Has no default here because the constructor takes the palette's highlight colour.
    QColor m_mouseOverRectColor;
    int m_textOffsetX = 0;
    int m_textOffsetY = 0;
    QPixmap m_buttonUpImage;
    QPixmap m_buttonDownImage;
    QPixmap m_mouseOverImage;
    QPixmap m_onStateImage;

    Look m_look = Look::Up;
    // True from a left press until the next left release, wherever that happens; a release without
    // it is no click.
    bool m_pressStarted = false;
};
