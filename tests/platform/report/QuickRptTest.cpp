/*
 * Builds small reports in memory, runs them and checks the result at several levels: page counts
 * and callback counters, the draw operations in Pages(), the text of an exported PDF and the
 * pixels of page images. A report pulls its data: OnNeedData is asked for more, the detail band's
 * BeforePrint moves the cursor on, then the band's controls are evaluated. The callbacks reach
 * their state by reference or through this, so it has to outlive the run. Positions are in units
 * of 1/96 inch, page margins in millimetres.
 */
#include "platform/report/QuickRpt.h"
#include "ReportTestKit.h"
#include "TempFolder.h"
#include "platform/core/Big5.h"
#include "platform/report/QRLine.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>

namespace {

using vkr::B5;

// A list of n numbered rows on plain values: a page header with the page
// number, a detail line per row, a page footer that counts the rows of its
// page and a summary with the grand total.
struct NumberList {
    TQuickRep rep;
    // next counts the rows started and so doubles as the cursor: 0 before the first row, n when
    // the data is used up. pageRows and total follow rows that were placed.
    int n = 0, next = 0, pageRows = 0, total = 0;
    std::vector<int> footerCounts;
    std::vector<bool> footerLast;
    TQRLabel* row = nullptr;

    // The callbacks capture this, so a NumberList has to stay where it was built; a copy's
    // callbacks would still count in the first object.
    explicit NumberList(int rows, double detailHeight = 20) : n(rows) {
        rep.ReportTitle = B5("數字清單");
        rep.Page.Orientation = poLandscape;
        // Puts the cursor back for each run. Without it a second Prepare would find next equal to
        // n, print no rows and append to the footer lists of the first run.
        rep.BeforePrint = [this](TQuickRep&, bool&) {
            next = 0;
            total = 0;
            pageRows = 0;
            footerCounts.clear();
            footerLast.clear();
        };
        rep.OnNeedData = [this](TQuickRep&, bool& more) { more = next < n; };
        TQRBand* head = rep.AddBand(rbPageHeader);
        head->Height = 30;
        auto* page = head->Add<TQRSysData>();
        page->Text = B5("頁次：");
        page->Width = 200;
        TQRBand* det = rep.AddBand(rbDetail);
        det->Height = detailHeight;
        row = det->Add<TQRLabel>();
        row->Width = 300;
        det->BeforePrint = [this](TQRBand&, bool&) {
            ++next;
            row->Caption = "row " + std::to_string(next);
        };
        // Counted when the row is placed, after a page break it caused.
        auto* count = det->Add<TQRExpr>();
        // Used for its effect, with an empty text as the result. Counting in BeforePrint instead
        // would charge the 34th row to the page it no longer fits on. One evaluation per printed
        // row is assumed, or total would not be the sum of 1 to n.
        count->Expression = [this] {
            ++pageRows;
            total += next;
            return std::string();
        };
        TQRBand* foot = rep.AddBand(rbPageFooter);
        foot->Height = 20;
        auto* cnt = foot->Add<TQRExpr>();
        cnt->Width = 300;
        cnt->Expression = [this] { return "rows on page " + std::to_string(pageRows); };
        foot->BeforePrint = [this](TQRBand&, bool&) {
            footerCounts.push_back(pageRows);
            footerLast.push_back(rep.LastPage());
        };
        auto* after = foot->Add<TQRExpr>();
        after->Left = 400;
        // Added after cnt so that it is evaluated after it: cnt prints the count, then this clears
        // it for the next page. The other way round each footer would read 0 rows.
        after->Expression = [this] {
            pageRows = 0;
            return std::string();
        };
        TQRBand* sum = rep.AddBand(rbSummary);
        sum->Height = 20;
        auto* tot = sum->Add<TQRExpr>();
        tot->Width = 300;
        tot->Expression = [this] { return "total " + std::to_string(total); };
    }
};

TEST(ReportKit, PagesBreakWhereTheBodyIsFullAndTheFooterKnowsTheLastPage) {
    vkrtest::EnsureGuiApp();
    // A4 landscape: 210 mm high, margins 10 mm: 718 units of body less the
    // 30 header and 20 footer: 668 units, so 33 rows of 20 a page.
    struct Case {
        // 668 / 20 = 33.4, so 33 rows leave 8 units, too few for the summary of 20, while 32 rows
        // leave 28 and it still fits. 100 rows are three full pages and one row more. No rows
        // still give one page.
        int rows, pages;
    } cases[] = {{0, 1}, {1, 1}, {33, 2}, {32, 1}, {66, 3}, {100, 4}};
    // 33 rows fill the page, so the summary moves to page 2; 66 likewise.
    for (const Case& c : cases) {
        NumberList l(c.rows);
        l.rep.Prepare();
        EXPECT_EQ(l.rep.PageCount(), c.pages) << c.rows;
        ASSERT_EQ(static_cast<int>(l.footerLast.size()), c.pages) << c.rows;
        // With 33 rows the data ends on page 1, yet its footer must not claim to be the last, as
        // the summary is still to come.
        for (int i = 0; i < c.pages; ++i)
            EXPECT_EQ(l.footerLast[i], i == c.pages - 1) << c.rows;
        int sum = 0;
        for (int k : l.footerCounts)
            sum += k;
        EXPECT_EQ(sum, c.rows);
        EXPECT_EQ(l.total, c.rows * (c.rows + 1) / 2);
    }
}

TEST(ReportKit, PreparingTwiceGivesTheSamePagesAndTotals) {
    vkrtest::EnsureGuiApp();
    NumberList l(70);
    l.rep.Prepare();
    const int pages = l.rep.PageCount();
    const int total = l.total;
    l.rep.Prepare();
    EXPECT_EQ(l.rep.PageCount(), pages);
    EXPECT_EQ(l.total, total);
}

TEST(ReportKit, PdfCarriesTextsPageNumbersAndPageCount) {
    vkrtest::EnsureGuiApp();
    vkrtest::TempFolder tmp;
    NumberList l(40);
    const std::string pdf = tmp.Path() + "/list.pdf";
    l.rep.ExportToPDF(pdf);
    const std::string text = vkrtest::PdfText(pdf);
    EXPECT_EQ(vkrtest::PdfPages(text), 2) << text;
    EXPECT_NE(text.find("頁次：1"), std::string::npos) << text;
    EXPECT_NE(text.find("頁次：2"), std::string::npos);
    EXPECT_NE(text.find("row 40"), std::string::npos);
    EXPECT_NE(text.find("total 820"), std::string::npos);
    EXPECT_NE(text.find("rows on page 33"), std::string::npos) << text;
}

TEST(ReportKit, PageImagesHaveThePaperSizeAndInk) {
    vkrtest::EnsureGuiApp();
    NumberList l(3);
    auto images = l.rep.PageImages(100);
    ASSERT_EQ(images.size(), 1u);
    // A4 landscape at 100 dpi.
    EXPECT_NEAR(images[0].width(), 1169, 1);
    // 297 / 25.4 * 100 = 1169.3 and 210 / 25.4 * 100 = 826.8; the tolerance of 1 leaves the
    // rounding open.
    EXPECT_NEAR(images[0].height(), 827, 1);
    int dark = 0;
    for (int y = 0; y < images[0].height(); y += 2)
        for (int x = 0; x < images[0].width(); x += 2)
            if (qGray(images[0].pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 20);

    // An image control prints its picture into its box.
    TQuickRep rep;
    TQRBand* b = rep.AddBand(rbPageHeader);
    auto* img = b->Add<TQRImage>();
    img->Left = 0;
    img->Top = 0;
    img->Width = 96;
    img->Height = 96;
    // A small picture in a large box shows whether it is stretched: at its own size it would cover
    // about 4 pixels at 50 dpi and leave (75, 75) white.
    img->Picture = QImage(8, 8, QImage::Format_RGB32);
    img->Picture.fill(Qt::black);
    rep.Page.LeftMargin = rep.Page.TopMargin = 25.4;
    auto page = rep.PageImages(50);
    ASSERT_EQ(page.size(), 1u);
    // One inch in from the corner, one inch square: 50 x 50 pixels at 50 dpi.
    EXPECT_LT(qGray(page[0].pixel(75, 75)), 64);
    EXPECT_GT(qGray(page[0].pixel(20, 20)), 200);
    EXPECT_GT(qGray(page[0].pixel(110, 110)), 200);
}

TEST(ReportKit, DataFieldsReadTheBoundValueWithItsMask) {
    // A 0 in the mask forces a digit and a # drops a leading one: 12 under 0000 gives 0012, while
    // 0.4 rounds to 0 and under #,### leaves nothing. Halves round away from zero, -1234.5 to
    // -1,235.
    struct Case {
        double v;
        const char* mask;
        const char* out;
    } cases[] = {{1234567.4, "###,###,###,##0", "1,234,567"},
                 {-1234.5, "#,##0", "-1,235"},
                 {0, "###,##0", "0"},
                 {0.4, "#,###", ""},
                 {999, "#,##0", "999"},
                 {1000, "0000", "1000"},
                 {12, "0000", "0012"}};
    for (const Case& c : cases)
        EXPECT_EQ(vkr::FormatMask(c.v, c.mask), c.out) << c.v << " " << c.mask;
    TQuickRep rep;
    TQRBand* b = rep.AddBand(rbDetail);
    auto* f = b->Add<TQRDBText>();
    f->PlainValue = "1500";
    f->Mask = "#,##0";
    EXPECT_EQ(f->Value(), "1,500");
    f->PlainValue = B5("分攤");
    EXPECT_EQ(f->Value(), B5("分攤"));
}

TEST(ReportKit, ForcedNewPageAndGroups) {
    vkrtest::EnsureGuiApp();
    TQuickRep rep;
    const std::vector<std::string> keys = {"21", "21", "25", "25", "25", "31"};
    size_t i = 0;
    int headers = 0, footers = 0;
    rep.BeforePrint = [&](TQuickRep&, bool&) { i = 0; };
    rep.OnNeedData = [&](TQuickRep&, bool& more) { more = i < keys.size(); };
    TQRBand* gh = rep.AddBand(rbGroupHeader);
    gh->ForceNewPage = true;
    // Read before the detail band moves i on, and only while OnNeedData still reports a row: after
    // the last one i is 6, past the end of keys.
    gh->Expression = [&] { return keys[i]; };
    gh->BeforePrint = [&](TQRBand&, bool&) { ++headers; };
    TQRBand* gf = rep.AddBand(rbGroupFooter);
    gf->BeforePrint = [&](TQRBand&, bool&) { ++footers; };
    gh->FooterBand = gf;
    TQRBand* det = rep.AddBand(rbDetail);
    det->BeforePrint = [&](TQRBand&, bool&) { ++i; };
    rep.Prepare();
    EXPECT_EQ(headers, 3);
    EXPECT_EQ(footers, 3);
    // The first group starts on the page already open; the keys 25 and 31 force one new page each.
    // A break before the first group too would give 4.
    EXPECT_EQ(rep.PageCount(), 3);
}

TEST(ReportLine, PaintStartsHalfAPenInAndPrintsInReportUnits) {
    vkrtest::EnsureGuiApp();
    TQuickRep rep;
    TQRBand* b = rep.AddBand(rbDetail);
    auto* line = b->Add<TQRLine>();
    EXPECT_EQ(line->Width, 100);
    EXPECT_EQ(line->Height, 100);
    EXPECT_FALSE(line->Opaque);
    line->Width = 20;
    line->Height = 30;
    // Four settings but two repaints: the sizes ask for none, the pen and the style for one each,
    // and the style it already has for none.
    line->setPen(QPen(Qt::black, 2));
    line->setLineStyle(1);
    EXPECT_EQ(line->RepaintCount(), 2);
    line->setLineStyle(1);
    EXPECT_EQ(line->RepaintCount(), 2);

    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // Scoped so that the painter ends before the pixels are read.
        QPainter p(&img);
        line->Paint(p);
    }
    // A 2-pixel pen from (1, 1) to (1, 30): column 1 inked from row 1 on,
    // column 10 untouched.
    EXPECT_LT(qGray(img.pixel(1, 2)), 128);
    EXPECT_LT(qGray(img.pixel(1, 29)), 128);
    EXPECT_GT(qGray(img.pixel(10, 15)), 200);
    EXPECT_GT(qGray(img.pixel(1, 36)), 200);

    // Style 0 is horizontal, 1 vertical, 2 diagonal and 3 draws nothing. The start is margin 5 +
    // Left 10 = 15 and 5 + Top 20 = 25, the end 15 + 20 = 35 and 25 + 30 = 55, with no half pen
    // added.
    struct Case {
        int style;
        QLineF want;
        bool drawn;
    } cases[] = {{0, QLineF(15, 25, 35, 25), true},
                 {1, QLineF(15, 25, 15, 55), true},
                 {2, QLineF(15, 25, 35, 55), true},
                 {3, QLineF(), false}};
    line->Left = 10;
    line->Top = 20;
    for (const Case& c : cases) {
        TQuickRep r2;
        TQRBand* b2 = r2.AddBand(rbPageHeader);
        b2->Height = 60;
        auto* l2 = b2->Add<TQRLine>();
        l2->Left = 10;
        l2->Top = 20;
        l2->Width = 20;
        l2->Height = 30;
        l2->setLineStyle(c.style);
        r2.Page.LeftMargin = 5 * 25.4 / 96;
        r2.Page.TopMargin = 5 * 25.4 / 96;
        r2.Prepare();
        std::vector<QLineF> lines;
        for (const auto& op : r2.Pages()[0].ops)
            if (op.kind == TQRDrawOp::Line) lines.push_back(op.line);
        ASSERT_EQ(lines.size(), c.drawn ? 1u : 0u) << c.style;
        if (c.drawn) {
            EXPECT_NEAR(lines[0].x1(), c.want.x1(), 1e-6);
            EXPECT_NEAR(lines[0].y1(), c.want.y1(), 1e-6);
            EXPECT_NEAR(lines[0].x2(), c.want.x2(), 1e-6);
            EXPECT_NEAR(lines[0].y2(), c.want.y2(), 1e-6);
        }
    }
}

} // namespace

namespace {

// Where a text lands: a long text drawn in a small box reaches past it (and
// the placement check says so); with MinFontSize it is drawn smaller until
// it fits, its Font keeping its size; a wrapped text's closing line break
// adds no line; the printable area is the paper less the margins.
TEST(ReportKit, TextsSayWhereTheyLandAndShrinkToFitTheirBox) {
    vkrtest::EnsureGuiApp();
    TQuickRep rep;
    rep.Page.LeftMargin = 20;
    rep.Page.RightMargin = 15;
    TQRBand* b = rep.AddBand(rbTitle);
    b->Height = 200;
    const std::string amount = "11,851,851,852";
    auto label = [b](double top, const std::string& text, double minSize) {
        auto* l = b->Add<TQRLabel>();
        l->Top = top;
        l->Width = 60;
        l->Height = 16;
        l->Caption = text;
        l->Font.Size = 9;
        l->MinFontSize = minSize;
        return l;
    };
    label(0, amount, 0);
    TQRLabel* fitted = label(40, amount, 4);
    label(80, B5("大中華國際精密\r\n"), 0)->Width = 200;
    rep.Prepare();
    const auto& ops = rep.Pages()[0].ops;
    ASSERT_EQ(ops.size(), 3u);
    const QRectF cut = vkr::DrawnTextRect(ops[0]);
    EXPECT_GT(cut.width(), 60); // reaches past its box
    EXPECT_EQ(ops[0].font.Size, 9);
    const QRectF fit = vkr::DrawnTextRect(ops[1]);
    EXPECT_LE(fit.width(), 60.01);
    EXPECT_LT(ops[1].font.Size, 9);
    EXPECT_GE(ops[1].font.Size, 4);
    EXPECT_EQ(fitted->Font.Size, 9);
    // ops[0] still has the full size and holds the same text, so fitting it to the same box has to
    // give the size chosen during the run.
    EXPECT_EQ(vkr::FittingFontSize(ops[0].font, ops[0].text, QSizeF(60, 16), false, 4), ops[1].font.Size);
    // One line: the closing line break starts none.
    EXPECT_FALSE(ops[2].text.contains(QLatin1Char('\n')));
    // 9 points are 12 units, so two lines would be at least 24 high.
    EXPECT_LT(vkr::DrawnTextRect(ops[2]).height(), 2 * 9 * 96.0 / 72.0);
    const auto faults = vkrtest::LayoutFaults(rep);
    ASSERT_EQ(faults.size(), 1u) << vkrtest::FaultLines(faults);
    EXPECT_NE(faults[0].find("cut by its box"), std::string::npos) << faults[0];
    const QRectF area = rep.PrintableArea();
    EXPECT_NEAR(area.left(), vkr::MMToUnits(20), 1e-9);
    EXPECT_NEAR(area.right(), rep.PaperSize().width() - vkr::MMToUnits(15), 1e-9);
    EXPECT_NEAR(area.bottom(), rep.PaperSize().height() - vkr::MMToUnits(10), 1e-9);
}

} // namespace
