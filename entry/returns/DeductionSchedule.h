#pragma once
// The two direct-deduction schedules of the 403 return: schedule 1, the
// apportionment of input tax (twelve groups of six columns), and schedule 2,
// the tax on purchased foreign services (fifteen values). Both edit one row
// of VKRDB1_DEDUCT keyed by BAN and filing-times code. Questions and
// messages go through vkr::UI().

#include "entry/returns/ReturnBoxes.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

struct TBanRec;

namespace vkr {

// The column of schedule 1 for a group (1 to 12) and column (1 to 6).
std::string Schedule1Column(int group, int column);
// The column of schedule 2 for a tag (1 to 15).
std::string Schedule2Column(int tag);

// The prompt: the message for a BAN that cannot have a schedule ("" when it
// can); rec receives the taxpayer.
std::string CheckScheduleBan(const std::string& ban, std::unique_ptr<TBanRec>& rec);
// The message for a ratio text that is not a whole percent ("" when it is).
std::string CheckRatioText(const std::string& text);
// The filing-times code of a taxpayer's paid mark (consolidated: the head
// office chose the consolidated filing).
int ScheduleFlgTms(const std::string& paidMk, bool consolidated);
// The heading of the schedule form (fromPrompt: opened by its prompt, whose
// heading has no arrow after the BAN label).
std::string ScheduleHeading(const std::string& ban, const std::string& losn, const std::string& name,
                            const std::string& paidMk, int flgTms, bool fromPrompt = false);

class TDeductionSchedule {
public:
    TDeductionSchedule(int schedule, std::string ban, std::string losn, int flgTms, std::string ratio);

    const int Schedule; // 1 or 2
    const std::string Ban, Losn;
    const int FlgTms;
    std::string Ratio;                 // the ratio text of the form
    std::map<std::string, Box> Values; // the columns of the form, by column
    bool Stored = false;

    Box Value(const std::string& column) const;
    void Set(const std::string& column, Box v) { Values[column] = v; }
    double RatioValue() const;

    // Reads the row; on a stored ratio other than the form's, asks whether
    // to replace it (No takes the stored ratio).
    void Load();

    // Schedule 1: the group's columns 1 to 6.
    std::array<Box, 7> Group(int group) const;
    // Leaving a column-1 edit: box 45 or 47; columns 2 to 6: the total of the column.
    void RecomputeTotals(int group, int column);
    // The first group (1 to 10) that breaks a rule, 0 when none; with
    // messages for groups 1 to 8 (asked Yes/No; Yes sets aborted).
    int CheckGroups(bool messages, bool& aborted);
    // The rule broken by a group, 0 when none.
    int GroupRule(int group) const;
    // The check of the totals (45, 47, 51 and the column sums): "" or the message.
    std::string TotalsError() const;
    // Schedule 2: the sums of the payments and of the taxes.
    void RecomputeForeignTotals();
    int ForeignRule() const;

    // The save of the panel's Add (add) or Update: false when abandoned.
    bool Save(bool add);
    bool Delete();
    // The stored box 51 (schedule 1), read again from the table.
    std::optional<Box> StoredBox51() const;
    // Asks the close question.
    bool ConfirmClose() const;

private:
    bool ChecksPass(bool messages, bool& aborted);
};

} // namespace vkr
