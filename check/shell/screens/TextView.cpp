#include "check/shell/screens/TextView.h"

#include "check/shell/screens/ScreenText.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QFontMetricsF>
#include <QPainter>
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
    static const bool margins = printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    (void)margins;
    return printer;
}

// The face the lists are shown and printed in: monospaced, a double-byte
// character two columns wide, so the byte positions of fixed records line up.
const char* kFixedFace = "Noto Sans Mono CJK TC";

// The print of a plain text whose lines are fixed records: landscape, every
// character at the column its byte position gives, at a size where the widest
// line fits the page's width (and, where it can, the longest sheet its
// height), a new sheet at each form feed and where a sheet runs over.
void PrintFixedColumns(QPrinter& printer, const TTextViewDoc& doc, const QFont& viewFont) {
    QPageLayout layout = printer.pageLayout();
    layout.setOrientation(QPageLayout::Landscape);
    printer.setPageLayout(layout);
    const std::vector<std::vector<std::string>> sheets = doc.Sheets();
    int columns = 1;
    size_t longest = 1;
    for (const auto& sheet : sheets) {
        longest = std::max(longest, sheet.size());
        for (const std::string& line : sheet) {
            int w = 0;
            LineColumns(line, &w);
            columns = std::max(columns, w);
        }
    }
    QPainter painter;
    if (!painter.begin(&printer)) return;
    // The painter's origin is the printable area's top-left corner.
    const QRectF area(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    const double dpi = printer.resolution();
    QFont font(viewFont.family());
    font.setStyleHint(QFont::TypeWriter);
    font.setKerning(false);
    // The em that makes one column a half em (the face's half-width advance
    // measured at a large size), no larger than the viewer's font, at least
    // 5 points; a line pitch of 1.2 em.
    font.setPixelSize(1000);
    const double half = QFontMetricsF(font, &printer).horizontalAdvance(QLatin1Char('0')) / 1000.0;
    double em = area.width() / columns / (half > 0 ? half : 0.5);
    const double viewEm = (viewFont.pointSizeF() > 0 ? viewFont.pointSizeF() : 10) * dpi / 72.0;
    em = std::min(em, viewEm);
    if (longest <= 80) em = std::min(em, area.height() / (longest * 1.2));
    em = std::max(em, 5 * dpi / 72.0);
    font.setPixelSize(std::max(1, static_cast<int>(em)));
    painter.setFont(font);
    const QFontMetricsF fm(font, &printer);
    const double colW = fm.horizontalAdvance(QLatin1Char('0'));
    const double pitch = font.pixelSize() * 1.2;
    const int perSheet = std::max(1, static_cast<int>(area.height() / pitch));
    bool first = true;
    for (const auto& sheet : sheets) {
        for (size_t i = 0; i < sheet.size() || (i == 0 && sheet.empty()); ++i) {
            if (i % perSheet == 0) {
                if (!first) printer.newPage();
                first = false;
            }
            if (sheet.empty()) break;
            const double base = area.top() + (i % perSheet) * pitch + fm.ascent();
            // Each run of characters between blanks is drawn at its first
            // column; a run the face does not set to its columns' width is
            // drawn character by character.
            const std::vector<TTextColumn> chars = LineColumns(sheet[i]);
            for (size_t a = 0; a < chars.size();) {
                size_t b = a + 1;
                while (b < chars.size() &&
                       chars[b].Column == chars[b - 1].Column + static_cast<int>(chars[b - 1].Bytes.size()))
                    ++b;
                const int endCol = chars[b - 1].Column + static_cast<int>(chars[b - 1].Bytes.size());
                QString run;
                for (size_t k = a; k < b; ++k)
                    run += vkr::Big5ToQString(chars[k].Bytes);
                if (std::abs(fm.horizontalAdvance(run) - (endCol - chars[a].Column) * colW) < colW / 8) {
                    painter.drawText(QPointF(area.left() + chars[a].Column * colW, base), run);
                } else {
                    for (size_t k = a; k < b; ++k)
                        painter.drawText(QPointF(area.left() + chars[k].Column * colW, base),
                                         vkr::Big5ToQString(chars[k].Bytes));
                }
                a = b;
            }
        }
    }
    painter.end();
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
    QFont fixed(Q(kFixedFace), 10);
    fixed.setStyleHint(QFont::TypeWriter);
    redText->setFont(fixed);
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
    if (doc_.Rich() && doc_.Display() != doc_.Bytes()) {
        // The announcement prints as the formatted text it is shown as.
        QTextDocument doc;
        doc.setDefaultFont(redText->font());
        doc.setHtml(redText->toHtml());
        doc.print(&printer);
    } else {
        PrintFixedColumns(printer, doc_, redText->font());
    }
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
