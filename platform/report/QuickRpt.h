#pragma once
// The report kit: a report is a list of bands (title, page header, column
// header, detail, group header/footer, summary, page footer) that hold
// printable controls (labels, data fields, calculated fields, system data,
// shapes, lines, images). Prepare lays the whole report out into pages of
// drawing operations, on the calling (main) thread and without any output;
// the pages are then drawn onto a PDF file, page images, a printer or the
// preview, all from the same prepared pages, so that a report is laid out
// once however often it is shown or printed.
//
// Positions and sizes are report units of 1/96 inch from the top-left corner
// of the band (controls) or of the paper (pages); font sizes are points.
// Texts are Big5; a carriage return (with or without a line feed) starts a
// new line within a control.
//
// Events: the report's BeforePrint runs once when a layout starts (set state
// back there); a band's BeforePrint runs before the band is placed and may
// change what it prints, its height or whether it prints at all; OnNeedData
// supplies rows when the report has no dataset.

#include "platform/bde/DB.h"

#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class TQuickRep;
class TQRBand;

enum TQRBandType {
    rbTitle,
    rbPageHeader,
    rbColumnHeader,
    rbDetail,
    rbGroupHeader,
    rbGroupFooter,
    rbSummary,
    rbPageFooter
};

enum TPrinterOrientation { poPortrait, poLandscape };

// A font by the programs' font name (Big5, "細明體", "標楷體") and point size.
struct TQRFont {
    std::string Name;
    double Size = 9;
    bool Bold = false;
};

// One drawing operation of a laid-out page, in report units from the paper's
// top-left corner.
struct TQRDrawOp {
    enum Kind { Text, Line, Rect, Image };
    Kind kind = Text;
    QRectF rect;  // text box, rectangle, image box
    QLineF line;  // line
    QString text; // text
    TQRFont font; // text
    TAlignment align = taLeftJustify;
    bool wordWrap = false;
    double penWidth = 1; // line, rectangle (report units)
    bool fill = false;   // rectangle filled with black
    QImage image;
};

namespace vkr {
// Where the text of a text operation lands on the paper (report units): the
// rectangle its lines take after wrapping, as it is drawn, before the
// operation's box clips it. A text that does not fit its box reaches beyond
// the box here; an empty text gives an empty rectangle at the box's corner.
// Needs the application's fonts (a GUI application object); without one it
// gives the box.
QRectF DrawnTextRect(const TQRDrawOp& op);
// The largest size from `font.Size` down to `minSize` in half-point steps at
// which `text` (Big5 lines already turned into QString) fits `box` as drawn
// with the wrap setting; `minSize` when even that does not fit.
double FittingFontSize(const TQRFont& font, const QString& text, const QSizeF& box, bool wordWrap,
                       double minSize);
// Whether a text fits a box at the font's size (each line within the width,
// all lines within the height).
bool TextFits(const TQRFont& font, const QString& text, const QSizeF& box, bool wordWrap);
// The lines a label prints of a Big5 text: CR LF and CR become line
// breaks, and a break at the end is dropped.
QString PrintedLines(const std::string& big5);
// The width (report units) a Big5 text takes on one line, its blanks
// included; 0 without the application's fonts.
double TextWidth(const TQRFont& font, const std::string& big5);
} // namespace vkr

struct TQRPage {
    std::vector<TQRDrawOp> ops;
};

// Page set-up: A4, orientation and margins in millimetres.
struct TQRPageSetup {
    TPrinterOrientation Orientation = poPortrait;
    double LeftMargin = 10, RightMargin = 10, TopMargin = 10, BottomMargin = 10;
    // Paper size in millimetres for the orientation.
    QSizeF PaperMM() const;
};

// A control of a band.
class TQRPrintable {
public:
    explicit TQRPrintable(TQRBand* parent);
    virtual ~TQRPrintable() = default;
    TQRPrintable(const TQRPrintable&) = delete;
    TQRPrintable& operator=(const TQRPrintable&) = delete;

    double Left = 0, Top = 0, Width = 100, Height = 17;
    int Tag = 0;
    bool Enabled = true;
    TQRFont Font;
    TAlignment Alignment = taLeftJustify;

    TQRBand* Parent() const { return parent_; }
    TQuickRep* Report() const;
    // Adds the control's drawing operations to the page being laid out; the
    // band's top-left corner is at (ofsX, ofsY).
    virtual void Print(double ofsX, double ofsY) = 0;

protected:
    void AddOp(TQRDrawOp op);

private:
    TQRBand* parent_;
};

// A text control: a label's caption, a data field's value or a calculated
// value. OnPrint may change the text just before it is placed.
class TQRCustomLabel : public TQRPrintable {
public:
    using TQRPrintable::TQRPrintable;
    bool WordWrap = false;
    // When above zero: a text that does not fit the control at its font size
    // is drawn at the largest size down to MinFontSize (half-point steps) at
    // which it fits; the control's Font keeps its size.
    double MinFontSize = 0;
    std::function<void(TQRCustomLabel& sender, std::string& value)> OnPrint;
    // The text printed (before OnPrint).
    virtual std::string Value() const = 0;
    void Print(double ofsX, double ofsY) override;
};

class TQRLabel : public TQRCustomLabel {
public:
    using TQRCustomLabel::TQRCustomLabel;
    std::string Caption;
    std::string Value() const override { return Caption; }
};

// A field of a dataset of the dataset layer, or a plain value when no dataset
// is bound. Mask formats a number ("###,###,###,##0", "#,##0").
class TQRDBText : public TQRCustomLabel {
public:
    using TQRCustomLabel::TQRCustomLabel;
    TDataSet* DataSet = nullptr;
    std::string DataField;
    std::string Mask;
    std::string PlainValue; // printed when no dataset is bound
    std::string Value() const override;
};

// A calculated field: the text its function returns when it is printed.
class TQRExpr : public TQRCustomLabel {
public:
    using TQRCustomLabel::TQRCustomLabel;
    std::function<std::string()> Expression;
    std::string Value() const override { return Expression ? Expression() : std::string(); }
};

enum TQRSysDataType { qrsPageNumber, qrsDate, qrsDateTime, qrsDetailNo, qrsReportTitle };

// System data: page number, today's date, the row number, the title.
class TQRSysData : public TQRCustomLabel {
public:
    using TQRCustomLabel::TQRCustomLabel;
    TQRSysDataType Data = qrsPageNumber;
    std::string Text; // printed before the value
    std::string Value() const override;
};

enum TQRShapeType { qrsRectangle, qrsHorLine, qrsVertLine };

class TQRShape : public TQRPrintable {
public:
    using TQRPrintable::TQRPrintable;
    TQRShapeType Shape = qrsRectangle;
    double PenWidth = 1;
    bool Filled = false;
    void Print(double ofsX, double ofsY) override;
};

class TQRImage : public TQRPrintable {
public:
    using TQRPrintable::TQRPrintable;
    QImage Picture;
    void Print(double ofsX, double ofsY) override;
};

class TQRBand {
public:
    TQRBand(TQuickRep* report, TQRBandType type);
    TQRBand(const TQRBand&) = delete;
    TQRBand& operator=(const TQRBand&) = delete;

    TQRBandType BandType;
    double Height = 20;
    bool Enabled = true;
    // Starts a new page before the band (unless the page is still empty).
    bool ForceNewPage = false;
    // Group header: the group changes when this value changes; its footer
    // band prints when the group ends.
    std::function<std::string()> Expression;
    TQRBand* FooterBand = nullptr;
    std::function<void(TQRBand& sender, bool& PrintBand)> BeforePrint;

    TQuickRep* Report() const { return report_; }
    template <class T> T* Add() {
        auto c = std::make_unique<T>(this);
        T* p = c.get();
        controls_.push_back(std::move(c));
        return p;
    }
    const std::vector<std::unique_ptr<TQRPrintable>>& Controls() const { return controls_; }

private:
    TQuickRep* report_;
    std::vector<std::unique_ptr<TQRPrintable>> controls_;
};

class TQuickRep {
public:
    TQuickRep();
    virtual ~TQuickRep();
    TQuickRep(const TQuickRep&) = delete;
    TQuickRep& operator=(const TQuickRep&) = delete;

    TQRPageSetup Page;
    std::string ReportTitle; // Big5
    // Rows of the detail bands: the dataset's rows from the first, or, when
    // no dataset is set, as long as OnNeedData says MoreData.
    TDataSet* DataSet = nullptr;
    std::function<void(TQuickRep& sender, bool& MoreData)> OnNeedData;
    std::function<void(TQuickRep& sender, bool& PrintReport)> BeforePrint;

    TQRBand* AddBand(TQRBandType type);
    const std::vector<std::unique_ptr<TQRBand>>& Bands() const { return bands_; }

    // Lays the report out anew (the previous pages are dropped).
    void Prepare();
    bool Prepared() const { return prepared_; }
    const std::vector<TQRPage>& Pages() const { return pages_; }
    int PageCount() const { return static_cast<int>(pages_.size()); }

    // While laying out: the number of the page being filled (1-based), the
    // number of detail rows placed so far, and whether the page being closed
    // is the last one (true only while its page footer is placed).
    int PageNumber() const { return pageNumber_; }
    int RecordNumber() const { return recordNumber_; }
    bool LastPage() const { return lastPage_; }
    // The paper in report units, and the top and bottom of its printable area.
    QSizeF PaperSize() const;
    double ContentLeft() const;
    // The paper less the page set-up's four margins, in report units: what a
    // page may print on.
    QRectF PrintableArea() const;

    // Outputs; each prepares the report first when it has not been prepared.
    // Draws page `index` scaled to fill `target` (device coordinates).
    // smooth: edges of text and lines blended with grey (for the screen and
    // printers); without it every pixel is black or white, as the page
    // images of a saved PDF are drawn.
    void RenderPage(QPainter& painter, int index, const QRectF& target, bool smooth = true);
    // Draws every page on a paged device (a PDF writer, a printer).
    void PrintTo(QPagedPaintDevice& device);
    // Writes the report as a PDF file; raises Exception when it cannot.
    void ExportToPDF(const std::string& path);
    // One white image per page at the given resolution.
    std::vector<QImage> PageImages(int dpi);
    // One page (0-based) as an image at dpi dots per inch, drawn without
    // smoothing; a page without pictures is then black and white only (the
    // edges Qt still blends set to black or white). On a prepared report
    // different pages may be drawn on several threads at once.
    QImage PageImage(int index, int dpi);
    // The page drawn as PageImage draws it, before the edges are set, into
    // img, which is reused when it has the page's size.
    void DrawPageImage(QImage& img, int index, int dpi);
    // The size in pixels of a page image at dpi dots per inch.
    QSize PageImageSize(int dpi) const;
    // Whether the page shows a picture (an image control).
    bool PageHasPictures(int index);

    // Shows the report in the preview of the active report viewer (modal:
    // returns when the preview closes) and prints it from there.
    void Preview();
    // Prints the report through the active report viewer.
    void Print();

    // Used by the controls while laying out.
    void AddOp(TQRDrawOp op);

private:
    void StartPage();
    void EndPage();
    void PlaceBand(TQRBand& band);
    bool PageIsEmpty() const;
    double Bottom() const;
    double FooterHeight();

    std::vector<std::unique_ptr<TQRBand>> bands_;
    std::vector<TQRPage> pages_;
    bool prepared_ = false;
    bool inPage_ = false;
    bool lastPage_ = false;
    int pageNumber_ = 0;
    int recordNumber_ = 0;
    double y_ = 0;
    double bodyTop_ = 0;
};

namespace vkr {

// Report units (1/96 inch) for millimetres, and back.
constexpr double MMToUnits(double mm) {
    return mm * 96.0 / 25.4;
}

// A number written with a display mask of "#", "0" and "," ("###,##0"):
// rounded half away from zero to whole units, thousands grouped when the mask
// has a comma, at least as many digits as the mask has zeros.
std::string FormatMask(double value, const std::string& mask);

} // namespace vkr
