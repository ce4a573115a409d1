#pragma once
// TColorBackground: an area painted with a stepped gradient from BeginColor to
// EndColor (colours 0x00BBGGRR). TMultiLineBitBtn: a button whose caption is a
// list of lines shown one under the other.

#include "components/services/ColorBackground.h"

#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class TColorBackground : public QWidget {
public:
    explicit TColorBackground(QWidget* parent = nullptr);

    std::uint32_t BeginColor() const { return begin_; }
    void SetBeginColor(std::uint32_t c);
    std::uint32_t EndColor() const { return end_; }
    void SetEndColor(std::uint32_t c);
    TDrawDirection DrawDirection() const { return dir_; }
    void SetDrawDirection(TDrawDirection d);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint32_t begin_ = 0xFF0000; // blue
    std::uint32_t end_ = 0;          // black
    TDrawDirection dir_ = ddTopToBottom;
};

class TMultiLineBitBtn : public QPushButton {
public:
    explicit TMultiLineBitBtn(QWidget* parent = nullptr);

    // The lines; read on an empty list, they are first taken from the text.
    const std::vector<std::string>& Caption();
    void SetCaption(const std::vector<std::string>& lines);
    // The button's text: the lines joined by CR LF, without a final CR LF
    // (Big5).
    const std::string& Text() const { return text_; }

private:
    void Changed();

    std::vector<std::string> lines_;
    std::string text_;
};
