/*
 * Declares the caption that attaches itself to a bound control and the label that shows a field's
 * text. The caption keeps its own text beside the automatic one, and its Reset methods each bring
 * one aspect back in line with the followed control.
 */
#pragma once
// The caption that follows a control, and the bound label.

#include "components/kdb/KDBCtrlBase.h"

enum TCaptionLayout { clCaptionLeft, clCaptionTop };

class TKDBCaption : public QLabel {
    Q_OBJECT
public:
    explicit TKDBCaption(QWidget* parent = nullptr);
    ~TKDBCaption() override;

    QWidget* FollowControl() const { return follow_; }
    void SetFollowControl(QWidget* control);
    TCaptionLayout CaptionLayout() const { return layout_; }
    void SetCaptionLayout(TCaptionLayout l);
    int SpaceWidth() const { return spaceWidth_; }
    void SetSpaceWidth(int w);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& c);
    bool AutoSetCaption() const { return autoSetCaption_; }
    void SetAutoSetCaption(bool v);

    std::string GetCaptionStr() const;
    void ResetCaptionText();
    void ResetCaptionPos();
    void ResetCaptionVisible();
    void ResetCaptionEnabled();
    // The followed control is going away: the caption lets go of it.
    void ForgetControl() { follow_ = nullptr; }

private:
    void Detach();
    // A QPointer turns null when the widget is destroyed, so the Reset methods can test it instead
    // of holding a dangling pointer.
    QPointer<QWidget> follow_;
    TCaptionLayout layout_ = clCaptionLeft;
    // Gap in pixels between caption and control, used horizontally or vertically depending on the
    // layout.
    int spaceWidth_ = 6;
    // Shown only while autoSetCaption_ is false.
    std::string caption_;
    bool autoSetCaption_ = true;
};

class TKDBLabel : public TKDBWidget<QLabel, TKDBControl> {
    Q_OBJECT
public:
    explicit TKDBLabel(QWidget* parent = nullptr);
    std::string Caption() const;
    void SetCaption(const std::string& c);
    void ResetData() override;
    void RewriteData() override;

protected:
    void KDBClearData() override { SetCaption({}); }
};
