/*
 * Runs sale entry in two steps: a prompt checks a taxpayer's number, then an entry screen lists,
 * adds, changes and deletes that taxpayer's sale rows. On the entry screen, format, variant,
 * summary mark and levy type decide which fields show, and one routine applies that layout after
 * each such change. The edit widgets hold the working values: saving collects them into an input
 * record for Entry, and a row chosen in the grid is copied back into them. The busy_ flag silences
 * the format and levy handlers while code fills the fields, so the layout is applied once at the
 * end. Entry must be loaded with a taxpayer before the grid query runs, because the query takes
 * its number from there. The prompt also switches the host's menu off, and on again only if no
 * entry screen took over.
 */
#include "entry/invoices/screens/VKRWS120.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonIds.h"
#include "Comm/VkrPeriod.h"
#include "entry/invoices/screens/BanPromptRow.h"
#include "entry/invoices/InvoiceEntryRules.h"
#include "entry/invoices/screens/VKRWS123.h"
#include "entry/shell/StatusBar.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <QRegularExpressionValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using vkr::B5;
using vkr::Big5ToQString;
namespace fld = vkr::fld;

namespace {
std::string Trim(const std::string& s) {
    return vkr::TrimControlChars(s);
}
// Input() pairs this list by position with its own array of destinations, so both must keep the
// same order and length. RowShown uses it to fill the edits from a stored row. The summary mark is
// absent because it lives in a check box and is handled separately in both places.
const char* const kFields[] = {fld::DATA_YYMM_X5, fld::FORMAT_CD,    fld::INVO_TRACK,  fld::INVO_B_NO,
                               fld::INVO_E_NO,    fld::OTH_VOUCH_NO, fld::BUYER_BAN,   fld::SALE_AMT_N12,
                               fld::BUSI_TAX_N10, fld::LEVY_TP,      fld::SP_TAX_RATE, fld::PCTS_MODE};
} // namespace

TfrmVKRWS121B::TfrmVKRWS121B(QWidget* parent) : TVoucherForm(parent) {
    setWindowTitle(Big5ToQString(B5("[VKRWS121]銷項資料登錄")));
    LoadHelp("HELP_Sale.TXT", "無法載入銷項資料檔填寫說明檔:");
    auto* ym = AddEdit(fld::DATA_YYMM_X5, "開立年月份", 5);
    ckdbFORMAT_CD = AddCodeBox(fld::FORMAT_CD, "格式代號", 2, vkr::codesql::SaleFormats);
    auto* format = ckdbFORMAT_CD->CodeEdit();
    cckbSUMY_MK = AddCheck(new QCheckBox(Big5ToQString(B5("彙加註記")), this));
    cckbSUMY_MK->setObjectName("cckbSUMY_MK");
    controls_[fld::SUMY_MK] = cckbSUMY_MK;
    // The named parameters are bound in ReloadTracks(), so this list depends on the format, its
    // variant and the period, and has to be reloaded when one of them changes.
    ckdbINVO_TRACK = AddCodeBox(
        fld::INVO_TRACK, "發票字軌", 2,
        "SELECT DISTINCT INVO_TRACK AS ID, INVO_TRACK AS DESCRIPTION FROM VKRDB1_INVOWORD"
        " WHERE FORMAT_CD = :FORMAT AND INVO_TYPE IN (:PINVO_TYPE1, :PINVO_TYPE2, :PINVO_TYPE3, :PINVO_TYPE4)"
        " AND INVO_YYMM BETWEEN :GDATAYM AND :THISYM ORDER BY INVO_TRACK",
        false);
    auto* track = ckdbINVO_TRACK->CodeEdit();
    AddEdit(fld::INVO_B_NO, "發票起號", 8);
    AddEdit(fld::INVO_E_NO, "發票訖號", 8);
    AddEdit(fld::OTH_VOUCH_NO, "其他憑證", 10);
    AddEdit(fld::BUYER_BAN, "買受人統編", 8);
    AddEdit(fld::SALE_AMT_N12, "銷售金額", 12);
    AddEdit(fld::BUSI_TAX_N10, "營業稅額", 10);
    ckdbLEVY_TP = AddCodeBox(fld::LEVY_TP, "課稅別", 1, vkr::codesql::SaleLevyTypes);
    auto* levy = ckdbLEVY_TP->CodeEdit();
    // No query is given here, because ReloadRates() supplies the codes from the rates held by
    // Entry.
    ckdbSP_TAX_RATE = AddCodeBox(fld::SP_TAX_RATE, "特種稅額稅率", 1);
    auto* sp = ckdbSP_TAX_RATE->CodeEdit();
    ckdbPCTS_MODE = AddCodeBox(fld::PCTS_MODE, "通關方式", 1, vkr::codesql::CustomsModes);
    auto* pcts = ckdbPCTS_MODE->CodeEdit();
    lab_SpecDesc = new QLabel(
        Big5ToQString(B5("金融業包含銀行業、保險業、信託投資業、證券業、期貨業、票券業及典當業。")), this);
    lab_SpecDesc->setObjectName("lab_SpecDesc");
    lab_SpecDesc->hide();
    fields_->addWidget(lab_SpecDesc, fields_->rowCount(), 0, 1, 2);
    BitBtn1 = new QPushButton(Big5ToQString(B5("自動產出空白發票明細")), this);
    BitBtn1->setObjectName("BitBtn1");
    fields_->addWidget(BitBtn1, fields_->rowCount(), 1);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn3Click(); });

    connect(format, &QLineEdit::textChanged, this, [this] { FormatChanged(); });
    // Another variant of the same code chosen from the list.
    connect(ckdbFORMAT_CD->NameList(), &QComboBox::currentIndexChanged, this, [this] {
        if (!busy_) SetControls();
    });
    // The period is acted on when the edit is left, not at each keystroke, since it sets the range
    // of the track query.
    connect(ym, &QLineEdit::editingFinished, this, [this] { SetControls(); });
    connect(track, &QLineEdit::editingFinished, this,
            [this] { SetText(fld::INVO_TRACK, vkr::UpperAscii(Text(fld::INVO_TRACK))); });
    connect(levy, &QLineEdit::textChanged, this, [this] { LevyChanged(); });
    connect(pcts, &QLineEdit::textChanged, this, [this] { LevyChanged(); });
    // A change of rate does not pass through SetControls(), so the note's visibility is worked out
    // here as well as there. isVisibleTo(this) tells whether the field is hidden within the form
    // even while the form itself is not on screen yet.
    connect(sp, &QLineEdit::textChanged, this, [this] {
        const std::string r = Text(fld::SP_TAX_RATE);
        lab_SpecDesc->setVisible(Edit(fld::SP_TAX_RATE)->isVisibleTo(this) && (r == "3" || r == "5"));
    });
    connect(cckbSUMY_MK, &QCheckBox::clicked, this, [this] {
        // Focus is read before SetControls(), which may hide the box and so move the focus away.
        // Only a click made with the focus in the box empties the fields below.
        const bool user = cckbSUMY_MK->hasFocus();
        SetControls();
        if (user) {
            SetText(fld::INVO_E_NO, "");
            SetText(fld::BUYER_BAN, "");
            // A hidden tax field holds the "0" that SetControls() put there, so only a visible one
            // is emptied.
            if (Edit(fld::BUSI_TAX_N10)->isVisibleTo(this)) SetText(fld::BUSI_TAX_N10, "");
        }
    });
    // Needs every widget created above, since it reads and shows or hides nearly all of them. It
    // gives the empty form its first layout.
    SetControls();
    AddBulkTools(
        "3",
        [this](std::vector<std::pair<std::string, std::string>>& set) {
            if (cckbSUMY_MK->isChecked()) set.emplace_back(fld::SUMY_MK, "A");
        },
        [this] { Reload(); });
    BitBtn2 = new QPushButton(Big5ToQString(B5("購買發票維護")), plOther);
    BitBtn2->setObjectName("BitBtn2");
    plOther->layout()->addWidget(BitBtn2);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

void TfrmVKRWS121B::Open(const std::string& ban) {
    // Load comes first: both the heading and the query in Reload() read Entry.Taxpayer.
    Entry.Load(ban);
    ShowTaxpayer(Entry.Taxpayer);
    Reload();
    FocusField(fld::DATA_YYMM_X5);
}

void TfrmVKRWS121B::Reload() {
    // Only format codes beginning with 3 are listed, in serial number order. DBUpdate relies on a
    // steady order when it returns to the same grid position.
    ReloadGrid("SELECT * FROM VKRDB1_BUYSALE WHERE FORMAT_CD LIKE '3%' AND BAN = :PBAN ORDER BY SERIAL_NO_N7",
               {{"PBAN", Entry.Taxpayer.Ban}},
               {{"DATA_YYMM_X5", "開立年月份"},
                {"FORMAT_CD", "格式代號"},
                {"INVO_TRACK", "發票字軌"},
                {"INVO_B_NO", "發票起號"},
                {"INVO_E_NO", "發票訖號"},
                {"OTH_VOUCH_NO", "其他憑證"},
                {"BUYER_BAN", "買受人統編"},
                {"SALE_AMT_N12", "銷售金額"},
                {"BUSI_TAX_N10", "營業稅額"},
                {"LEVY_TP", "課稅別"},
                {"SP_TAX_RATE", "特種稅額稅率"},
                {"SUMY_MK", "彙加註記"},
                {"PCTS_MODE", "通關方式"},
                {"CREATE_DATE", "資料異動日期"}});
}

void TfrmVKRWS121B::FormatChanged() {
    if (!busy_) SetControls();
}

// A code alone does not settle the tracks: the variant's description goes into the choice of
// invoice types too. Four types are bound in each case, matching the four placeholders of the
// query, and the period is widened to a low and a high month.
void TfrmVKRWS121B::ReloadTracks() {
    const std::string f = Text(fld::FORMAT_CD);
    const auto types = vkr::SaleTrackInvoiceTypes(f, ckdbFORMAT_CD->CodeName());
    const auto [low, high] = YMLowHigh(Text(fld::DATA_YYMM_X5));
    ReloadCodes(ckdbINVO_TRACK, {{"FORMAT", f},
                                 {"PINVO_TYPE1", types[0]},
                                 {"PINVO_TYPE2", types[1]},
                                 {"PINVO_TYPE3", types[2]},
                                 {"PINVO_TYPE4", types[3]},
                                 {"GDATAYM", low},
                                 {"THISYM", high}});
}

void TfrmVKRWS121B::ReloadRates() {
    // The rate is read before the list is replaced, then put back only if the new list still has
    // it; otherwise the field becomes empty.
    const std::string keep = Text(fld::SP_TAX_RATE);
    const auto rates = vkr::SaleSpecialRates(Text(fld::FORMAT_CD), Entry.SpecialRates);
    SetCodes(ckdbSP_TAX_RATE, rates);
    SetText(fld::SP_TAX_RATE, vkr::CodeListed(rates, keep) ? keep : std::string());
}

void TfrmVKRWS121B::SetControls() {
    const std::string f = Text(fld::FORMAT_CD);
    const std::string levy = Text(fld::LEVY_TP);
    const auto l = vkr::SaleFormatLayout(f, cckbSUMY_MK->isChecked(), levy);
    // True for "31" to "38". While a code is half typed, such as "3", or is outside that range,
    // the block below is skipped and those fields keep their state and contents.
    const bool known = f.size() == 2 && f[0] == '3' && f[1] >= '1' && f[1] <= '8';
    if (known) {
        cckbSUMY_MK->setVisible(l.summaryBox);
        if (!l.summaryBox) cckbSUMY_MK->setChecked(false);
        ShowOrEmpty(fld::BUYER_BAN, l.buyerBan);
        ShowOrEmpty(fld::INVO_TRACK, l.track);
        ShowOrEmpty(fld::INVO_B_NO, l.track);
        ShowOrEmpty(fld::INVO_E_NO, l.endNo);
        ShowOrEmpty(fld::OTH_VOUCH_NO, l.otherVoucher);
        ShowField(fld::BUSI_TAX_N10, l.tax);
        // A hidden tax amount becomes "0", not empty like the other hidden fields.
        if (!l.tax) SetText(fld::BUSI_TAX_N10, "0");
        ShowOrEmpty(fld::SP_TAX_RATE, l.spRate);
    }
    ShowField(fld::PCTS_MODE, l.customsMode);
    // If this changes the text outside a busy section, textChanged leads back here through
    // LevyChanged(). The second pass finds the field already empty, which ends the recursion.
    if (!l.customsMode) SetText(fld::PCTS_MODE, "");
    // The earlier value is restored, not simply set to false, so that a call made inside a busy
    // section does not end that section.
    const bool keep = busy_;
    busy_ = true;
    ReloadTracks();
    ReloadRates();
    busy_ = keep;
    const std::string desc = ckdbFORMAT_CD->CodeName();
    const std::string text = vkr::SaleExplanation(f, desc, cckbSUMY_MK->isChecked());
    mmExplanation->setText(Big5ToQString(text));
    mmExplanation->setVisible(!text.empty());
    const std::string r = Text(fld::SP_TAX_RATE);
    lab_SpecDesc->setVisible(l.spRate && (r == "3" || r == "5"));
}

// Levy types 2 and 3 force the tax to "0"; D and F force the sale amount to "0" as well. With
// another type the amounts stay as typed. The customs mode edit is connected here too, so a change
// there applies the same rules again.
void TfrmVKRWS121B::LevyChanged() {
    if (busy_) return;
    const std::string levy = Text(fld::LEVY_TP);
    if (levy == "2" || levy == "3") SetText(fld::BUSI_TAX_N10, "0");
    if (levy == "D" || levy == "F") {
        SetText(fld::SALE_AMT_N12, "0");
        SetText(fld::BUSI_TAX_N10, "0");
    }
    SetControls();
}

vkr::SaleInput TfrmVKRWS121B::Input() const {
    vkr::SaleInput in;
    std::string* dst[] = {&in.DATA_YYMM_X5, &in.FORMAT_CD,    &in.INVO_TRACK,  &in.INVO_B_NO,
                          &in.INVO_E_NO,    &in.OTH_VOUCH_NO, &in.BUYER_BAN,   &in.SALE_AMT_N12,
                          &in.BUSI_TAX_N10, &in.LEVY_TP,      &in.SP_TAX_RATE, &in.PCTS_MODE};
    // Copies by position: entry i of kFields goes to destination i, for example index 7,
    // SALE_AMT_N12, to in.SALE_AMT_N12.
    for (size_t i = 0; i < std::size(kFields); ++i)
        *dst[i] = Text(kFields[i]);
    // The edit is put in upper case only when it is left, so a save started while the cursor is
    // still in it needs this conversion.
    in.INVO_TRACK = vkr::UpperAscii(in.INVO_TRACK);
    in.DESCRIPTION = ckdbFORMAT_CD->CodeName();
    in.summary = cckbSUMY_MK->isChecked();
    return in;
}

void TfrmVKRWS121B::DBAppend() {
    auto in = Input();
    // A failed save stops here, leaving the typed values in place for correction.
    if (!Saved(Entry.Save(in), false)) return;
    Reload();
    // The next invoice: focus and the number after the one saved.
    auto shown = [&](const char* f) { return Edit(f)->isVisibleTo(this); };
    const bool b = shown(fld::INVO_B_NO), e = shown(fld::INVO_E_NO), o = shown(fld::OTH_VOUCH_NO);
    // The visible number fields decide where typing goes on. A start and end pair goes to the end
    // number; a lone start number goes to the buyer, or to the levy type when the buyer is hidden.
    // If start number and other voucher both show, the one just used gets the focus, which is why
    // this runs before the fields are cleared.
    if (b && e && !o)
        FocusField(fld::INVO_E_NO);
    else if (b && !e && !o)
        FocusField(shown(fld::BUYER_BAN) ? fld::BUYER_BAN : fld::LEVY_TP);
    else if (b && o && !e)
        FocusField(!Text(fld::INVO_B_NO).empty() ? fld::INVO_B_NO : fld::OTH_VOUCH_NO);
    else if (!b && !e && o)
        FocusField(fld::OTH_VOUCH_NO);
    // Keeps LevyChanged() from reacting to each field cleared below; the SetControls() at the end
    // covers them together.
    busy_ = true;
    if (b && !Text(fld::INVO_B_NO).empty()) {
        std::string next;
        // With a range the next start follows its end: after 12345601 to 12345650 it is 12345651.
        // With a single number it follows that number.
        const std::string from = e ? Text(fld::INVO_E_NO) : Text(fld::INVO_B_NO);
        if (vkr::NextInvoiceNumber(from, next)) {
            SetText(fld::INVO_B_NO, next);
        } else {
            SetText(fld::INVO_B_NO, "");
            MessageDlg(B5("發票號碼已到 99999999，沒有下一個號碼，請輸入新的發票號碼。"), mtWarning, mbOK, 0);
        }
        if (e) SetText(fld::INVO_E_NO, "");
    }
    // Format, year-month, track and summary mark are not in this list, so they carry over to the
    // next invoice.
    for (const char* c : {fld::OTH_VOUCH_NO, fld::SALE_AMT_N12, fld::BUYER_BAN, fld::LEVY_TP,
                          fld::SP_TAX_RATE, fld::PCTS_MODE})
        SetText(c, "");
    SetText(fld::BUSI_TAX_N10, "0");
    busy_ = false;
    SetControls();
}

void TfrmVKRWS121B::DBUpdate() {
    if (CurrentRow().empty()) return;
    auto in = Input();
    if (!Saved(Entry.Save(in, CurrentSerial()), true)) return;
    // Taken before Reload() so that the same grid position can be shown again afterwards.
    const int keep = CurrentIndex();
    Reload();
    ShowRow(keep);
}

void TfrmVKRWS121B::DBDelete() {
    if (ConfirmDelete() && Entry.Delete(CurrentSerial())) Reload();
}

void TfrmVKRWS121B::BitBtn3Click() {
    Entry.CreateBlankInvoices();
    Reload();
}

void TfrmVKRWS121B::BitBtn2Click() {
    TFrmVKRWS123::ShowFor(Entry.Taxpayer.Ban, vkr::TrimControlChars(Entry.Taxpayer.Rec.Name));
}

void TfrmVKRWS121B::RowShown(const std::map<std::string, std::string>& row) {
    busy_ = true;
    FillFields(row, {std::begin(kFields), std::end(kFields)});
    auto mk = row.find(fld::SUMY_MK);
    // setChecked does not emit clicked, so showing a row does not run the handler that empties the
    // end number and buyer.
    cckbSUMY_MK->setChecked(mk != row.end() && Trim(mk->second) == "A");
    // A stored row shows the variant it was keyed with.
    const std::string variant =
        Entry.VariantOfTrack(Text(fld::FORMAT_CD), Text(fld::INVO_TRACK), Text(fld::DATA_YYMM_X5));
    // The variant is set after the fields are filled, because it is looked up from the format,
    // track and year-month just shown. It must also precede SetControls(), which reads the variant
    // for the track list and explanation.
    if (!variant.empty()) ckdbFORMAT_CD->SetCodeName(variant);
    busy_ = false;
    SetControls();
}

// --- the BAN prompt ------------------------------------------------------------

TFrmVKRWS120::TFrmVKRWS120(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Big5ToQString(B5("(VKRWS120)銷項資料登錄")));
    auto* v = new QVBoxLayout(this);
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName("MaskEdit1");
    MaskEdit1->setMaxLength(8);
    AddBanPromptRow(this, v, MaskEdit1);
    BitBtn3 = new QPushButton(Big5ToQString(B5("營業人購買發票登錄")), this);
    BitBtn1 = new QPushButton(Big5ToQString(B5("繼續")), this);
    BitBtn2 = new QPushButton(Big5ToQString(B5("離開")), this);
    for (QPushButton* b : {BitBtn3, BitBtn1, BitBtn2}) {
        // In a QDialog, Enter in the edit would otherwise press an auto-default button as well as
        // emit returnPressed, which already runs BitBtn1Click().
        b->setAutoDefault(false);
        v->addWidget(b);
    }
    connect(MaskEdit1, &QLineEdit::returnPressed, this, [this] { BitBtn1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    if (vkr::TheEntryHost().MenuSwitch) vkr::TheEntryHost().MenuSwitch(false);
}

TFrmVKRWS120::~TFrmVKRWS120() {
    if (!screenTookOver_ && vkr::TheEntryHost().MenuSwitch) vkr::TheEntryHost().MenuSwitch(true);
}

bool TFrmVKRWS120::CheckBan(std::string& ban) {
    // The trimmed number is handed back through ban even when a check fails, so callers may use it
    // only after a true result.
    ban = Trim(vkr::QStringToBig5(MaskEdit1->text()));
    if (ban.empty() || !Verify_Ban(ban)) {
        MessageDlg(B5(ban.empty() ? "統一編號必須登打" : "統一編號登打錯誤"), mtError, mbOK, 0);
        MaskEdit1->setFocus();
        return false;
    }
    auto rec = GetBanRec(ban);
    if (!rec) {
        StateMsg(1, B5("找不到營業人建檔資料"));
        ShowMessage(B5("找不到營業人建檔資料"));
        return false;
    }
    // Sets a program-wide flag from this taxpayer's record. It happens before either button opens
    // its screen, and stays untouched when a check fails.
    gApplyByMonth = rec->APPY_MK == "2";
    return true;
}

void TFrmVKRWS120::BitBtn1Click() {
    BitBtn1->setEnabled(false);
    std::string ban;
    if (CheckBan(ban)) {
        auto& host = vkr::TheEntryHost();
        // The sale screen, opened or brought forward, switches the menu on when it closes.
        screenTookOver_ = true;
        // If the host reports a screen for this taxpayer already, none is created and Opened is
        // left as it was. Otherwise the new screen is loaded before it is displayed, through the
        // host's window handling if there is one, or else as a window of its own.
        if (!(host.BanFormExist && host.BanFormExist("TfrmVKRWS121B", ban))) {
            auto* f = new TfrmVKRWS121B;
            f->Open(ban);
            Opened = f;
            if (host.OpenMdi)
                host.OpenMdi(f);
            else
                f->show();
        }
        accept();
    }
    BitBtn1->setEnabled(true);
}

void TFrmVKRWS120::BitBtn3Click() {
    std::string ban;
    if (!CheckBan(ban)) return;
    auto rec = GetBanRec(ban);
    TFrmVKRWS123::ShowFor(ban, Trim(rec->Name));
}
