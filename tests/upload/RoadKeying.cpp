#include "RoadKeying.h"

#include "TestFiles.h"
#include "entry/invoices/InvoiceEntry.h"
#include "entry/master/screens/VKRWS101B.h"
#include "entry/returns/ReturnEntry.h"
#include "platform/core/Big5.h"
#include "receipts/PaymentMethod.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <utility>

namespace roadtest {

namespace {

using vkr::B5;

// The data rows of a code data file (its first line names the columns).
std::string DataRows(const std::string& csv) {
    const std::string text = vkrtest::ReadAll(csv);
    const std::size_t eol = text.find('\n');
    return eol == std::string::npos ? std::string() : text.substr(eol + 1);
}

// Adds the rows to a code data file; false when it holds them already.
bool Append(const std::string& file, const std::string& rows) {
    std::string text = vkrtest::ReadAll(file);
    if (text.find(rows) != std::string::npos) return false;
    if (!text.empty() && text.back() != '\n') text += '\n';
    vkrtest::WriteAll(file, text + rows);
    return true;
}

// The boxes of the keying: the questions a user answers Yes (by a part of
// their text, UTF-8); every other question is answered No and every notice
// OK, so that no refusal is forced. What was shown is kept for the messages
// of a failed save.
class Answers {
public:
    Answers(vkrtest::ScriptedInteraction& ui, std::vector<std::string> yes) : ui_(ui) {
        for (const std::string& y : yes)
            yes_.push_back(B5(y));
        ui_.Clear();
        ui_.OnMessage = [this](const vkr::MessageRequest& r) {
            for (const std::string& y : yes_)
                if (r.Text.find(y) != std::string::npos) return static_cast<int>(mrYes);
            if (r.Buttons.Contains(mbNo)) return static_cast<int>(mrNo);
            return static_cast<int>(mrOk);
        };
    }
    ~Answers() { ui_.OnMessage = nullptr; }
    std::string Shown() const {
        std::string out;
        for (const std::string& t : ui_.Texts())
            out += vkr::Big5ToUtf8(t) + "\n";
        return out;
    }

private:
    vkrtest::ScriptedInteraction& ui_;
    std::vector<std::string> yes_;
};

void KeyTaxpayer(const RoadFiling& f, vkrtest::ScriptedInteraction& ui) {
    Answers answers(ui, {});
    auto form = std::make_unique<TFrmVKRWS101B>();
    form->show();
    form->KDBPanel1->DBClear();
    form->edBAN->SetText(f.Ban);
    form->edBAN_NM->SetText(B5("測試公司"));
    form->edVAT_LOSN->SetText(f.Losn);
    form->cbVAT_FLG_MODE->SetCodeID("2");
    form->cbTOTAL_PAID_MK->SetCodeID("0");
    form->cbHSN_CD->SetCodeID(f.County);
    form->edBAN_ADDR->SetText(B5("中正區測試路1號"));
    form->edAGENT_TEL_AREA->SetText("02");
    form->edAGENT_TEL->SetText("23456789");
    form->cbDECL_MK->SetCodeID("1");
    form->edDECLNT->SetText(B5("王小明"));
    form->edDECLNT_IDN->SetText("A123456789");
    form->edDECLNT_TEL_AREA->SetText("02");
    form->edDECLNT_TEL->SetText("23456789");
    ui.Clear();
    form->KDBPanel1->DBAppend();
    // The screen says nothing but its state line when the row is written.
    EXPECT_TRUE(ui.Texts().empty()) << answers.Shown();
    const vkr::ApplicantRow row = vkr::ReadApplicant(f.Ban);
    ASSERT_TRUE(row.Found) << answers.Shown();
    EXPECT_EQ(row("VAT_LOSN_X9"), f.Losn);
    EXPECT_EQ(row("HSN_CD"), f.County);
}

} // namespace

std::int64_t RoadFiling::TaxDue() const {
    std::int64_t due = 0;
    for (const Invoice& s : Sales)
        due += std::stoll(s.Tax);
    for (const Invoice& p : Purchases)
        due -= std::stoll(p.Tax);
    return due;
}

void AddPublishedCodeData(const std::string& programFolder) {
    const std::string data = programFolder + "data/";
    const std::string download = std::string(VKR_TEST_FIXTURES) + "/codedata/";
    const bool tracks = Append(data + "VKRDB1_INVOWORD.csv", DataRows(download + "tracks-11411.csv"));
    const bool offices = Append(data + "VKRDB1_CODE.csv", DataRows(download + "tax-offices.csv"));
    if (!tracks && !offices) return;
    const int version = std::stoi(vkrtest::ReadAll(data + "VERSION"));
    vkrtest::WriteAll(data + "VERSION", std::to_string(version + 1) + "\n");
}

void KeyRoadInvoices(const RoadFiling& f, vkrtest::ScriptedInteraction& ui) {
    KeyTaxpayer(f, ui);
    if (testing::Test::HasFatalFailure()) return;

    // The booklet of three-part invoices bought for the period.
    {
        Answers answers(ui, {});
        vkr::TBookletEntry booklet;
        booklet.Ban = f.Ban;
        vkr::BookletInput in{"31", B5("銷項三聯式"), f.BookletTrack, f.BookletBegin, f.BookletEnd, "0", "50"};
        ASSERT_EQ(booklet.TrackList("31", B5("銷項三聯式")), std::vector<std::string>{f.BookletTrack});
        ASSERT_TRUE(booklet.Save(in).saved) << answers.Shown();
    }
    {
        Answers answers(ui, {});
        vkr::TSaleEntry sales;
        sales.Load(f.Ban);
        for (const Invoice& s : f.Sales) {
            vkr::SaleInput in;
            in.DATA_YYMM_X5 = s.Month;
            in.FORMAT_CD = "31";
            in.DESCRIPTION = B5("銷項三聯式");
            in.INVO_TRACK = s.Track;
            in.INVO_B_NO = s.Number;
            in.BUYER_BAN = s.Partner;
            in.SALE_AMT_N12 = s.Amount;
            in.BUSI_TAX_N10 = s.Tax;
            in.LEVY_TP = "1";
            ASSERT_TRUE(sales.Save(in).saved) << s.Number << "\n" << answers.Shown();
        }
    }
    {
        Answers answers(ui, {});
        vkr::TPurchaseEntry purchases;
        purchases.Load(f.Ban);
        for (const Invoice& p : f.Purchases) {
            vkr::PurchaseInput in;
            in.DATA_YYMM_X5 = p.Month;
            in.FORMAT_CD = "21";
            in.CREDIT_DED_CD = p.DeductionCode;
            in.INVO_TRACK = p.Track;
            in.INVO_B_NO = p.Number;
            in.SELLER_BAN = p.Partner;
            in.SALE_AMT_N12 = p.Amount;
            in.BUSI_TAX_N10 = p.Tax;
            in.LEVY_TP = "1";
            ASSERT_TRUE(purchases.Save(in).saved) << p.Number << "\n" << answers.Shown();
        }
    }
    // Not yet paid: the tax is paid by the slip the filing brings back.
    {
        Answers answers(ui, {});
        vkr::PaymentEntry pay;
        pay.Mode = 3;
        const std::time_t now = std::time(nullptr);
        std::tm today{};
        localtime_r(&now, &today);
        const vkr::PaymentSaveResult saved = vkr::SavePaymentMethod({f.Ban}, pay, today);
        ASSERT_FALSE(saved.Failed) << answers.Shown();
    }
}

std::vector<std::int64_t> KeyRoadReturn(const RoadFiling& f, vkrtest::ScriptedInteraction& ui) {
    // Yes to bringing the statistics in, and to the save's confirmation.
    Answers answers(ui, {"是否由進銷資料統計帶回", "您確定要"});
    vkr::TReturnSession s(1);
    using Step = vkr::TReturnSession::Step;
    EXPECT_EQ(s.EnterBan(f.Ban), Step::Opened) << answers.Shown();
    // The copies used, as the user counts them.
    s.Box[0] = static_cast<std::int64_t>(f.Sales.size());
    EXPECT_TRUE(s.Save(true)) << answers.Shown();
    return std::vector<std::int64_t>(s.Box.begin(), s.Box.end());
}

} // namespace roadtest
