#pragma once
// TKelvraButton: the push button of the program's windows, painted from three-part images
// (left cap, stretchable middle, right cap) for its normal, lit and pressed looks, with an
// optional glyph and a one-line caption cut with an ellipsis.

#include "KelvraButtonBase.h"

#include <array>

enum class TKelvraButtonGlyphAlign { GLEFT, GRIGHT };

class TKelvraButton : public KelvraButtonBase {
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

    const QPixmap& image(Image which) const { return m_images[which]; }
    // With AffectOtherControls the new set of nine images goes to the sibling buttons too.
    void setImage(Image which, const QPixmap& picture);
    TKelvraButtonGlyphAlign glyphAlign() const { return m_glyphAlign; }
    void setGlyphAlign(TKelvraButtonGlyphAlign align);
    bool affectOtherControls() const { return m_affectOtherControls; }
    void setAffectOtherControls(bool affect);
    // Result given to the button's dialog (QDialog::done) before OnClick; 0 for none.
    int modalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }

    Look look() const { return m_look; }
    QSize sizeHint() const override;

  public slots:
    void click() override;

  protected:
    QImage composeFace() const override;
    QImage composeDisabledFace() const override;
    void keyboardClick() override { click(); }
    void resetLook() override { setLook(Look::Normal); }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool hasAllImages() const;
    QImage compose(bool enabled) const;
    // Paints the triplet that starts at image `first`, the glyph, the caption and the focus frame.
    void paintFace(QPainter& painter, int first, bool enabled, bool pressed) const;
    void drawGlyph(QPainter& painter, bool pressed) const;
    void drawCaption(QPainter& painter, bool enabled, bool pressed) const;
    const QPixmap& shownGlyph() const;
    void setLook(Look look);
    void doClick();
    void copyImagesToSiblings();

    std::array<QPixmap, ImageCount> m_images;
    TKelvraButtonGlyphAlign m_glyphAlign = TKelvraButtonGlyphAlign::GLEFT;
    bool m_affectOtherControls = false;
    int m_modalResult = 0;
    Look m_look = Look::Normal;
};
