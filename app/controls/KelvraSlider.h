#pragma once
// TKelvraSlider: a horizontal or vertical slider with a picture knob, a drawn groove (or a
// background picture) and a trail from the start to the knob. Used for the playback position and
// for the volumes.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

enum class TKelvraSliderType { H_SLIDER, V_SLIDER };

class TKelvraSlider : public QWidget {
    Q_OBJECT

  public:
    // The scroll code OnScroll always reports: the knob's position.
    static constexpr int ScrollPosition = 4;

    explicit TKelvraSlider(QWidget* parent = nullptr);

    TKelvraSliderType sliderType() const { return m_type; }
    void setSliderType(TKelvraSliderType type);
    const QPixmap& knobPicture() const { return m_knob; }
    void setKnobPicture(const QPixmap& knob);
    bool knobTransparent() const { return m_knobTransparent; }
    void setKnobTransparent(bool transparent);
    QColor backColor() const { return m_backColor; }
    void setBackColor(QColor colour);
    // Stretched over the background; replaces the drawn groove.
    const QPixmap& backGroundImage() const { return m_backGroundImage; }
    void setBackGroundImage(const QPixmap& image);
    bool showBorder() const { return m_showBorder; }
    void setShowBorder(bool show);
    int position() const { return m_position; }
    // Stored only when within min..max; sends no event.
    void setPosition(int position);
    // A move made by the user (keyboard, screen reader): clamped to min..max, then OnChange and
    // OnScroll as for a key press.
    void moveTo(int position);
    int min() const { return m_min; }
    void setMin(int min);
    int max() const { return m_max; }
    void setMax(int max);
    bool showTrail() const { return m_showTrail; }
    void setShowTrail(bool show);
    QColor trailColor() const { return m_trailColor; }
    void setTrailColor(QColor colour);
    int lineSize() const { return m_lineSize; }
    void setLineSize(int step) { m_lineSize = step; }
    int pageSize() const { return m_pageSize; }
    void setPageSize(int step) { m_pageSize = step; }
    bool tabStop() const { return focusPolicy() != Qt::NoFocus; }
    void setTabStop(bool tabStop);

    // The knob's place in percent of the length (0 at the start, 100 at the end).
    int percent() const { return m_percent; }
    QSize sizeHint() const override;

  signals:
    void OnChange();
    void OnMouseDown();
    void OnMouseReleased();
    void OnKeyReleased();
    void OnScroll(int scrollCode, int position);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QImage composeFace(bool enabled) const;
    void drawHorizontal(QPainter& painter) const;
    void drawVertical(QPainter& painter) const;
    void drawKnob(QPainter& painter, QPoint at) const;
    void moveToPoint(QPoint point);
    void percentFromPosition();
    void restyle();

    TKelvraSliderType m_type = TKelvraSliderType::H_SLIDER;
    QPixmap m_knob;
    bool m_knobTransparent = false;
    QColor m_backColor;
    QPixmap m_backGroundImage;
    bool m_showBorder = false;
    int m_position = 0;
    int m_min = 0;
    int m_max = 100;
    bool m_showTrail = true;
    QColor m_trailColor = QColor(0, 0, 0);
    int m_lineSize = 1;
    int m_pageSize = 2;

    int m_percent = 0;
    bool m_captured = false;
    bool m_hasFocus = false;
    bool m_disabledValid = false;
    QImage m_disabledImage;
};
