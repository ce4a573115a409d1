#pragma once
// The check copies of a taxpayer's return (401, 403 or 404, one sheet per
// return row) and of the two direct-deduction schedules (one sheet per
// schedule row). The header rules (sizes and wraps by byte length, the
// filing block with the masked ID and the telephone, the period of the
// filing month) are plain functions; the sheets are laid out with the report
// kit. No widget is used here.

#include "entry/shell/ListPrint.h"
#include "platform/report/QuickRpt.h"

#include <string>
#include <utility>
#include <vector>

namespace vkr {

// A box of a return form: its number, the column of the return row and the
// page of the entry form it is keyed on (the printed sheets are laid from
// the form tables of entry/shell/ReturnFormLayout.h).
struct ReturnBox {
    int Box;
    const char* Column;
    const char* Group; // UTF-8
};
const std::vector<ReturnBox>& ReturnBoxes401();
const std::vector<ReturnBox>& ReturnBoxes403();
const std::vector<ReturnBox>& ReturnBoxes404();

// A text of the header with its font size.
struct SizedText {
    std::string Text;
    double Size = 9;
    bool operator==(const SizedText&) const = default;
};
// The name, responsible person, address and registration number of a return
// sheet by the kind of return (401, 403, 404), sized and broken by their
// Big5 byte lengths.
SizedText ReturnName(int kind, const std::string& name);
SizedText ReturnResponsible(int kind, const std::string& resp);
SizedText ReturnAddress(int kind, const std::string& address);
std::string ReturnCertificate(int kind, const std::string& cer);

// The filing block: the self-filed row or the agent's row.
struct FilingBlock {
    std::string SelfName, SelfId, SelfTel;
    std::string AgentName, AgentId, AgentTel, AgentCer;
    bool operator==(const FilingBlock&) const = default;
};
// From the taxpayer's basic data (DECL_MK, DECLNT, DECLNT_IDN, the telephone
// fields, DECLNT_CER).
FilingBlock FilingBlockFor(int kind, const PrintRows& applyer);

// The period of a filing month: "11405" gives "114 年 5 月 ".
std::string ReturnPeriodText(const std::string& yyymm);
// The mark of a schedule sheet: "" with fewer than two rows, else
// "【彙總報繳】" for FLG_TMS 5 and "【各單位分別報繳】" otherwise.
std::string ScheduleMark(size_t rows, const std::string& flgTms);
// The memo of a return sheet: "＊" and the notice, in `lines` lines, every
// continuation line starting with an ideographic space.
std::vector<std::string> ReturnMemo(int lines);
// The notice shown before a return prints (Big5, with its carriage return).
std::string ReturnNotice();

// The component mark of the detail band (moved by the condensed layout).
inline constexpr int kDetailMark = 5000;

// A return sheet list (one sheet per return row).
class TqrReturnSheet : public TQuickRep {
public:
    TqrReturnSheet(int kind, PrintRows rtn, PrintRows applyer, ListHeader header, std::string county);
    int Kind() const { return kind_; }
    // Scales the sheet to 95 % and moves it (401 and 403 only).
    void Resize();

private:
    int kind_;
    PrintRows rtn_;
    PrintRows applyer_;
    size_t next_ = 0;
    std::vector<std::pair<TQRLabel*, std::string>> boxes_; // value label, column
    std::vector<TQRPrintable*> memos_;
};

// The schedule lists (one sheet per schedule row): 1 the apportionment of
// input tax, 2 the tax on purchased foreign services.
class TqrScheduleSheet : public TQuickRep {
public:
    TqrScheduleSheet(int schedule, PrintRows rows, ListHeader header);

private:
    int schedule_;
    PrintRows rows_;
    size_t next_ = 0;
};

// The choice of the dialog.
struct ReturnListChoice {
    std::string Ban;
    int Item = 0;  // 0 the return, 1 the schedules
    int Style = 0; // 0 normal, 1 condensed (401 and 403)
};
struct ReturnRunResult {
    bool Close = false;
    bool ClearBan = false;
};
ReturnRunResult RunReturnList(const ReturnListChoice& c);

} // namespace vkr
