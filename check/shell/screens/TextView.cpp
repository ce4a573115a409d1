#include "check/shell/screens/TextView.h"

#include "check/shell/screens/ScreenText.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <QFontDialog>
#include <QPageSetupDialog>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace chk {

TfrmTextView* frmTextView = nullptr;

namespace {

const char* kFilter = "Text File (*.txt)|*.TXT|Any File (*.*)|*.*";

QPrinter& Printer() {
    static QPrinter printer;
    return printer;
}

} // namespace

TfrmTextView::TfrmTextView(QWidget* parent) : TForm(parent) {
    setWindowTitle(vkr::Big5ToQString(TTextViewDoc::PlainCaption()));
    resize(760, 520);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(this);
    auto add = [this](const char* hint, void (TfrmTextView::*slot)()) {
        QAction* a = ToolBar1->addAction(Q(hint));
        a->setToolTip(Q(hint));
        a->setObjectName(Q(hint));
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    };
    add("儲存報表", &TfrmTextView::SaveReportClick);
    add("載入報表", &TfrmTextView::LoadReportClick);
    ToolBar1->addSeparator();
    add("列印設定", &TfrmTextView::PrintSetupClick);
    add("列印", &TfrmTextView::PrintClick);
    ToolBar1->addSeparator();
    add("設定字型", &TfrmTextView::ToolButton1Click);
    QAction* close = ToolBar1->addAction(Q("關閉預覽(&C)"));
    close->setObjectName(Q("關閉預覽&C"));
    connect(close, &QAction::triggered, this, [this] { Close(); });
    redText = new QTextEdit(this);
    redText->setReadOnly(true);
    redText->setLineWrapMode(QTextEdit::NoWrap);
    redText->setAttribute(Qt::WA_InputMethodEnabled, false);
    lay->addWidget(ToolBar1);
    lay->addWidget(redText, 1);
}

template <class F> void TfrmTextView::Guard(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Application.ShowException(e);
    }
}

void TfrmTextView::SetFileName(const std::string& FileName) {
    doc_.SetFileName(FileName);
}

void TfrmTextView::GetFile(const std::string& FileName, const std::string& sType) {
    doc_.GetFile(FileName, sType);
    setWindowTitle(vkr::Big5ToQString(doc_.Caption()));
    ShowDoc();
}

void TfrmTextView::ShowDoc() {
    const QString text = vkr::Big5ToQString(doc_.Display());
    if (doc_.Rich() && doc_.Display() != doc_.Bytes())
        redText->setHtml(text);
    else
        redText->setPlainText(text);
}

void TfrmTextView::showEvent(QShowEvent* e) {
    TForm::showEvent(e);
    // The file error of a load is the caller's to see, in the error box.
    Guard([this] {
        if (doc_.FileName().empty()) return;
        doc_.Shown();
        ShowDoc();
    });
}

void TfrmTextView::SaveReportTo(const std::string& path) {
    doc_.Save(path);
}

void TfrmTextView::LoadReportFrom(const std::string& path) {
    doc_.GetFile(path, "");
    setWindowTitle(vkr::Big5ToQString(doc_.Caption()));
    ShowDoc();
}

void TfrmTextView::SetViewFont(const QFont& f) {
    redText->setFont(f);
}

void TfrmTextView::SaveReportClick() {
    vkr::FileRequest req;
    req.Filter = kFilter;
    req.Save = true;
    std::optional<std::string> name = vkr::UI().PickFile(req);
    if (!name || name->empty()) return;
    Guard([&] { SaveReportTo(*name); });
}

void TfrmTextView::LoadReportClick() {
    vkr::FileRequest req;
    req.Filter = kFilter;
    std::optional<std::string> name = vkr::UI().PickFile(req);
    if (!name || name->empty()) return;
    Guard([&] { LoadReportFrom(*name); });
}

void TfrmTextView::PrintClick() {
    QPrinter& printer = Printer();
    printer.setDocName(Q("營業稅審核錯誤清單"));
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer on this machine: the list goes into a PDF file.
        vkr::FileRequest req;
        req.Caption = vkr::B5("列印至 PDF 檔");
        req.Filter = "PDF (*.pdf)|*.pdf";
        req.Save = true;
        std::optional<std::string> name = vkr::UI().PickFile(req);
        if (!name || name->empty()) return;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(vkr::Big5ToQString(*name));
    } else {
        if (printer.outputFormat() == QPrinter::PdfFormat) printer.setOutputFileName({});
        QPrintDialog dlg(&printer, this);
        if (dlg.exec() != QDialog::Accepted) return;
    }
    PrintTo(printer);
}

bool TfrmTextView::PrintTo(QPrinter& printer) {
    QTextDocument doc;
    doc.setDefaultFont(redText->font());
    doc.setPlainText(redText->toPlainText());
    // A printer that cannot be opened, or a file that cannot be written, is
    // said in a box instead of printing nothing.
    bool usable = printer.isValid();
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        QFile out(printer.outputFileName());
        usable = !out.fileName().isEmpty() && out.open(QIODevice::WriteOnly);
    }
    if (!usable) {
        MessageDlg(vkr::B5("無法開始列印，請確認印表機或輸出檔案。"), mtError, mbOK, 0);
        return false;
    }
    doc.print(&printer);
    return true;
}

void TfrmTextView::PrintSetupClick() {
    QPageSetupDialog dlg(&Printer(), this);
    dlg.exec();
}

void TfrmTextView::ToolButton1Click() {
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, redText->font(), this);
    if (ok) SetViewFont(f);
}

} // namespace chk
