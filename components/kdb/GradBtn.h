#pragma once
// A push button painted with a colour gradient, a 3-D frame, an embossed or
// engraved caption and an optional small picture; and a control that tiles
// a picture over its area.

#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

// Colours as the programs store them: 0x00BBGGRR.
using TColor = std::uint32_t;
QColor ToQColor(TColor c);

enum TGradientStyle { gsHorizontal, gsVertical, gsElliptic, gsRectangle, gsVertCenter, gsHorizCenter };
enum TTextStyle { tsNormal, tsRaised, tsInset };
enum TShadeType { stLight, stHeavy };
enum TPreset { None, GoldCoast, LimeBox, Aluminum, SunRise, BrassedOff };
enum TJustification { jLeft, jCenter, jRight };
enum TBitBtnKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};

// System colours used as defaults.
constexpr TColor clBlack = 0x000000;
constexpr TColor clGray = 0x808080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGrayText = 0x808080;
constexpr TColor clBtnHighlight = 0xFFFFFF;
constexpr TColor clBtnShadow = 0x808080;

namespace vkr {
// x * y div z with a 64-bit product, truncating toward zero.
int Muldv(int x, int y, int z);
// The caption without accelerator ampersands ("&OK" -> "OK", "A&&B" -> "A&B").
QString PlainCaption(const QString& caption);
} // namespace vkr

class TGradBtn : public QWidget {
    Q_OBJECT
public:
    explicit TGradBtn(QWidget* parent = nullptr);

    TColor DisabledColor() const { return disabledColor_; }
    void SetDisabledColor(TColor c) { SetColor(disabledColor_, c); }
    TColor BtnHiliteClr() const { return btnHilite_; }
    void SetBtnHilite(TColor c) { SetColor(btnHilite_, c); }
    TColor BtnShadowClr() const { return btnShadow_; }
    void SetBtnShadow(TColor c) { SetColor(btnShadow_, c); }
    TColor TxtHiliteClr() const { return txtHilite_; }
    void SetTxtHilite(TColor c) { SetColor(txtHilite_, c); }
    TColor TxtShadowClr() const { return txtShadow_; }
    void SetTxtShadow(TColor c) { SetColor(txtShadow_, c); }
    TColor BeginColor() const { return beginColor_; }
    void SetBeginClr(TColor c) { SetColor(beginColor_, c); }
    TColor EndColor() const { return endColor_; }
    void SetEndClr(TColor c) { SetColor(endColor_, c); }
    int BtnFrameSize() const { return frameSize_; }
    void SetBtnFrameSize(int v);
    bool SwapColors() const { return swapColors_; }
    void SetSwap(bool v) { swapColors_ = v; }
    bool ShowFocus() const { return showFocus_; }
    void SetShowFocus(bool v) { showFocus_ = v; }
    TGradientStyle GradientStyle() const { return gradient_; }
    void SetGradient(TGradientStyle g);
    TTextStyle TextStyle() const { return textStyle_; }
    void SetStyle(TTextStyle s);
    TShadeType TextShadeType() const { return shade_; }
    void SetShade(TShadeType s);
    TJustification Justification() const { return justify_; }
    void SetJustify(TJustification j);
    TPreset Presets() const { return preset_; }
    // Writes the preset's look into the other properties.
    void SetPreset(TPreset p);
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int r) { modalResult_ = r; }
    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind k);
    const QPixmap& Picture() const { return picture_; }
    void SetPicture(const QPixmap& p);
    // The caption (Big5), with "&" marking the accelerator.
    std::string Caption() const;
    void SetCaption(const std::string& big5);
    bool IsDown() const { return down_; }

    std::function<void(QObject*)> OnClick;
    std::function<void(QObject*)> OnMouseEnter, OnMouseLeave;

    // The button as it is painted.
    QImage Render() const;
    void Click();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void SetColor(TColor& field, TColor c);
    void Swap();
    void Press();
    void Release();
    void UpdateShortcut();

    TColor disabledColor_ = clGrayText;
    TColor btnHilite_ = 8454143;
    TColor btnShadow_ = 255;
    TColor txtHilite_ = clBtnHighlight;
    TColor txtShadow_ = clBtnShadow;
    TColor beginColor_ = 4227327;
    TColor endColor_ = 8454143;
    int frameSize_ = 1;
    bool swapColors_ = true;
    bool showFocus_ = true;
    TGradientStyle gradient_ = gsElliptic;
    TTextStyle textStyle_ = tsInset;
    TShadeType shade_ = stLight;
    TJustification justify_ = jCenter;
    TPreset preset_ = None;
    int modalResult_ = 0;
    TBitBtnKind kind_ = bkCustom;
    QPixmap picture_;
    QString caption_;
    TColor fontColor_ = clBlack;
    bool down_ = false;
    bool clicked_ = false;
    bool leftHeld_ = false;
    bool inside_ = false;
    int shortcutId_ = 0;

public:
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor c) { SetColor(fontColor_, c); }
};

// Tiles its picture over its whole area.
class TBackground : public QWidget {
    Q_OBJECT
public:
    explicit TBackground(QWidget* parent = nullptr);
    const QPixmap& Picture() const { return picture_; }
    void SetPicture(const QPixmap& p);
    // The picture to draw on; an empty picture becomes a blank one of the
    // control's size first.
    QPixmap& GetCanvas();

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QPixmap picture_;
};
