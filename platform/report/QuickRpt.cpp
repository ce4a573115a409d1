/*
 * Turns bands and their controls into pages of drawing operations, then replays those pages on
 * painters. Prepare walks the rows, PlaceBand moves the vertical position y_ down and breaks
 * pages, and the controls' Print appends operations to the newest page through AddOp, so a page
 * has to be started before anything is placed. Drawing goes through RenderPage, which scales
 * report units to the target and leaves the prepared pages unchanged. Text is measured and drawn
 * with the same enlarged font and flags, so that a size found to fit also fits when drawn.
 */
#include "platform/report/QuickRpt.h"

#include "platform/bde/DB.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/FontTable.h"
#include "platform/report/ReportViewer.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Text controls keep their line breaks: CR LF, CR and LF all end a line.
QString LinesOf(const std::string& big5) {
    QString s = vkr::Big5ToQString(big5);
    // The pair has to go first: replacing single CRs before it would turn each CR LF into two line
    // breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QFont QtFont(const TQRFont& f) {
    QFont font(QString::fromStdString(vkr::FontFamilyUtf8(f.Name)));
    font.setBold(f.Bold);
    return font;
}

// Texts are drawn at four times their size on a quarter scale, so that
// small sizes keep their steps; measuring does the same.
constexpr double kTextScale = 4;

QFont SizedFont(const TQRFont& f) {
    QFont font = QtFont(f);
    // Points become units of 1/96 inch and then four times that: 9 points are 12 units, so 48
    // pixels. The lower bound of 1 is there because Qt refuses a pixel size of zero or less.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.Size * 96.0 / 72.0 * kTextScale))));
    return font;
}

int TextFlags(TAlignment align, bool wordWrap) {
    int flags = Qt::AlignTop;
    flags |= align == taRightJustify ? Qt::AlignRight : align == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    if (wordWrap) flags |= Qt::TextWordWrap;
    return flags;
}

// Font metrics need a GUI application object. With a plain QCoreApplication, or none at all, the
// cast gives null and callers fall back to a result without measuring.
bool CanMeasure() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The rectangle a text takes in a box at the box's origin (report units).
QRectF Extent(const TQRFont& font, const QString& text, const QSizeF& box, TAlignment align, bool wordWrap) {
    const double k = kTextScale;
    const QFontMetricsF fm(SizedFont(font));
    // The box is enlarged like the font, so that lines wrap at the same words as in RenderPage;
    // the result is then brought back to report units. It may be larger than the box, which is
    // what TextFits checks for.
    const QRectF r = fm.boundingRect(QRectF(0, 0, box.width() * k, box.height() * k),
                                     TextFlags(align, wordWrap), text);
    return QRectF(r.x() / k, r.y() / k, r.width() / k, r.height() / k);
}

} // namespace

namespace vkr {

QRectF DrawnTextRect(const TQRDrawOp& op) {
    if (op.kind != TQRDrawOp::Text) return op.rect;
    if (op.text.isEmpty()) return QRectF(op.rect.topLeft(), QSizeF(0, 0));
    if (!CanMeasure()) return op.rect;
    return Extent(op.font, op.text, op.rect.size(), op.align, op.wordWrap).translated(op.rect.topLeft());
}

bool TextFits(const TQRFont& font, const QString& text, const QSizeF& box, bool wordWrap) {
    // Text that cannot be measured counts as fitting, so without fonts FittingFontSize does not
    // shrink anything.
    if (text.isEmpty() || !CanMeasure()) return true;
    const QRectF r = Extent(font, text, box, taLeftJustify, wordWrap);
    // A hundredth of a unit absorbs rounding in the measurement, so that text exactly as wide as
    // its box still fits.
    constexpr double slack = 0.01;
    return r.width() <= box.width() + slack && r.height() <= box.height() + slack;
}

QString PrintedLines(const std::string& big5) {
    QString s = LinesOf(big5);
    // A line break at the end (a wrapped text ends with one) starts no line.
    while (s.endsWith(QLatin1Char('\n')))
        s.chop(1);
    return s;
}

double TextWidth(const TQRFont& font, const std::string& big5) {
    if (big5.empty() || !CanMeasure()) return 0;
    const QFontMetricsF fm(SizedFont(font));
    return fm.horizontalAdvance(LinesOf(big5)) / kTextScale;
}

double FittingFontSize(const TQRFont& font, const QString& text, const QSizeF& box, bool wordWrap,
                       double minSize) {
    // Works on a copy, half a point at a time, testing the limit before the costlier measuring.
    // From 10 down to a minimum of 9, sizes 10 and 9.5 are measured, and 9 is returned unmeasured
    // when both fail. The 1e-9 keeps rounding from losing the last step.
    TQRFont f = font;
    while (f.Size - 0.5 >= minSize - 1e-9 && !TextFits(f, text, box, wordWrap))
        f.Size -= 0.5;
    return std::max(f.Size, minSize);
}

} // namespace vkr

// --- page set-up ---------------------------------------------------------------

QSizeF TQRPageSetup::PaperMM() const {
    return Orientation == poLandscape ? QSizeF(297, 210) : QSizeF(210, 297);
}

// --- controls --------------------------------------------------------------------

TQRPrintable::TQRPrintable(TQRBand* parent) : parent_(parent) {}

TQuickRep* TQRPrintable::Report() const {
    return parent_ ? parent_->Report() : nullptr;
}

// Operations of a control without a band, or whose band has no report, are dropped.
void TQRPrintable::AddOp(TQRDrawOp op) {
    if (TQuickRep* r = Report()) r->AddOp(std::move(op));
}

void TQRCustomLabel::Print(double ofsX, double ofsY) {
    std::string value = Value();
    // The handler changes a local copy, so its text holds for this printing only; clearing it
    // makes the control print nothing.
    if (OnPrint) OnPrint(*this, value);
    if (value.empty()) return;
    TQRDrawOp op;
    op.kind = TQRDrawOp::Text;
    op.rect = QRectF(ofsX + Left, ofsY + Top, Width, Height);
    op.text = vkr::PrintedLines(value);
    op.font = Font;
    op.align = Alignment;
    op.wordWrap = WordWrap;
    // Comes after OnPrint and the line clean-up, so that the size is fitted to the text really
    // drawn.
    if (MinFontSize > 0 && MinFontSize < Font.Size)
        op.font.Size = vkr::FittingFontSize(Font, op.text, op.rect.size(), WordWrap, MinFontSize);
    AddOp(std::move(op));
}

std::string TQRDBText::Value() const {
    std::string v = PlainValue;
    if (DataSet) {
        TField* f = DataSet->FieldByName(DataField);
        // With a dataset bound, a missing field or a null value prints nothing; PlainValue is not
        // used as a substitute.
        if (!f || f->IsNull()) return std::string();
        if (!Mask.empty() && f->IsNumeric()) return vkr::FormatMask(f->AsFloat(), Mask);
        return f->AsString();
    }
    if (!Mask.empty() && !v.empty()) {
        char* end = nullptr;
        // The mask applies only when the whole text reads as a number: "1234" with "#,##0" becomes
        // "1,234", while "12 A" is printed unchanged.
        double d = std::strtod(v.c_str(), &end);
        if (end && *end == '\0') return vkr::FormatMask(d, Mask);
    }
    return v;
}

std::string TQRSysData::Value() const {
    TQuickRep* r = Report();
    std::string v;
    switch (Data) {
    case qrsPageNumber:
        // Read while the control is being placed, so it is the number of the page then being
        // filled, not of a page drawn later; 0 without a report.
        v = std::to_string(r ? r->PageNumber() : 0);
        break;
    case qrsDate:
        v = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")).toStdString();
        break;
    case qrsDateTime:
        v = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")).toStdString();
        break;
    case qrsDetailNo:
        v = std::to_string(r ? r->RecordNumber() : 0);
        break;
    case qrsReportTitle:
        v = r ? r->ReportTitle : std::string();
        break;
    }
    return Text + v;
}

void TQRShape::Print(double ofsX, double ofsY) {
    TQRDrawOp op;
    op.penWidth = PenWidth;
    const double x = ofsX + Left, y = ofsY + Top;
    switch (Shape) {
    case qrsRectangle:
        op.kind = TQRDrawOp::Rect;
        op.rect = QRectF(x, y, Width, Height);
        op.fill = Filled;
        break;
    case qrsHorLine:
        op.kind = TQRDrawOp::Line;
        // Lines run through the middle of the box: in a shape 20 high the line lies 10 below its
        // top.
        op.line = QLineF(x, y + Height / 2, x + Width, y + Height / 2);
        break;
    case qrsVertLine:
        op.kind = TQRDrawOp::Line;
        op.line = QLineF(x + Width / 2, y, x + Width / 2, y + Height);
        break;
    }
    AddOp(std::move(op));
}

void TQRImage::Print(double ofsX, double ofsY) {
    // An empty picture adds no operation, so it does not make PageHasPictures true for the page.
    if (Picture.isNull()) return;
    TQRDrawOp op;
    op.kind = TQRDrawOp::Image;
    op.rect = QRectF(ofsX + Left, ofsY + Top, Width, Height);
    op.image = Picture;
    AddOp(std::move(op));
}

TQRBand::TQRBand(TQuickRep* report, TQRBandType type) : BandType(type), report_(report) {}

// --- the report ----------------------------------------------------------------

TQuickRep::TQuickRep() = default;
TQuickRep::~TQuickRep() = default;

// The order of adding matters: bands of one type are placed in that order, and the group header
// added first is the outermost group. The report owns the band, and the pointer stays valid when
// more bands are added.
TQRBand* TQuickRep::AddBand(TQRBandType type) {
    bands_.push_back(std::make_unique<TQRBand>(this, type));
    return bands_.back().get();
}

QSizeF TQuickRep::PaperSize() const {
    QSizeF mm = Page.PaperMM();
    return QSizeF(vkr::MMToUnits(mm.width()), vkr::MMToUnits(mm.height()));
}

double TQuickRep::ContentLeft() const {
    return vkr::MMToUnits(Page.LeftMargin);
}

QRectF TQuickRep::PrintableArea() const {
    const QSizeF paper = PaperSize();
    const double l = vkr::MMToUnits(Page.LeftMargin), t = vkr::MMToUnits(Page.TopMargin);
    return QRectF(l, t, paper.width() - l - vkr::MMToUnits(Page.RightMargin),
                  paper.height() - t - vkr::MMToUnits(Page.BottomMargin));
}

double TQuickRep::Bottom() const {
    return PaperSize().height() - vkr::MMToUnits(Page.BottomMargin);
}

// The space PlaceBand keeps free at the foot of a page and where EndPage starts its footers. It is
// summed anew at each call, so changes to a footer's height or Enabled count at once. A footer
// held back by its BeforePrint still counts.
double TQuickRep::FooterHeight() {
    double h = 0;
    for (auto& b : bands_)
        if (b->BandType == rbPageFooter && b->Enabled) h += b->Height;
    return h;
}

void TQuickRep::AddOp(TQRDrawOp op) {
    // Before the first page is started there is no page to add to, and the operation is dropped.
    if (!pages_.empty()) pages_.back().ops.push_back(std::move(op));
}

// Holds until a body band moves y_ below the headings; a body band of height zero leaves the page
// empty in this sense.
bool TQuickRep::PageIsEmpty() const {
    return y_ <= bodyTop_;
}

void TQuickRep::StartPage() {
    // Raised before the headings are placed, so that a page number in them is already the new one.
    ++pageNumber_;
    pages_.emplace_back();
    inPage_ = true;
    y_ = vkr::MMToUnits(Page.TopMargin);
    // Headings also go through PlaceBand, which makes no page-break test for their types; with
    // one, a heading could start a page from within this method.
    auto place = [this](TQRBandType t) {
        for (auto& b : bands_)
            if (b->BandType == t) PlaceBand(*b);
    };
    if (pageNumber_ == 1) place(rbTitle);
    place(rbPageHeader);
    place(rbColumnHeader);
    bodyTop_ = y_;
}

void TQuickRep::EndPage() {
    if (!inPage_) return;
    inPage_ = false;
    // Footers stand at the foot however far the body reached. With footers of 20 and 30 the first
    // starts 50 above the bottom margin; if its BeforePrint holds it back, the second moves up
    // into its place and leaves 20 free below.
    y_ = Bottom() - FooterHeight();
    for (auto& b : bands_) {
        if (b->BandType != rbPageFooter || !b->Enabled) continue;
        bool print = true;
        if (b->BeforePrint) b->BeforePrint(*b, print);
        if (!print) continue;
        for (auto& c : b->Controls())
            if (c->Enabled) c->Print(ContentLeft(), y_);
        y_ += b->Height;
    }
}

void TQuickRep::PlaceBand(TQRBand& band) {
    if (!band.Enabled) return;
    bool print = true;
    // Runs before the height is used, since it may change it, and before any page break:
    // PageNumber is still that of the old page here, even when the band then moves to the next
    // one.
    if (band.BeforePrint) band.BeforePrint(band, print);
    if (!print) return;
    const bool body = band.BandType != rbTitle && band.BandType != rbPageHeader &&
                      band.BandType != rbColumnHeader && band.BandType != rbPageFooter;
    if (body && inPage_) {
        // On upright A4 with 10 mm margins the bottom is at about 1084.7 units; with a footer of
        // 20 the body ends at 1064.7, so a band of 20 at 1050 moves to a new page. The 1e-6 lets a
        // band that fits exactly stay.
        const bool full = y_ + band.Height > Bottom() - FooterHeight() + 1e-6;
        // An empty page is never broken. A band taller than the page is therefore placed on it and
        // runs past the end, instead of leaving a blank page before it.
        if ((band.ForceNewPage && !PageIsEmpty()) || (full && !PageIsEmpty())) {
            EndPage();
            StartPage();
        }
    }
    for (auto& c : band.Controls())
        if (c->Enabled) c->Print(ContentLeft(), y_);
    y_ += band.Height;
}

void TQuickRep::Prepare() {
    // All layout state is reset, so that a report can be prepared again and again, each time from
    // page 1.
    pages_.clear();
    prepared_ = false;
    inPage_ = false;
    lastPage_ = false;
    pageNumber_ = 0;
    recordNumber_ = 0;
    bool printReport = true;
    if (BeforePrint) BeforePrint(*this, printReport);
    if (!printReport) {
        // A refused report counts as prepared with no pages, so the output methods do not run
        // BeforePrint a second time.
        prepared_ = true;
        return;
    }
    // An earlier layout leaves the dataset at its end, so it is rewound. This comes before
    // StartPage so that fields in the title and headers show the first row.
    if (DataSet && DataSet->Active()) DataSet->First();
    StartPage();

    // One grouping level: its header band, the Expression value it was opened with, and whether it
    // is open now.
    struct Group {
        TQRBand* header;
        std::string value;
        bool open = false;
    };
    std::vector<Group> groups;
    for (auto& b : bands_)
        if (b->BandType == rbGroupHeader) groups.push_back({b.get(), {}, false});
    // Ends the open groups from the innermost out to level `from`, so inner footers print before
    // outer ones. Groups never opened are passed over: a report without rows prints no group
    // footer.
    auto closeGroups = [&](size_t from) {
        for (size_t i = groups.size(); i-- > from;) {
            if (groups[i].open && groups[i].header->FooterBand) PlaceBand(*groups[i].header->FooterBand);
            groups[i].open = false;
        }
    };

    for (;;) {
        // Stays false when there is neither a dataset nor OnNeedData, or when the dataset is
        // closed; the report then has headings, summary and footers but no rows. A dataset takes
        // precedence over OnNeedData.
        bool more = false;
        if (DataSet)
            more = DataSet->Active() && !DataSet->Eof();
        else if (OnNeedData)
            OnNeedData(*this, more);
        if (!more) break;
        ++recordNumber_;
        for (size_t i = 0; i < groups.size(); ++i) {
            std::string v = groups[i].header->Expression ? groups[i].header->Expression() : std::string();
            if (!groups[i].open || v != groups[i].value) {
                // A change at one level also ends and reopens the levels inside it. Going from
                // outer A, inner 1 to outer B, inner 1, both footers and both headers print
                // although the inner value is the same. On the first row no group is open, so all
                // of them start here.
                closeGroups(i);
                for (size_t j = i; j < groups.size(); ++j) {
                    groups[j].value =
                        groups[j].header->Expression ? groups[j].header->Expression() : std::string();
                    groups[j].open = true;
                    PlaceBand(*groups[j].header);
                }
                break;
            }
        }
        for (auto& b : bands_)
            if (b->BandType == rbDetail) PlaceBand(*b);
        if (DataSet) DataSet->Next();
    }
    closeGroups(0);
    for (auto& b : bands_)
        if (b->BandType == rbSummary) PlaceBand(*b);
    // Set only after the summary, whose bands may still run over to another page.
    lastPage_ = true;
    EndPage();
    lastPage_ = false;
    prepared_ = true;
}

// --- outputs ---------------------------------------------------------------------

void TQuickRep::RenderPage(QPainter& painter, int index, const QRectF& target, bool smooth) {
    // On a prepared report the pages are only read, which lets several threads draw different
    // pages, each with its own painter. Unprepared, the call would lay the report out, so Prepare
    // has to come before such threads start.
    if (!prepared_) Prepare();
    if (index < 0 || index >= PageCount()) return;
    const QSizeF paper = PaperSize();
    painter.save();
    painter.translate(target.topLeft());
    // Maps the whole paper, margins included, onto the target: upright A4 is about 793.7 units
    // wide, so a target of 2480 pixels scales by about 3.125.
    painter.scale(target.width() / paper.width(), target.height() / paper.height());
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setRenderHint(QPainter::TextAntialiasing, smooth);
    for (const TQRDrawOp& op : pages_[static_cast<size_t>(index)].ops) {
        switch (op.kind) {
        case TQRDrawOp::Text: {
            // Fonts are sized in report units and drawn at four times that
            // size on a quarter scale, so that small sizes keep their steps.
            constexpr double k = kTextScale;
            QFont f = SizedFont(op.font);
            if (!smooth) f.setStyleStrategy(QFont::NoAntialias);
            // Confines the shift to the text box and the quarter scale to this text; the next
            // operation is again in paper coordinates.
            painter.save();
            painter.setFont(f);
            painter.setPen(QPen(Qt::black));
            painter.translate(op.rect.topLeft());
            painter.scale(1 / k, 1 / k);
            painter.drawText(QRectF(0, 0, op.rect.width() * k, op.rect.height() * k),
                             TextFlags(op.align, op.wordWrap), op.text);
            painter.restore();
            break;
        }
        case TQRDrawOp::Line:
            painter.setPen(QPen(Qt::black, op.penWidth));
            painter.drawLine(op.line);
            break;
        case TQRDrawOp::Rect:
            // A filled rectangle without pen width has no outline (barcode bars).
            painter.setPen(op.fill && op.penWidth <= 0 ? QPen(Qt::NoPen) : QPen(Qt::black, op.penWidth));
            painter.setBrush(op.fill ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
            painter.drawRect(op.rect);
            painter.setBrush(Qt::NoBrush);
            break;
        case TQRDrawOp::Image:
            painter.drawImage(op.rect, op.image);
            break;
        }
    }
    painter.restore();
}

void TQuickRep::PrintTo(QPagedPaintDevice& device) {
    if (!prepared_) Prepare();
    // The device gets no margins of its own because the operations' positions already include the
    // report's. The layout is set before the painter begins so that it holds for the first page
    // too.
    device.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4),
                    Page.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&device)) throw Exception("The report cannot be drawn on this device.");
    for (int i = 0; i < PageCount(); ++i) {
        // The first page is there once the painter has begun; asking for one before it would put
        // out a blank sheet.
        if (i > 0) device.newPage();
        const QRect full = painter.viewport();
        RenderPage(painter, i, QRectF(full));
    }
    painter.end();
}

void TQuickRep::ExportToPDF(const std::string& path) {
    QPdfWriter writer(QString::fromStdString(path));
    writer.setResolution(300);
    writer.setTitle(vkr::Big5ToQString(ReportTitle));
    writer.setCreator(QStringLiteral("VAT filing suite"));
    PrintTo(writer);
}

std::vector<QImage> TQuickRep::PageImages(int dpi) {
    if (!prepared_) Prepare();
    std::vector<QImage> out;
    for (int i = 0; i < PageCount(); ++i)
        out.push_back(PageImage(i, dpi));
    return out;
}

QImage TQuickRep::PageImage(int index, int dpi) {
    QImage img;
    DrawPageImage(img, index, dpi);
    // Pages with pictures keep their greys, which the threshold below would destroy.
    if (PageHasPictures(index)) return img;
    // Qt still blends the edges of large or scaled glyphs; on a page of only
    // text, lines and bars (black on white) each such pixel becomes black or
    // white, whichever it is nearer.
    const int w = img.width(), h = img.height();
    // DrawPageImage leaves the image as Format_RGB32, so each pixel is one QRgb. Pure white,
    // 0xFFFFFFFF, is passed over without working out its grey; of the others, grey 127 turns black
    // and 128 white.
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            if (line[x] != 0xFFFFFFFFu) line[x] = qGray(line[x]) >= 128 ? 0xFFFFFFFFu : 0xFF000000u;
    }
    return img;
}

bool TQuickRep::PageHasPictures(int index) {
    if (!prepared_) Prepare();
    if (index < 0 || index >= PageCount()) return false;
    for (const TQRDrawOp& op : pages_[static_cast<size_t>(index)].ops)
        if (op.kind == TQRDrawOp::Image) return true;
    return false;
}

// Needs only the page set-up, not a prepared report. Upright A4 at 300 dots per inch gives 2480 x
// 3508 pixels.
QSize TQuickRep::PageImageSize(int dpi) const {
    const QSizeF paper = PaperSize();
    return QSize(static_cast<int>(std::lround(paper.width() * dpi / 96.0)),
                 static_cast<int>(std::lround(paper.height() * dpi / 96.0)));
}

void TQuickRep::DrawPageImage(QImage& img, int index, int dpi) {
    if (!prepared_) Prepare();
    const QSize px = PageImageSize(dpi);
    // An image that already has the size and format keeps its memory, so a caller can draw page
    // after page on one buffer; any other is replaced by a new one.
    if (img.size() != px || img.format() != QImage::Format_RGB32) img = QImage(px, QImage::Format_RGB32);
    // A reused image still shows the page drawn before.
    img.fill(Qt::white);
    // Recorded as dots per metre: 300 per inch become 11811. The text is not affected, as its
    // fonts are sized in pixels.
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    QPainter p(&img);
    RenderPage(p, index, QRectF(0, 0, px.width(), px.height()), false);
    p.end();
}

void TQuickRep::Preview() {
    if (!prepared_) Prepare();
    vkr::ReportViewer().Preview(*this);
}

void TQuickRep::Print() {
    if (!prepared_) Prepare();
    vkr::ReportViewer().Print(*this);
}

namespace vkr {

// Only the commas and the number of zeros in the mask count, not where they stand: "000" turns 7
// into "007".
std::string FormatMask(double value, const std::string& mask) {
    const bool group = mask.find(',') != std::string::npos;
    size_t zeros = 0;
    for (char c : mask)
        if (c == '0') ++zeros;
    const double r = std::round(value); // half away from zero
    // Taken from the rounded value, so -0.4 prints as zero without a minus sign.
    const bool neg = r < 0;
    std::string digits = std::to_string(static_cast<long long>(std::fabs(r)));
    // A mask without zeros shows nothing for zero: "###" gives an empty text, "##0" gives "0".
    if (digits == "0" && zeros == 0) digits.clear();
    while (digits.size() < zeros)
        digits.insert(digits.begin(), '0');
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        out += digits[i];
        // A comma follows a digit when the digits still to come are a multiple of three: in
        // 1234567 six are left after the 1 and three after the 4, giving 1,234,567.
        const size_t left = n - i - 1;
        if (group && left > 0 && left % 3 == 0) out += ',';
    }
    if (neg && !out.empty()) out.insert(out.begin(), '-');
    return out;
}

} // namespace vkr
