// CXColorStatic: a static text with its own text colour, background colour
// and font, painted by itself; it can show an icon in place of its text.
// Every setter with redraw set, and SetWindowText always, repaints at once.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QWidget>

class CXColorStatic : public QWidget
{
    Q_OBJECT
public:
    explicit CXColorStatic(const QString& text = QString(), QWidget* parent = nullptr);

    void SetTextColor(const QColor& colour, bool redraw = true);
    void SetBackgroundColor(const QColor& colour, bool redraw = true);
    // Bold (700) when bold > 0, else normal (400).
    void SetBold(int bold, bool redraw = true);
    // The font as given, its weight following the bold setting.
    void SetFont(const QFont& font, bool redraw = true);
    // A font of the size in points, of the face when given, else of the current font.
    void SetFont(const QString& faceName, int pointSize, bool redraw = true);
    void SetIcon(const QIcon& icon, bool redraw = true);
    void SetWindowText(const QString& text);
    // The field a label names: its text's mnemonic ("&Command") is shown
    // underlined and moves the focus to the field. Without a buddy "&" is
    // shown as it is (status texts hold file names).
    void SetBuddy(QWidget* buddy);
    QString WindowText() const { return m_strText; }

    // Alignment of the text: centre wins over right; with centreImage one
    // vertically centred line, otherwise word-wrapped lines from the top.
    void SetTextStyle(Qt::Alignment horizontal, bool centreImage);
    void SetMargins(int x, int y);

    QColor TextColor() const { return m_rgbText; }
    QColor BackgroundColor() const { return m_rgbBackground; }
    const QFont& Font() const { return m_font; }
    // How often the control painted itself.
    int PaintCount() const { return m_nPaints; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Redraw(bool redraw);
    int TextFlags() const;
    void UpdateShortcut();

    QString m_strText;
    QFont m_font;
    QColor m_rgbText;
    QColor m_rgbBackground;
    int m_bBold = 0;
    int m_nXMargin = 0;
    int m_nYMargin = 0;
    QIcon m_hIcon;
    Qt::Alignment m_nAlign = Qt::AlignLeft;
    bool m_bCentreImage = false;
    int m_nPaints = 0;
    QPointer<QWidget> m_pBuddy;
    int m_nShortcutId = 0;
};
