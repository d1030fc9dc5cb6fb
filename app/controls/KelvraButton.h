#pragma once
// TKelvraButton: the push button of the program's windows, painted from three-part images
// (left cap, stretchable middle, right cap) for its normal, lit and pressed looks, with an
// optional glyph and a one-line caption cut with an ellipsis.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>

enum class TKelvraButtonGlyphAlign { GLEFT, GRIGHT };

class TKelvraButton : public QWidget {
    Q_OBJECT

  public:
    // The nine images, named as their properties.
    enum Image {
        NormalLeftImage,
        NormalMiddleImage,
        NormalRightImage,
        HighLeftImage,
        HighMiddleImage,
        HighRightImage,
        DownLeftImage,
        DownMiddleImage,
        DownRightImage,
        ImageCount
    };
    // The visual state. The lit look comes from OnState, not from the mouse.
    enum class Look { Normal, Down };

    explicit TKelvraButton(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    const QPixmap& image(Image which) const { return m_images[which]; }
    // With AffectOtherControls the new set of nine images goes to the sibling buttons too.
    void setImage(Image which, const QPixmap& picture);

    const QPixmap& glyph() const { return m_glyph; }
    void setGlyph(const QPixmap& glyph);
    const QPixmap& glyphHigh() const { return m_glyphHigh; }
    void setGlyphHigh(const QPixmap& glyph);
    TKelvraButtonGlyphAlign glyphAlign() const { return m_glyphAlign; }
    void setGlyphAlign(TKelvraButtonGlyphAlign align);
    int glyphLeft() const { return m_glyphLeft; }
    void setGlyphLeft(int pixels);
    int glyphRight() const { return m_glyphRight; }
    void setGlyphRight(int pixels);
    int glyphTop() const { return m_glyphTop; }
    void setGlyphTop(int pixels);

    bool cancel() const { return m_cancel; }
    void setCancel(bool cancel);
    bool isDefault() const { return m_default; }
    void setDefault(bool isDefault);
    bool checked() const { return m_checked; }
    void setChecked(bool checked);
    bool onState() const { return m_onState; }
    void setOnState(bool on);
    QColor focusColor() const { return m_focusColor; }
    void setFocusColor(QColor colour);
    bool affectOtherControls() const { return m_affectOtherControls; }
    void setAffectOtherControls(bool affect);
    // Result given to the button's dialog (QDialog::done) before OnClick; 0 for none.
    int modalResult() const { return m_modalResult; }
    void setModalResult(int result);
    bool tabStop() const { return focusPolicy() != Qt::NoFocus; }
    void setTabStop(bool tabStop);

    Look look() const { return m_look; }
    QSize sizeHint() const override;

  public slots:
    // A click from the program: pressed look, click, normal look.
    void click();

  signals:
    void OnClick();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    bool hasAllImages() const;
    QImage composeFace(bool enabled) const;
    void drawGlyph(QPainter& painter, bool pressed) const;
    void drawCaption(QPainter& painter, bool enabled, bool pressed) const;
    const QPixmap& shownGlyph() const;
    void restyle();
    void setLook(Look look);
    void doClick();
    bool canTakeFocus() const;
    bool parentShowing() const;
    void copyImagesToSiblings();
    void grabMnemonic();

    QString m_caption;
    std::array<QPixmap, ImageCount> m_images;
    QPixmap m_glyph;
    QPixmap m_glyphHigh;
    TKelvraButtonGlyphAlign m_glyphAlign = TKelvraButtonGlyphAlign::GLEFT;
    int m_glyphLeft = 0;
    int m_glyphRight = 0;
    int m_glyphTop = 0;
    bool m_cancel = false;
    bool m_default = false;
    bool m_checked = false;
    bool m_onState = false;
    QColor m_focusColor = QColor(0, 0, 255);
    bool m_affectOtherControls = false;
    int m_modalResult = 0;

    Look m_look = Look::Normal;
    bool m_hasFocus = false;
    bool m_disabledValid = false;
    QImage m_disabledImage;
    int m_mnemonicId = 0;
};
