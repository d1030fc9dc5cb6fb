#pragma once
// TKelvraProgress: one control for the block progress bar of the file jobs, the horizontal and
// vertical level meters with their falling marker, and a running marquee that shows activity.

#include <QColor>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

enum class TKelvraProgressType { NORMAL, LEVEL_METER, LEVEL_METER_V, PING_PONG };

class TKelvraProgress : public QWidget {
    Q_OBJECT

  public:
    // The caption colour of the percentage is the palette's WindowText, white after creation.
    explicit TKelvraProgress(QWidget* parent = nullptr);

    TKelvraProgressType progressType() const { return m_type; }
    void setProgressType(TKelvraProgressType type);
    // One block (NORMAL, PING_PONG) or the whole lit meter (level meters).
    const QPixmap& progressImage() const { return m_progressImage; }
    void setProgressImage(const QPixmap& image);
    int progress() const { return m_progress; }
    // Clamped to 0..100.
    void setProgress(int percent);
    QColor backColor() const { return m_backColor; }
    void setBackColor(QColor colour);
    const QPixmap& backGroundImage() const { return m_backGroundImage; }
    void setBackGroundImage(const QPixmap& image);
    bool pingPongTimerEnabled() const { return m_marqueeTimer.isActive(); }
    void setPingPongTimerEnabled(bool enabled);
    bool showPercentage() const { return m_showPercentage; }
    void setShowPercentage(bool show);
    bool showBorder() const { return m_showBorder; }
    void setShowBorder(bool show);
    int gapBetweenBlocks() const { return m_gapBetweenBlocks; }
    void setGapBetweenBlocks(int pixels);
    int countOfBlocks() const { return m_countOfBlocks; }
    void setCountOfBlocks(int count);
    unsigned timerInterval() const { return unsigned(m_marqueeTimer.interval()); }
    void setTimerInterval(unsigned milliseconds);

    QSize sizeHint() const override { return QSize(100, 16); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void drawBlocks(QPainter& painter) const;
    void drawLevelMeter(QPainter& painter);
    void drawVerticalLevelMeter(QPainter& painter);
    void drawMarquee(QPainter& painter);
    void drawPercentage(QPainter& painter) const;

    TKelvraProgressType m_type = TKelvraProgressType::NORMAL;
    QPixmap m_progressImage;
    int m_progress = 0;
    QColor m_backColor;
    QPixmap m_backGroundImage;
    bool m_showPercentage = true;
    bool m_showBorder = true;
    int m_gapBetweenBlocks = 0;
    int m_countOfBlocks = 1;

    // The fill (pixels) of the previous repaint: the falling marker stays there for one repaint.
    int m_previousFill = 0;
    int m_marqueePosition = 0;
    QTimer m_marqueeTimer;
};
