#pragma once
// A filing period for the voucher entry tests: the media period of
// MediaFixture.h plus a taxpayer with a valid BAN, invoice tracks of the
// period, and message boxes answered from a queue (a Yes/No box without a
// queued answer is answered No).

#include "DatabaseFiles.h"
#include "MediaFixture.h"

#include "platform/core/Interaction.h"

#include <deque>

namespace entrytest {

inline constexpr const char* kBan = "12345675";
inline constexpr const char* kLosn = "103456789";
inline constexpr const char* kSeller = "04595257";
inline constexpr const char* kBuyer = "22099131";

class Period : public mediatest::Period {
protected:
    void BeforeCreate() override {
        mediatest::Period::BeforeCreate();
        gDATAYM = "10208";
        gSysDate = "1020820";
        AddApplyer(kBan, kLosn, "1", "0", "", "A", vkr::B5("測試商行"));
        AddApplyer(kSeller, "", "1", "0");
        AddApplyer(kBuyer, "", "1", "0");
        // track, kind, format, invoice type
        const char* words[][4] = {{"AB", "B", "21", "1"},
                                  {"CD", "A", "31", "1"},
                                  {"EF", "A", "31", "5"},
                                  {"GH", "C", "32", "2"},
                                  {"JK", "A", "35", "7"}};
        for (auto& w : words)
            dmtest::Exec(
                "VKRCODE",
                "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, INVO_TYPE)"
                " VALUES ('10207', :p0, :p1, :p2, :p3)",
                {w[0], w[1], w[2], w[3]});
    }
    void SetUp() override {
        mediatest::Period::SetUp();
        ui_.OnMessage = [this](const vkr::MessageRequest& r) {
            asked.push_back(r.Text);
            buttons.push_back(r.Buttons);
            if (!answers.empty()) {
                int a = answers.front();
                answers.pop_front();
                return a;
            }
            return r.Buttons.Contains(mbNo) ? mrNo : mrOk;
        };
    }
    // Whether a message with exactly this text (UTF-8) was shown.
    bool Shown(const std::string& utf8) const {
        for (const auto& a : asked)
            if (a == vkr::B5(utf8)) return true;
        return false;
    }
    bool ShownPart(const std::string& utf8) const {
        for (const auto& a : asked)
            if (a.find(vkr::B5(utf8)) != std::string::npos) return true;
        return false;
    }
    // The first column of the first row, straight from the period file.
    std::string FileValue(const std::string& sql) const { return vkrtest::FileValue(periodFolder, sql); }
    // A purchased booklet of the taxpayer (OVER_MONTH "0", pack 50).
    void AddBooklet(const char* f, const char* track, const char* b, const char* e) const {
        dmtest::Exec(
            "VKRWIN",
            "INSERT INTO VKRDB1_BUY_INVO (BAN, FORMAT_CD, INVO_TRACK, INVO_B_NO, INVO_E_NO, OVER_MONTH,"
            " PACK_NUM) VALUES (:p0, :p1, :p2, :p3, :p4, '0', 50)",
            {kBan, f, track, b, e});
    }
    std::string Count(const std::string& table, const std::string& where = "1=1") const {
        return FileValue("SELECT COUNT(*) FROM " + table + " WHERE " + where);
    }

    std::deque<int> answers;
    std::vector<TMsgDlgButtons> buttons;
};

} // namespace entrytest
