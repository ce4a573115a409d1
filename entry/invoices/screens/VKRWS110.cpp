/*
 * Holds the purchase voucher entry screen and the prompt that asks for a BAN and opens it or one
 * of two other screens. The prompt checks the BAN, finds its record, sets gApplyByMonth and passes
 * on the duty to switch the menu back on. In the entry screen, changes of format, year-month or
 * mark go through SetFormatCDState, which lays out the fields by the rule functions; Input gathers
 * the texts, Entry saves them and Reload reads the grid again. While the shared flag busy_ is set,
 * the change handlers ignore changes made by code.
 */
#include "entry/invoices/screens/VKRWS110.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonIds.h"
#include "Comm/VkrPeriod.h"
#include "entry/invoices/screens/BanPromptRow.h"
#include "entry/invoices/InvoiceEntryRules.h"
#include "entry/invoices/screens/VKRWS194.h"
#include "entry/shell/StatusBar.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>

using vkr::B5;
using vkr::Big5ToQString;
namespace fld = vkr::fld;

namespace {
std::string Trim(const std::string& s) {
    return vkr::TrimControlChars(s);
}
} // namespace

TfrmVKRWS111B::TfrmVKRWS111B(QWidget* parent) : TVoucherForm(parent) {
    setWindowTitle(Big5ToQString(B5("[VKRWS111]進項資料登錄")));
    LoadHelp("HELP_Buy.TXT", "無法載入進項資料檔填寫說明檔:");
    auto* ym = AddEdit(fld::DATA_YYMM_X5, "開立年月", 5);
    ckdbFORMAT_CD = AddCodeBox(fld::FORMAT_CD, "格式代號", 2, vkr::codesql::PurchaseFormats);
    auto* format = ckdbFORMAT_CD->CodeEdit();
    ckdbCREDIT_DED_CD = AddCodeBox(fld::CREDIT_DED_CD, "扣抵代號", 1, vkr::codesql::DeductionCodes);
    // ReloadTracks binds FORMAT, GDATAYM and THISYM, so a parameter renamed in this query must be
    // renamed there as well.
    ckdbINVO_TRACK =
        AddCodeBox(fld::INVO_TRACK, "發票字軌", 2,
                   "SELECT DISTINCT INVO_TRACK AS ID, INVO_TRACK AS DESCRIPTION FROM VKRDB1_INVOWORD"
                   " WHERE FORMAT_CD = :FORMAT AND INVO_YYMM BETWEEN :GDATAYM AND :THISYM"
                   " ORDER BY INVO_TRACK",
                   false);
    auto* track = ckdbINVO_TRACK->CodeEdit();
    AddEdit(fld::INVO_B_NO, "發票號碼", 8);
    AddEdit(fld::OTH_VOUCH_NO, "其他憑證", 10);
    cckbSUMY_MK = AddCheck(new QCheckBox(Big5ToQString(B5("彙加註記")), this));
    cckbSUMY_MK->setObjectName("cckbSUMY_MK");
    cckbSUMY_MK_B = AddCheck(new QCheckBox(Big5ToQString(B5("分攤註記")), this));
    cckbSUMY_MK_B->setObjectName("cckbSUMY_MK_B");
    // Two boxes stand for one column, but controls_ holds one widget per name. RowShown and Input
    // therefore set and read both boxes themselves.
    controls_[fld::SUMY_MK] = cckbSUMY_MK;
    AddEdit(fld::SUMY_COPY, "彙總張數", 4);
    auto* seller = AddEdit(fld::SELLER_BAN, "銷售人統編", 8);
    AddEdit(fld::SALE_AMT_N12, "銷售金額", 12);
    AddEdit(fld::BUSI_TAX_N10, "營業稅額", 10);
    ckdbLEVY_TP = AddCodeBox(fld::LEVY_TP, "課稅別", 1, vkr::codesql::PurchaseLevyTypes);
    AddEdit(fld::CS_COLL_VAT_NO, "海關代徵營業稅繳納證號碼", 14);

    lbHints = new QLabel(this);
    lbHints->setObjectName("lbHints");
    lbHints->setStyleSheet("color: red");
    lbHints->setWordWrap(true);
    fields_->addWidget(lbHints, fields_->rowCount(), 0, 1, 2);
    connect(format, &QLineEdit::textChanged, this, [this] { FormatChanged(); });
    // Another entry of the same code chosen from the list.
    connect(ckdbFORMAT_CD->NameList(), &QComboBox::currentIndexChanged, this, [this] {
        // Entries can share a code, and then the code text does not change and textChanged stays
        // silent. The track list depends on the chosen entry, so the layout is redone from here.
        if (!busy_) SetFormatCDState();
    });
    // The layout, the hints and the period of the track list all depend on the year-month, so each
    // change of it redoes them.
    connect(ym, &QLineEdit::textChanged, this, [this] {
        if (busy_) return;
        SetFormatCDState();
        PrefillCarrier();
    });
    // A typed track means an ordinary invoice, so the prefilled prefix is taken back. Only a bare
    // "BB" goes; a carrier number already typed behind it, such as "BB12345678", stays.
    connect(track, &QLineEdit::textChanged, this, [this] {
        const std::string f = Text(fld::FORMAT_CD);
        if (!busy_ && (f == "23" || f == "25") && Text(fld::OTH_VOUCH_NO) == "BB")
            SetText(fld::OTH_VOUCH_NO, "");
    });
    connect(track, &QLineEdit::editingFinished, this,
            [this] { SetText(fld::INVO_TRACK, vkr::UpperAscii(Text(fld::INVO_TRACK))); });
    connect(Edit(fld::CREDIT_DED_CD), &QLineEdit::editingFinished, this, [this] {
        if (!Trim(Text(fld::CREDIT_DED_CD)).empty())
            SetText(fld::CREDIT_DED_CD, Trim(Text(fld::CREDIT_DED_CD)));
    });
    // A seller equal to the taxpayer is questioned, not refused: Yes returns to the field, any
    // other answer lets the value stand.
    connect(seller, &QLineEdit::editingFinished, this, [this] {
        if (busy_ || Text(fld::SELLER_BAN).empty() || Text(fld::SELLER_BAN) != OwnBan()) return;
        if (MessageDlg(GetError("ERR2113"), mtError, mbYesNo, 0) == mrYes) FocusField(fld::SELLER_BAN);
    });
    // clicked and not toggled, because setChecked does not emit clicked; the marks that
    // SetFormatCDState and RowShown set by code thus do not come back into MarkClicked.
    connect(cckbSUMY_MK, &QCheckBox::clicked, this, [this] { MarkClicked(cckbSUMY_MK); });
    connect(cckbSUMY_MK_B, &QCheckBox::clicked, this, [this] { MarkClicked(cckbSUMY_MK_B); });
    SetFormatCDState();
    AddBulkTools(
        "2",
        [this](std::vector<std::pair<std::string, std::string>>& set) {
            // The mark joins the bulk change only when PurchaseMark yields one; an empty result
            // leaves the column out of the set.
            const std::string mk = vkr::PurchaseMark(cckbSUMY_MK->isChecked(), cckbSUMY_MK_B->isChecked());
            if (!mk.empty()) set.emplace_back(fld::SUMY_MK, mk);
        },
        [this] { Reload(); });
}

std::string TfrmVKRWS111B::OwnBan() const {
    return vkr::QStringToBig5(edBAN->text());
}

// Entry must be loaded first, since both the taxpayer display and the query in Reload take their
// data from Entry.Taxpayer.
void TfrmVKRWS111B::Open(const std::string& ban) {
    Entry.Load(ban);
    ShowTaxpayer(Entry.Taxpayer);
    Reload();
    FocusField(fld::DATA_YYMM_X5);
}

// Shows the taxpayer's vouchers whose format begins with "2", by serial number. The lower-case
// columns oth_vouch_no_1 and oth_vouch_no_2 are filled by the row callback, which splits
// OTH_VOUCH_NO between them.
void TfrmVKRWS111B::Reload() {
    ReloadGrid("SELECT * FROM VKRDB1_BUYSALE WHERE BAN = :PBAN AND FORMAT_CD LIKE '2%' ORDER BY SERIAL_NO_N7",
               {{"PBAN", Entry.Taxpayer.Ban}},
               {{"FORMAT_CD", "格式代號"},
                {"DATA_YYMM_X5", "開立年月"},
                {"CREDIT_DED_CD", "扣抵代號"},
                {"INVO_TRACK", "發票字軌"},
                {"INVO_B_NO", "發票號碼"},
                {"oth_vouch_no_1", "其他憑證"},
                {"oth_vouch_no_2", "公用事業載具流水號"},
                {"SALE_AMT_N12", "銷售金額(營業稅稅基)"},
                {"BUSI_TAX_N10", "營業稅額"},
                {"SELLER_BAN", "銷售人統編"},
                {"SUMY_COPY", "彙總張數"},
                {"LEVY_TP", "課稅別"},
                {"SUMY_MK", "彙加/分攤註記"},
                {"CS_COLL_VAT_NO", "海關代徵營業稅繳納證號碼"},
                {"CREATE_DATE", "資料異動日期"},
                {"PUB_INVO_MK", "公用事業發票"}},
               [](std::map<std::string, std::string>& row) {
                   // A utility carrier serial number begins with "BB".
                   const std::string& f = row["FORMAT_CD"];
                   // The references stay valid while the lines below insert new keys, because
                   // std::map does not move its elements.
                   const std::string& o = row["OTH_VOUCH_NO"];
                   // With format "25", "bb12345678" counts as a carrier and goes to the second
                   // column; with format "22" the same text stays in the first. substr(0, 2) also
                   // copes with an empty or one-character value.
                   const bool carrier = (f == "23" || f == "25") && vkr::UpperAscii(o.substr(0, 2)) == "BB";
                   row["oth_vouch_no_1"] = carrier ? "" : o;
                   row["oth_vouch_no_2"] = carrier ? o : "";
               });
}

// The list position tells entries with the same code apart, so NameList must keep the order of
// Entry.Formats. If the position does not match the typed code, the result is a bare entry holding
// just that code.
vkr::CodeEntry TfrmVKRWS111B::ChosenFormat() const {
    const int i = ckdbFORMAT_CD->NameList()->currentIndex();
    if (i >= 0 && i < static_cast<int>(Entry.Formats.size()) && Entry.Formats[i].id == Text(fld::FORMAT_CD))
        return Entry.Formats[i];
    return {Text(fld::FORMAT_CD), "", ""};
}

// Formats 28 and 29 leave the track list as it is, formats without a track list get an empty one,
// and the rest load the tracks of the period that YMLowHigh derives from the year-month.
void TfrmVKRWS111B::ReloadTracks() {
    const std::string f = Text(fld::FORMAT_CD);
    if (f == "28" || f == "29") return;
    if (!vkr::PurchaseOffersTrackList(ChosenFormat())) {
        ckdbINVO_TRACK->SetCodeList({}, {});
        return;
    }
    const auto [low, high] = YMLowHigh(Text(fld::DATA_YYMM_X5));
    ReloadCodes(ckdbINVO_TRACK, {{"FORMAT", f}, {"GDATAYM", low}, {"THISYM", high}});
}

void TfrmVKRWS111B::SetFormatCDState() {
    const std::string f = Text(fld::FORMAT_CD);
    // The summary mark goes in as the user left it and comes back as the format allows it, so the
    // boxes are set from the result and not the other way round.
    const auto l = vkr::PurchaseFormatLayout(f, Text(fld::DATA_YYMM_X5), cckbSUMY_MK->isChecked());
    // The old value is put back at the end instead of false, because RowShown calls this with
    // busy_ already set and needs it to stay set.
    const bool keep = busy_;
    busy_ = true;
    // The two marks keep their place (the fields below do not move under the
    // mouse); a mark the format has not is off.
    cckbSUMY_MK->setChecked(l.summaryChecked);
    cckbSUMY_MK->setEnabled(l.summaryBox && l.summaryEnabled);
    cckbSUMY_MK_B->setEnabled(l.sharingBox);
    if (!l.sharingBox) cckbSUMY_MK_B->setChecked(false);
    ShowOrEmpty(fld::INVO_TRACK, l.track);
    ShowOrEmpty(fld::INVO_B_NO, l.track);
    ShowOrEmpty(fld::OTH_VOUCH_NO, l.otherVoucher);
    ShowOrEmpty(fld::SUMY_COPY, l.summaryCount);
    ShowOrEmpty(fld::SELLER_BAN, l.sellerBan);
    ShowOrEmpty(fld::CS_COLL_VAT_NO, l.customsNo);
    SetCaption(fld::OTH_VOUCH_NO, l.otherCaption);
    SetCaption(fld::SALE_AMT_N12, l.amountCaption);
    // Reads the boxes again and not the layout, so it must follow the lines that correct them.
    const std::string text =
        vkr::PurchaseExplanation(f, cckbSUMY_MK->isChecked(), cckbSUMY_MK_B->isChecked());
    mmExplanation->setText(Big5ToQString(text));
    mmExplanation->setVisible(!text.empty());
    std::string hints;
    for (const auto& h : vkr::PurchaseHints(f, Text(fld::DATA_YYMM_X5)))
        hints += (hints.empty() ? "" : "\n") + h;
    lbHints->setText(Big5ToQString(hints));
    lbHints->setVisible(!hints.empty());
    // Done while busy_ is still set, so that a track text changed by the new list does not set off
    // the handler that clears "BB".
    ReloadTracks();
    busy_ = keep;
}

// Fills the prefix only if the voucher field is shown and it, the track and the number are all
// empty, so nothing typed is overwritten. isVisibleTo gives the right answer even before the
// window itself is shown.
void TfrmVKRWS111B::PrefillCarrier() {
    const std::string f = Text(fld::FORMAT_CD);
    if ((f == "23" || f == "25") && Edit(fld::OTH_VOUCH_NO)->isVisibleTo(this) &&
        Trim(Text(fld::OTH_VOUCH_NO)).empty() && Trim(Text(fld::INVO_TRACK)).empty() &&
        Trim(Text(fld::INVO_B_NO)).empty())
        SetText(fld::OTH_VOUCH_NO, "BB");
}

// Empties what belonged to the former format. busy_ covers the clearing, so the handlers do not
// run for each field; the layout then comes before PrefillCarrier, which tests whether the voucher
// field is shown.
void TfrmVKRWS111B::FormatChanged() {
    if (busy_) return;
    busy_ = true;
    for (const char* f : {fld::OTH_VOUCH_NO, fld::SALE_AMT_N12, fld::SUMY_COPY, fld::SELLER_BAN,
                          fld::BUSI_TAX_N10, fld::LEVY_TP, fld::CS_COLL_VAT_NO, fld::INVO_TRACK})
        SetText(f, "");
    cckbSUMY_MK->setChecked(false);
    cckbSUMY_MK_B->setChecked(false);
    busy_ = false;
    SetFormatCDState();
    PrefillCarrier();
}

// Ticking one mark unticks the other, so at most one is set. Unticking a mark leaves the other
// alone.
void TfrmVKRWS111B::MarkClicked(QCheckBox* box) {
    if (box->isChecked()) (box == cckbSUMY_MK ? cckbSUMY_MK_B : cckbSUMY_MK)->setChecked(false);
    // Read before SetFormatCDState, which can disable the box and so take the focus from it.
    // Seller and count are cleared only if the box had the focus.
    const bool user = box->hasFocus();
    SetFormatCDState();
    if (user) {
        SetText(fld::SELLER_BAN, "");
        SetText(fld::SUMY_COPY, "");
    }
}

vkr::PurchaseInput TfrmVKRWS111B::Input() const {
    vkr::PurchaseInput in;
    in.DATA_YYMM_X5 = Text(fld::DATA_YYMM_X5);
    in.FORMAT_CD = Text(fld::FORMAT_CD);
    in.CREDIT_DED_CD = Trim(Text(fld::CREDIT_DED_CD));
    // Made upper case here too, so that a save does not depend on editingFinished having come
    // first.
    in.INVO_TRACK = vkr::UpperAscii(Text(fld::INVO_TRACK));
    in.INVO_B_NO = Text(fld::INVO_B_NO);
    in.OTH_VOUCH_NO = Text(fld::OTH_VOUCH_NO);
    in.SALE_AMT_N12 = Text(fld::SALE_AMT_N12);
    in.BUSI_TAX_N10 = Text(fld::BUSI_TAX_N10);
    in.SUMY_COPY = Text(fld::SUMY_COPY);
    in.SELLER_BAN = Text(fld::SELLER_BAN);
    in.LEVY_TP = Text(fld::LEVY_TP);
    in.CS_COLL_VAT_NO = Text(fld::CS_COLL_VAT_NO);
    in.summary = cckbSUMY_MK->isChecked();
    in.sharing = cckbSUMY_MK_B->isChecked();
    return in;
}

// Saves without a serial number, which sets it apart from DBUpdate. When the save fails, the
// fields stay as typed for correction; otherwise they are emptied and the focus goes to where the
// next voucher starts: the customs number if shown, the other voucher for a format 22 summary,
// else the track.
void TfrmVKRWS111B::DBAppend() {
    auto in = Input();
    if (!Saved(Entry.Save(in), false)) return;
    Reload();
    // The next voucher keeps year-month, format, deduction code and marks.
    const std::string f = Text(fld::FORMAT_CD);
    busy_ = true;
    if (Edit(fld::CS_COLL_VAT_NO)->isVisibleTo(this)) {
        SetText(fld::CS_COLL_VAT_NO, "");
        FocusField(fld::CS_COLL_VAT_NO);
    } else if (f == "22" && cckbSUMY_MK->isChecked()) {
        FocusField(fld::OTH_VOUCH_NO);
    } else {
        SetText(fld::INVO_TRACK, "");
        FocusField(fld::INVO_TRACK);
    }
    for (const char* c : {fld::OTH_VOUCH_NO, fld::SALE_AMT_N12, fld::SUMY_COPY, fld::SELLER_BAN,
                          fld::BUSI_TAX_N10, fld::LEVY_TP, fld::INVO_B_NO})
        SetText(c, "");
    // Must follow the loop above, which empties this field as well.
    if (f == "25") SetText(fld::OTH_VOUCH_NO, "BB");
    busy_ = false;
}

void TfrmVKRWS111B::DBUpdate() {
    if (CurrentRow().empty()) return;
    auto in = Input();
    if (!Saved(Entry.Save(in, CurrentSerial()), true)) return;
    // The position is taken before Reload fills the grid anew, so that ShowRow can return to the
    // same place.
    const int keep = CurrentIndex();
    Reload();
    ShowRow(keep);
}

// The conditions run in order: nothing is deleted without a confirmation, and the grid is read
// again only after a successful deletion.
void TfrmVKRWS111B::DBDelete() {
    if (ConfirmDelete() && Entry.Delete(CurrentSerial())) Reload();
}

// Copies a grid row into the fields. busy_ must be set first, or the new format code would start
// FormatChanged and wipe the values just filled in. A mark of "A" ticks the summary box, "B" the
// sharing box, and any other value or a lacking column neither.
void TfrmVKRWS111B::RowShown(const std::map<std::string, std::string>& row) {
    busy_ = true;
    auto get = [&](const char* c) {
        auto it = row.find(c);
        return it == row.end() ? std::string() : Trim(it->second);
    };
    FillFields(row, {fld::DATA_YYMM_X5, fld::FORMAT_CD, fld::CREDIT_DED_CD, fld::INVO_TRACK, fld::INVO_B_NO,
                     fld::OTH_VOUCH_NO, fld::SALE_AMT_N12, fld::BUSI_TAX_N10, fld::SUMY_COPY, fld::SELLER_BAN,
                     fld::LEVY_TP, fld::CS_COLL_VAT_NO});
    cckbSUMY_MK->setChecked(get(fld::SUMY_MK) == "A");
    cckbSUMY_MK_B->setChecked(get(fld::SUMY_MK) == "B");
    SetFormatCDState();
    busy_ = false;
}

// --- the BAN prompt ------------------------------------------------------------

TFrmVKRWS110::TFrmVKRWS110(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Big5ToQString(B5("(VKRWS110)進項資料登錄作業")));
    auto* v = new QVBoxLayout(this);
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName("MaskEdit1");
    MaskEdit1->setMaxLength(8);
    // Lets blanks through as well as digits; CheckBan trims the text before it verifies the
    // number.
    MaskEdit1->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9 ]{0,8}"), MaskEdit1));
    AddBanPromptRow(this, v, MaskEdit1);
    BitBtn1 = new QPushButton(Big5ToQString(B5("進 項 登 錄")), this);
    Button2 = new QPushButton(Big5ToQString(B5("購買舊乘人小汽車及機車進項憑證登錄")), this);
    Button1 = new QPushButton(Big5ToQString(B5("向法院或行政執行機關拍定或承受貨物申報進項憑證登錄")), this);
    Button3 = new QPushButton(Big5ToQString(B5("離 開")), this);
    for (QPushButton* b : {BitBtn1, Button2, Button1, Button3}) {
        // In a dialog, Enter would otherwise press one of these buttons; here it moves the focus
        // from the BAN field to the first one.
        b->setAutoDefault(false);
        v->addWidget(b);
    }
    auto* note = new QLabel(
        Big5ToQString(B5("取得法院或行政執行機關拍定或承受貨物之進項憑證，切勿於『進項登錄』作業重複登錄。")),
        this);
    note->setStyleSheet("color: red");
    note->setWordWrap(true);
    v->addWidget(note);
    // The court-auction screen opens only where the program has it.
    auto& host = vkr::TheEntryHost();
    Button1->setEnabled(false);
    if (host.CreateScreen) {
        // The screen is created only to see whether the host knows the name, and the unique_ptr
        // deletes it at the end of this block.
        std::unique_ptr<QWidget> probe(host.CreateScreen("TfrmVKRWS202"));
        Button1->setEnabled(probe != nullptr);
    }
    connect(MaskEdit1, &QLineEdit::returnPressed, this, [this] { BitBtn1->setFocus(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(1); });
    connect(Button2, &QPushButton::clicked, this, [this] { BitBtn1Click(2); });
    connect(Button1, &QPushButton::clicked, this, [this] { BitBtn1Click(3); });
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    if (host.MenuSwitch) host.MenuSwitch(false);
}

// Switches on the menu that the constructor switched off, unless a screen has taken over that
// duty.
TFrmVKRWS110::~TFrmVKRWS110() {
    if (!screenTookOver_ && vkr::TheEntryHost().MenuSwitch) vkr::TheEntryHost().MenuSwitch(true);
}

bool TFrmVKRWS110::CheckBan() {
    const std::string ban = Trim(vkr::QStringToBig5(MaskEdit1->text()));
    if (ban.empty() || !Verify_Ban(ban)) {
        MessageDlg(GetError(ban.empty() ? "ERR2107" : "ERR2102"), mtError, mbOK, 0);
        MaskEdit1->setFocus();
        return false;
    }
    return true;
}

// The tag picks the screen: 1 purchase entry, 2 TfrmVKRWS194, 3 the screen made by the host. A BAN
// that fails the check or has no record leaves the prompt open.
void TFrmVKRWS110::BitBtn1Click(int tag) {
    if (!CheckBan()) return;
    const std::string ban = Trim(vkr::QStringToBig5(MaskEdit1->text()));
    auto rec = GetBanRec(ban);
    if (!rec) {
        StateMsg(1, B5("找不到營業人建檔資料"));
        ShowMessage(B5("找不到營業人建檔資料"));
        return;
    }
    // Set before a screen is created, so that code reading this global while the screen opens sees
    // the value of the new taxpayer.
    gApplyByMonth = rec->APPY_MK == "2";
    auto& host = vkr::TheEntryHost();
    // Asked for whichever button was pressed. On yes the prompt closes without a new screen and
    // leaves the menu to the one that exists.
    if (host.BanFormExist && host.BanFormExist("TfrmVKRWS111B", ban)) {
        screenTookOver_ = true;
        accept();
        return;
    }
    QWidget* form = nullptr;
    if (tag == 1) {
        auto* f = new TfrmVKRWS111B;
        f->Open(ban);
        form = f;
    } else if (tag == 2) {
        auto* f = new TfrmVKRWS194;
        f->Open(ban);
        form = f;
    } else if (host.CreateScreen) {
        // The court-auction screen opens on the taxpayer typed here.
        form = host.CreateScreen("TfrmVKRWS202");
        bool opened = false;
        // The class is not known here, so the method is called by name; the direct connection has
        // opened filled on return. A failed call and an answer of false both discard the screen.
        if (form && (!QMetaObject::invokeMethod(form, "OpenTaxpayer", Qt::DirectConnection,
                                                Q_RETURN_ARG(bool, opened),
                                                Q_ARG(QString, QString::fromLatin1(ban))) ||
                     !opened)) {
            delete form;
            form = nullptr;
        }
    }
    if (form) {
        Opened = form;
        // The entry screens switch the menu on when they close.
        screenTookOver_ = qobject_cast<TVoucherForm*>(form) != nullptr;
        if (host.OpenMdi)
            host.OpenMdi(form);
        else
            form->show();
    }
    // Reached without a form too; screenTookOver_ is then still false, and the destructor switches
    // the menu back on.
    accept();
}
