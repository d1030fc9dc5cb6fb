#pragma once
// TSimpleKelvraButton: a flat button painted either in plain colours (up, mouse over, pressed)
// or from whole-face images, with an optional glyph (left, right or above the caption), a
// drop-down arrow picture and a one-line caption cut with an ellipsis. Used for link-like buttons.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

enum class TSimpleKelvraButtonGlyphAlign { GLEFT, GRIGHT, GTOP };

class TSimpleKelvraButton : public QWidget {
    Q_OBJECT

  public:
    // The visual state: 0 up, 1 down, 2 mouse over.
    enum class Look { Up, Down, MouseOver };

    explicit TSimpleKelvraButton(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    bool cancel() const { return m_cancel; }
    void setCancel(bool cancel);
    bool isDefault() const { return m_default; }
    void setDefault(bool isDefault);
    bool checked() const { return m_checked; }
    void setChecked(bool checked);
    bool onState() const { return m_onState; }
    void setOnState(bool on);

    const QPixmap& glyph() const { return m_glyph; }
    void setGlyph(const QPixmap& glyph);
    const QPixmap& glyphHigh() const { return m_glyphHigh; }
    void setGlyphHigh(const QPixmap& glyph);
    const QPixmap& glyphArrow() const { return m_glyphArrow; }
    void setGlyphArrow(const QPixmap& arrow);
    TSimpleKelvraButtonGlyphAlign glyphAlign() const { return m_glyphAlign; }
    void setGlyphAlign(TSimpleKelvraButtonGlyphAlign align);
    int glyphLeft() const { return m_glyphLeft; }
    void setGlyphLeft(int pixels);
    int glyphRight() const { return m_glyphRight; }
    void setGlyphRight(int pixels);
    int glyphTop() const { return m_glyphTop; }
    void setGlyphTop(int pixels);
    bool glyphTransparent() const { return m_glyphTransparent; }
    void setGlyphTransparent(bool transparent);
    bool glyphAllowed() const { return m_glyphAllowed; }
    void setGlyphAllowed(bool allowed);
    bool hasUniqueImages() const { return m_hasUniqueImages; }
    void setHasUniqueImages(bool unique);

    QColor upColor() const { return m_upColor; }
    void setUpColor(QColor colour);
    QColor mouseOverColor() const { return m_mouseOverColor; }
    void setMouseOverColor(QColor colour);
    QColor downColor() const { return m_downColor; }
    void setDownColor(QColor colour);
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    QColor focusColor() const { return m_focusColor; }
    void setFocusColor(QColor colour);
    bool drawFocus() const { return m_drawFocus; }
    void setDrawFocus(bool draw);
    bool drawMouseOverRect() const { return m_drawMouseOverRect; }
    void setDrawMouseOverRect(bool draw);
    QColor mouseOverRectColor() const { return m_mouseOverRectColor; }
    void setMouseOverRectColor(QColor colour);
    int textOffsetX() const { return m_textOffsetX; }
    void setTextOffsetX(int pixels);
    int textOffsetY() const { return m_textOffsetY; }
    void setTextOffsetY(int pixels);

    const QPixmap& buttonUpImage() const { return m_buttonUpImage; }
    void setButtonUpImage(const QPixmap& image);
    const QPixmap& buttonDownImage() const { return m_buttonDownImage; }
    void setButtonDownImage(const QPixmap& image);
    const QPixmap& mouseOverImage() const { return m_mouseOverImage; }
    void setMouseOverImage(const QPixmap& image);
    const QPixmap& onStateImage() const { return m_onStateImage; }
    void setOnStateImage(const QPixmap& image);

    bool tabStop() const { return focusPolicy() != Qt::NoFocus; }
    void setTabStop(bool tabStop);

    Look look() const { return m_look; }
    QSize sizeHint() const override;

  public slots:
    // A click from the program: pressed look, click, normal look.
    void click();

  signals:
    void OnClick();
    void OnButtonMouseDown();
    void OnButtonMouseUp();
    void OnShortcutPress();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // The keyboard's click also reports OnShortcutPress.
    void pressAndClick(bool fromKeyboard);
    bool imageMode() const;
    const QPixmap& faceImage() const;
    QImage composeFace(bool enabled) const;
    QImage composeDisabledFace() const;
    void drawGlyph(QPainter& painter, bool pressed) const;
    void drawCaption(QPainter& painter, bool enabled, bool pressed) const;
    QColor disabledCaptionColor() const;
    void restyle();
    void showLook(Look look);
    void mouseEntered();
    void mouseLeft();
    void focusMoved(QWidget* now);
    bool canTakeFocus() const;
    void grabMnemonic();

    QString m_caption;
    bool m_cancel = false;
    bool m_default = false;
    bool m_checked = false;
    bool m_onState = false;
    QPixmap m_glyph;
    QPixmap m_glyphHigh;
    QPixmap m_glyphArrow;
    TSimpleKelvraButtonGlyphAlign m_glyphAlign = TSimpleKelvraButtonGlyphAlign::GLEFT;
    int m_glyphLeft = 0;
    int m_glyphRight = 0;
    int m_glyphTop = 0;
    bool m_glyphTransparent = true;
    bool m_glyphAllowed = true;
    bool m_hasUniqueImages = false;
    QColor m_upColor = QColor(255, 255, 255);
    QColor m_mouseOverColor = QColor(192, 192, 192);
    QColor m_downColor = QColor(128, 128, 128);
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    QColor m_focusColor = QColor(0, 0, 255);
    bool m_drawFocus = true;
    bool m_drawMouseOverRect = false;
    QColor m_mouseOverRectColor;
    int m_textOffsetX = 0;
    int m_textOffsetY = 0;
    QPixmap m_buttonUpImage;
    QPixmap m_buttonDownImage;
    QPixmap m_mouseOverImage;
    QPixmap m_onStateImage;

    Look m_look = Look::Up;
    bool m_hasFocus = false;
    bool m_pressStarted = false;
    bool m_disabledValid = false;
    QImage m_disabledImage;
    int m_mnemonicId = 0;
};
