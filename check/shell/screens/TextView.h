#pragma once
// The text viewer: shows a text file (an error list, the announcement)
// read-only and lets the user save it under another name, open another file,
// print it and change the font. Its text is a TTextViewDoc, so a save writes
// the bytes that were loaded.

#include "check/shell/TextViewDoc.h"
#include "platform/vcl/Forms.h"

class QPrinter;
class QTextEdit;
class QToolBar;

namespace chk {

class TfrmTextView : public TForm {
    Q_OBJECT
public:
    explicit TfrmTextView(QWidget* parent = nullptr);

    void SetFileName(const std::string& FileName);
    // Loads the file and sets the mode of the next load and the caption.
    void GetFile(const std::string& FileName, const std::string& sType);
    // The text the callers may set and save before showing the viewer.
    TTextViewDoc& Doc() { return doc_; }
    void ShowDoc();

    // The tool bar's actions, also reached by the tests.
    void SaveReportTo(const std::string& path);
    void LoadReportFrom(const std::string& path);
    void SetViewFont(const QFont& f);

    QTextEdit* redText;
    QToolBar* ToolBar1;

    // "儲存報表" and "載入報表": the file is asked of the user.
    void SaveReportClick();
    void LoadReportClick();
    // "列印": on the printer the user picks in the print dialog; where the
    // machine has no printer, into a PDF file the user names. A print that
    // cannot start says so in a box.
    void PrintClick();
    // Prints the text on a printer set up already; false (after the box)
    // when the printer cannot be opened.
    bool PrintTo(QPrinter& printer);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void PrintSetupClick();
    void ToolButton1Click();
    // Runs a tool-bar action; its error is shown, never thrown into the
    // event loop.
    template <class F> void Guard(F&& f);

    TTextViewDoc doc_;
};

extern TfrmTextView* frmTextView;

} // namespace chk
