#pragma once
// The lists of basic data: the filing agents (VKRWR191) and the taxpayers
// (VKRWR192, all of them, those whose tax registration number begins with
// given digits, or one county; by BAN or by registration number). The
// reports lay out plain rows; the run selects them with bound values and
// shows the list in the preview. No widget is used here.

#include "entry/shell/ListPrint.h"
#include "platform/report/QuickRpt.h"

#include <string>
#include <utility>
#include <vector>

namespace vkr {

struct BasicListChoice {
    int List = 0;  // 0 agents, 1 taxpayers
    int Scope = 0; // 0 all, 1 registration-number prefix, 2 county
    int Order = 0; // 0 BAN, 1 registration number
    std::string VatPrefix;
    std::string County = "A";
};

// The statement, its bound values and the captions of scope and order.
struct BasicListSelection {
    std::string Sql;
    std::vector<std::string> Values;
    std::string ScopeText, SortText;
};
BasicListSelection SelectionFor(const BasicListChoice& c);

// The two address lines of the agent list: up to byte 50 and the rest. A
// double-byte character that byte 50 would cut moves whole to line 2.
std::pair<std::string, std::string> SplitAgentAddress(const std::string& address);

// The calculated fields of the taxpayer list.
std::string FlgModeName(const std::string& vatFlgMode);
std::string PaidMkName(const std::string& totalPaidMk);
std::string YesNoName(const std::string& mark);
std::string DeclMkName(const std::string& declMk);

class TqrVKRWR191 : public TQuickRep {
public:
    TqrVKRWR191(PrintRows rows, ListHeader header);

private:
    PrintRows rows_;
    size_t next_ = 0;
};

class TqrVKRWR192 : public TQuickRep {
public:
    TqrVKRWR192(PrintRows rows, ListHeader header, std::string scopeText, std::string sortText);

private:
    PrintRows rows_;
    size_t next_ = 0;
};

// Checks the choice, selects the rows and previews the list; answers whether
// the dialog closes (it stays open, with the focus on the prefix, when the
// prefix is not digits).
bool RunBasicDataList(const BasicListChoice& c);

} // namespace vkr
