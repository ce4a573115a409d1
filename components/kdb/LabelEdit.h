#pragma once
// A framed caption area of several lines with a read-only smart edit along
// its bottom edge, showing a value under its label.

#include "components/kdb/SmartEdit.h"

#include <QWidget>

#include <string>
#include <vector>

class TLabelEdit : public QWidget {
    Q_OBJECT
public:
    explicit TLabelEdit(QWidget* parent = nullptr);

    Qt::Alignment Alignment() const { return edit_->alignment(); }
    void SetAlignment(Qt::Alignment a) { edit_->setAlignment(a); }
    const std::vector<std::string>& CaptionList() const { return lines_; }
    void SetCaptionList(const std::vector<std::string>& lines);
    QFont LabelFont() const { return labelFont_; }
    void SetLabelFont(const QFont& f);
    QFont EditFont() const { return edit_->font(); }
    void SetEditFont(const QFont& f) { edit_->setFont(f); }
    std::string Text() const { return edit_->Text(); }
    void SetText(const std::string& big5) { edit_->SetText(big5); }
    TSmartEdit* Edit() const { return edit_; }

    // How many caption lines fit above the edit.
    int VisibleCaptionLines() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    TSmartEdit* edit_;
    std::vector<std::string> lines_;
    QFont labelFont_;
};
