#pragma once
// What the text viewer shows: a text file kept as its own bytes, so that
// saving writes back exactly what was loaded (or what a caller put in), and
// the file name and mode that decide how the next load reads it.
//
// Plain mode shows the bytes as Big5 text; rich mode reads the file as RTF
// and shows its text with paragraphs, bold, italic and underline.
//
// Errors: Load and Save raise vkr::EInOutError naming the file.

#include <string>
#include <string_view>
#include <vector>

namespace chk {

class TTextViewDoc {
public:
    // The viewer's captions (Big5).
    static std::string PlainCaption();

    // Remembers the file; it is loaded when the viewer is next shown.
    void SetFileName(const std::string& FileName) { fileName_ = FileName; }
    const std::string& FileName() const { return fileName_; }
    // Loads the file in the current mode, remembers it, then switches to rich
    // mode for kind "login" (caption "訊息公告 - <file>") and to plain mode
    // otherwise (caption "純文字編輯器 - <file>").
    void GetFile(const std::string& FileName, const std::string& sType);
    // When the viewer is shown: loads the remembered file in the current mode.
    void Shown();

    bool Rich() const { return rich_; }
    const std::string& Caption() const { return caption_; }

    // The bytes as loaded or set.
    const std::string& Bytes() const { return bytes_; }
    void SetBytes(std::string bytes) { bytes_ = std::move(bytes); }
    // The text as lines (CR LF, LF or CR ends), and set from lines joined
    // with CR LF.
    std::vector<std::string> Lines() const;
    void SetLines(const std::vector<std::string>& lines);
    // The text as printed sheets of lines: a form feed ends a sheet (and the
    // line it stands in); CR LF, LF or CR end a line. A sheet left empty
    // after the last form feed is no sheet.
    std::vector<std::vector<std::string>> Sheets() const;

    // What the viewer shows: the Big5 text in plain mode, HTML in Big5 in
    // rich mode.
    std::string Display() const;

    void Load(const std::string& path);
    void Save(const std::string& path) const;

private:
    std::string fileName_;
    std::string bytes_;
    std::string caption_ = PlainCaption();
    bool rich_ = false;
    bool loadedRich_ = false;
};

// The text of an RTF document as HTML (Big5): paragraphs, line breaks, tabs,
// bold, italic and underline; \'hh bytes and \uN characters become text;
// font, colour and style tables and other destinations are left out.
std::string RtfToHtml(const std::string& rtf);

// One character of a fixed-record line as the print places it: its bytes and
// its first column. A double-byte character takes two columns, any other
// byte one; a tab moves on to the next multiple of eight.
struct TTextColumn {
    std::string_view Bytes;
    int Column = 0;
};
// The characters of a line (a blank or a control character is left out) and
// the line's width in columns.
std::vector<TTextColumn> LineColumns(std::string_view line, int* width = nullptr);

} // namespace chk
