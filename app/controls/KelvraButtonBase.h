#pragma once
// What the two skinned buttons share: caption with its accelerator, glyph settings, the keyboard
// rules (Enter, Space, Escape on a Cancel button, Alt+accelerator), the focus flag and the cached
// disabled face. Each button paints its own faces and handles the mouse its own way.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

class KelvraButtonBase : public QWidget {
    Q_OBJECT

  public:
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    const QPixmap& glyph() const { return m_glyph; }
    void setGlyph(const QPixmap& glyph);
    const QPixmap& glyphHigh() const { return m_glyphHigh; }
    void setGlyphHigh(const QPixmap& glyph);
    int glyphLeft() const { return m_glyphLeft; }
    void setGlyphLeft(int pixels);
    // Stored only: painting does not use it.
    int glyphRight() const { return m_glyphRight; }
    void setGlyphRight(int pixels);
    int glyphTop() const { return m_glyphTop; }
    void setGlyphTop(int pixels);

    bool cancel() const { return m_cancel; }
    void setCancel(bool cancel);
    bool isDefault() const { return m_default; }
    void setDefault(bool isDefault);
    // An on/off switch rather than a push button: screen readers call it a toggle button and
    // announce Checked. Painting does not use it.
    bool isCheckable() const { return m_checkable; }
    void setCheckable(bool checkable) { m_checkable = checkable; }
    // The on/off state of a switch; the window sets it after acting on the click.
    bool checked() const { return m_checked; }
    void setChecked(bool checked);
    bool onState() const { return m_onState; }
    void setOnState(bool on);
    QColor focusColor() const { return m_focusColor; }
    void setFocusColor(QColor colour);
    bool tabStop() const { return focusPolicy() != Qt::NoFocus; }
    void setTabStop(bool tabStop);

    // A click from the program (or a screen reader): pressed look, OnClick, normal look.
    virtual void click() = 0;

  signals:
    void OnClick();

  protected:
    explicit KelvraButtonBase(QWidget* parent);

    // The enabled face (null when there is nothing to show) and the disabled one, cached until a
    // change of looks.
    virtual QImage composeFace() const = 0;
    virtual QImage composeDisabledFace() const = 0;
    // A click from the keyboard: Enter, Space, Escape or Alt+accelerator.
    virtual void keyboardClick() = 0;
    // Back to the up look: on losing the focus and on being disabled.
    virtual void resetLook() = 0;

    bool hasFocusFlag() const { return m_hasFocus; }
    bool canTakeFocus() const;
    bool parentShowing() const;
    // Drops the cached disabled face and repaints.
    void restyle();

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void grabMnemonic();

    QString m_caption;
    QPixmap m_glyph;
    QPixmap m_glyphHigh;
    int m_glyphLeft = 0;
    int m_glyphRight = 0;
    int m_glyphTop = 0;
    bool m_cancel = false;
    bool m_default = false;
    bool m_checkable = false;
    bool m_checked = false;
    bool m_onState = false;
    QColor m_focusColor = QColor(0, 0, 255);

    bool m_hasFocus = false;
    bool m_disabledValid = false;
    QImage m_disabledImage;
    int m_mnemonicId = 0;
};
