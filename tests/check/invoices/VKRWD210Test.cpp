// The purchase and sale check on real folders, tables and the settings store.

#include "InvoiceCheckFixture.h"

using namespace invtest;

namespace {

class RecordTests : public InvoiceCheck {
protected:
    // The result of the record tests of one line among the given sorted lines.
    int Result(const std::vector<std::string>& lines, size_t i = 0) {
        job.SetSortedLines(lines);
        for (size_t k = 0; k <= i; ++k) {
            job.SetCurrent(k);
            job.setFields();
            bool h15 = false;
            TArrayString losn{"1" + ban};
            gBranchBan = {ban};
            last = job.CheckMain(ban, *rec, h15, losn);
        }
        return last;
    }
    void SetUp() override {
        InvoiceCheck::SetUp();
        rec = GetBanRec(ban);
        ASSERT_TRUE(rec);
    }
    std::string Codes() {
        std::string s;
        for (auto c : job.LastCodes)
            s += std::to_string(c) + ",";
        return s;
    }
    chk::TDMVKRWD210 job;
    std::unique_ptr<TBanRec> rec;
    int last = 0;
};

TEST_F(RecordTests, Probe) {
    EXPECT_EQ(Result({Sale(1, "AB00000001", 1000, 50)}), 0) << Codes();
    EXPECT_EQ(Result({Purchase(1, "AB00000001", 1000, 50)}), 0) << Codes();
}

} // namespace
