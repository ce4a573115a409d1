#pragma once
// The printed return forms 401, 403 and 404, each as one table: the grids of
// the form (row and column captions, rates, formula captions and the amount
// boxes with their numbers), the corner cells crossed by a diagonal, the
// notes and the other fixed texts (attachment lines, the filing date, the
// stamp boxes). The receipt copies, the check copies of the return lists and
// the check program's error lists lay their sheets from these tables; each
// print brings its own fonts, offset and the value of every box.

#include "platform/report/QuickRpt.h"

#include <functional>
#include <string>
#include <vector>

namespace vkr {

// A cell of a grid: a caption, or an amount box with its number.
struct FormCell {
    const char* Text = "";   // caption (UTF-8) of a caption cell
    int Box = 0;             // box number of an amount cell (0: a caption cell)
    const char* Column = ""; // the return's column (and the receipt's field) of the box
    const char* Ref = "";    // the form's own reference printed after the box number, "(1)"
    bool Corner = false;     // a heading cell that carries row and column headings
    int RowSpan = 1;         // rows the cell reaches down over (the cells below are Covered)
    int ColSpan = 1;         // columns the cell reaches over
    bool Covered = false;    // the place of a cell above that reaches down over this row
};

struct FormGrid {
    double Left = 0, Top = 0;
    std::vector<double> Widths;
    double RowHeight = 20;
    std::vector<std::vector<FormCell>> Rows;
};

// A fixed text of the form outside the grids.
struct FormText {
    double Left = 0, Top = 0, Width = 0, Height = 0;
    const char* Text = ""; // UTF-8
    double Size = 8;
    bool Wrap = false;     // broken into the width (the vertical stamp captions)
    bool OnReceipt = true; // also on the receipt copy (false: the receipt has its own)
    bool Frame = false;    // a frame around the text's rectangle (a stamp box)
};

struct ReturnFormTable {
    int Kind = 1;              // 1 (401), 3 (403), 4 (404)
    const char* Title = "";    // "營業人銷售額與稅額申報書(401)"
    const char* Subtitle = ""; // the second title line
    std::vector<FormGrid> Grids;
    std::vector<FormText> Texts;
    // The lines of "說明" (without the heading), empty for the 403.
    std::vector<std::string> Notes;
};

// The note on the taxpayer-rights statement the forms carry (UTF-8).
const char* ReturnRightsNote();

// The form of a return kind (1, 3 or 4; anything else gives the 401).
const ReturnFormTable& ReturnForm(int kind);

// The amount cells of a form in table order.
std::vector<const FormCell*> FormBoxCells(int kind);
// The caption a box carries on the form (Big5): its row's caption and, where
// the grid has one, its column's caption; "" for a box the form lacks.
std::string FormBoxCaption(int kind, int box);

// How one print lays a form.
struct FormPen {
    double CaptionSize = 7; // size of the caption cells
    double NumberSize = 5;  // size of the box numbers
    int Tag = 0;            // tag of the frames, captions and lines
    double Dx = 0, Dy = 0;  // offset of the form on the band
    bool Receipt = false;   // the receipt copy (fixed texts marked OnReceipt only)
    // Makes a caption label (Big5 text); AddCaption when unset.
    std::function<TQRLabel*(TQRBand*, double left, double top, double width, double height,
                            const std::string& big5, double size, TAlignment)>
        Label;
    // Makes the value of an amount cell in the given rectangle.
    std::function<void(TQRBand*, const FormCell&, double left, double top, double width, double height)>
        Value;
};

// Lays the grids and the fixed texts of a form on a band; returns the bottom
// of the lowest grid or fixed text it laid (on the 404 form a text below the
// grids: the receiving date).
double LayReturnForm(TQRBand* band, const ReturnFormTable& form, const FormPen& pen);

} // namespace vkr
