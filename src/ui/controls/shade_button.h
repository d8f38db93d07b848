// CXShadeButton2: a push button painted with shaded faces (shade_faces.h):
// it lights up while the mouse is over it, shows itself pressed while held
// (and unpressed while the held mouse is dragged off it), draws the focus as
// dots of shadow and highlight, marks the default button with a double edge
// and draws its caption in its own font. It can carry icons, a tooltip and a
// check-box or radio-button behaviour. The faces follow the button's size.
#pragma once

#include "ui/controls/shade_faces.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPushButton>

class CXShadeButton2 : public QPushButton
{
    Q_OBJECT
public:
    // The kinds of button.
    enum
    {
        STYLE_PUSH = 0,
        STYLE_CHECKBOX = 2,
        STYLE_RADIO = 4
    };
    // Where an icon sits.
    enum
    {
        ICON_LEFT = 256,
        ICON_RIGHT = 512,
        ICON_CENTRE = 768
    };
    // The face a paint draws.
    enum class EFace
    {
        Normal,
        Over,
        Down,
        Disabled
    };

    explicit CXShadeButton2(const QString& text = QString(), QWidget* parent = nullptr);

    // A font of the size in points, of the face when given, else of the
    // button's current font.
    void SetFont(const QString& faceName, int pointSize, int weight, bool italic = false, bool underline = false,
                 bool redraw = true);
    // Builds the six faces: effect, noise, highlight percent (hover), colouring
    // percent toward the colour.
    void SetShade(int shadeID, int granularity, int highlight, int coloring, const QColor& colour);
    // Returns the previous caption colour.
    QColor SetTextColor(const QColor& colour);
    void SetFlat(bool flat) { m_bFlat = flat; }
    // Push button, check box or radio button.
    void SetButtonStyle(int style, bool redraw = true);
    void SetWindowText(const QString& text);
    // Icons: the pressed and the highlight icon default to the main one.
    void SetIcon(const QIcon& icon, int align, const QIcon& down = QIcon(), const QIcon& highlight = QIcon());
    void SetToolTipText(const QString& text, const QString& textChecked = QString());
    // From now on small controls lying on the button (narrower than it, their
    // top left corner on it) stay visible through it.
    void CutOutSiblings();
    // Lets go of the mouse; the button no longer counts as held.
    int ReleaseButton();

    // What the button shows now.
    EFace CurrentFace() const;
    bool IsHovering() const { return m_bTracking; }
    const ShadeFaces& Faces() const { return m_Faces; }
    int FocusRectMargin() const { return m_nFocusRectMargin; }

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void RebuildFaces();
    // Leaves out of the button the siblings that cut-out mode keeps visible.
    void UpdateCutOut();
    void UpdateToolTip();
    QRect IconBox(const QIcon& icon) const;

    int m_nBorder = 1;
    int m_nFocusRectMargin = 4;
    QString m_strToolTip, m_strToolTipChecked;
    int m_nStyle = STYLE_PUSH;
    bool m_bFlat = false;
    bool m_bCutOutSiblings = false;
    bool m_bTracking = false;
    bool m_bButtonDown = false;
    QColor m_rgbText;
    QIcon m_hIcon, m_hIconDown, m_hIconHighlight;
    int m_nIconAlign = ICON_CENTRE;

    // The shade as last set, so the faces follow the button's size.
    bool m_bShaded = false;
    int m_nShadeID = 0, m_nGranularity = 0, m_nHighlight = 0, m_nColoring = 0;
    QColor m_crShade;
    ShadeFaces m_Faces;
    QImage m_imgNormal, m_imgOver, m_imgDown, m_imgDisabled, m_imgFocusH, m_imgFocusV;
};
