/*
 * Records the vouchers of used cars bought from a previous owner, together with the invoice of
 * their resale. The base form supplies the fields, the grid and the function keys; this screen
 * adds its fields, gathers them into one input record and lets Entry save, change or delete it.
 * Open must come first, because it loads the taxpayer whose BAN selects the rows. After each
 * successful save or delete the list is read again and the focus returns to the invoice track for
 * the next car. INVO_TRACK_NO remembers the last invoice, so the sale amounts are fetched only
 * when it changes.
 */
#include "entry/invoices/screens/VKRWS194.h"

#include "Comm/VkrPeriod.h"
#include "entry/shell/StatusBar.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <QLabel>

using vkr::B5;
using vkr::Big5ToQString;

namespace {
// Amount fields, in which an empty entry counts as "0".
const char* const kAmounts[] = {"SALE_AMT", "S_ITEM_TAX", "BUYER_AMT", "PRS_AMT", "PRS_TAX", "PT_CRD_PURCHS"};
// The order must match the pointer array in Input, which pairs the two by position. RowShown fills
// the fields from the same names.
const char* const kColumns[] = {"DATA_YYMM_X5", "INVO_TRACK", "INVO_NO",        "CAR_NO",        "INVO_DATE",
                                "SALE_AMT",     "S_ITEM_TAX", "O_C_OWNER_NAME", "O_C_OWNER_BAN", "BUY_DATE",
                                "BUYER_AMT",    "PRS_AMT",    "PRS_TAX",        "PT_CRD_PURCHS", "VOUCH_TP",
                                "OTH_VOUCH_NM", "CAR_TYPE"};
} // namespace

TfrmVKRWS194::TfrmVKRWS194(QWidget* parent) : TVoucherForm(parent) {
    setWindowTitle(Big5ToQString(B5("[VKRWS194]舊乘人小汽車及機車進項憑證登錄")));
    LoadHelp("HELP_MotoPrs.txt", "無法載入進項資料檔填寫說明檔:");
    auto* ym = AddEdit("DATA_YYMM_X5", "開立年月", 5);
    // The period is not typed: it comes from gDATAYM or from the row being shown. Being disabled,
    // the field is also skipped when Return moves on.
    ym->setEnabled(false);
    auto* track = AddEdit("INVO_TRACK", "發票字軌", 2);
    auto* no = AddEdit("INVO_NO", "發票號碼", 8);
    auto* car = AddEdit("CAR_NO", "車牌號碼", 10);
    AddEdit("INVO_DATE", "銷售日期", 7);
    AddEdit("SALE_AMT", "銷售額", 12);
    AddEdit("S_ITEM_TAX", "銷項稅額", 12);
    AddEdit("O_C_OWNER_NAME", "姓名或名稱", 16);
    auto* owner = AddEdit("O_C_OWNER_BAN", "身分證字號或統一編號", 10);
    AddEdit("BUY_DATE", "購入日期　", 7);
    AddEdit("BUYER_AMT", "購入金額", 12);
    AddEdit("PRS_AMT", "進項金額　", 12);
    AddEdit("PRS_TAX", "進項稅額", 12);
    AddEdit("PT_CRD_PURCHS", "得扣抵進項稅額", 12);
    ckdbVOUCH_TP = AddCodeBox("VOUCH_TP", "憑證別", 1, vkr::codesql::VoucherKinds);
    auto* vt = ckdbVOUCH_TP->CodeEdit();
    AddEdit("OTH_VOUCH_NM", "憑證名稱", 20);
    ckdbCAR_TYPE = AddCodeBox("CAR_TYPE", "車種代號", 1);
    SetCodes(ckdbCAR_TYPE, {{"1", B5("小客車"), ""},
                            {"2", B5("小貨車"), ""},
                            {"3", B5("小客貨兩用車"), ""},
                            {"4", B5("代用小客車"), ""},
                            {"5", B5("小型特種車"), ""},
                            {"6", B5("機車"), ""}});
    auto* ct = ckdbCAR_TYPE->CodeEdit();
    auto* note = new QLabel(
        Big5ToQString(B5("若未先行登錄銷項資料或屬彙加註記發票的銷售額與稅額請營業人自行填寫。")), this);
    fields_->addWidget(note, fields_->rowCount(), 0, 1, 2);
    // Starts hidden because the voucher type is still empty; VoucherTypeChanged shows it for type
    // "5".
    ShowField("OTH_VOUCH_NM", false);
    auto upper = [this](const char* f) { SetText(f, vkr::UpperAscii(Text(f))); };
    // The track is put in upper case before the lookup, so the comparison with the remembered
    // invoice and the lookup itself both see the final spelling.
    connect(track, &QLineEdit::editingFinished, this, [this, upper] {
        upper("INVO_TRACK");
        SaleLookUp();
    });
    connect(no, &QLineEdit::editingFinished, this, [this] { SaleLookUp(); });
    connect(car, &QLineEdit::editingFinished, this, [upper] { upper("CAR_NO"); });
    connect(owner, &QLineEdit::editingFinished, this, [upper] { upper("O_C_OWNER_BAN"); });
    for (const char* a : kAmounts)
        connect(Edit(a), &QLineEdit::editingFinished, this, [this, a] {
            if (Text(a).empty()) SetText(a, "0");
        });
    // textChanged also fires when code sets the text, so the name field follows a row being shown
    // as well as typing.
    connect(vt, &QLineEdit::textChanged, this, [this] { VoucherTypeChanged(); });
    connect(ct, &QLineEdit::textChanged, this, [this] { VoucherTypeChanged(); });
}

void TfrmVKRWS194::Open(const std::string& ban) {
    // The load has to precede ShowTaxpayer and Reload, which both read Entry.Taxpayer.
    Entry.Load(ban);
    ShowTaxpayer(Entry.Taxpayer);
    SetText("DATA_YYMM_X5", gDATAYM);
    Reload();
    FocusField("INVO_TRACK");
}

void TfrmVKRWS194::Reload() {
    std::vector<std::pair<std::string, const char*>> cols = {
        {"DATA_YYMM_X5", "開立年月"},
        {"INVO_TRACK", "發票字軌"},
        {"INVO_NO", "發票號碼"},
        {"CAR_NO", "車牌號碼"},
        {"INVO_DATE", "銷售日期"},
        {"SALE_AMT", "銷售金額"},
        {"S_ITEM_TAX", "銷項稅額"},
        {"O_C_OWNER_BAN", "原車主營利事業暨扣繳單位統一編號"},
        {"O_C_OWNER_NAME", "原車主姓名或名稱"},
        {"BUY_DATE", "購入日期"},
        {"BUYER_AMT", "購入金額"},
        {"PRS_AMT", "進項金額"},
        {"PRS_TAX", "進項稅額"},
        {"PT_CRD_PURCHS", "得扣抵進項稅額"},
        {"VOUCH_TP", "憑證別"},
        {"OTH_VOUCH_NM", "其他憑證名稱"},
        {"CAR_TYPE", "車種代號"},
        {"CREATE_DATE", "異動日期"}};
    // ReloadGrid puts the F5 conditions, each starting with AND, in front of " ORDER BY", so this
    // text needs its WHERE clause and that exact spelling.
    ReloadGrid("SELECT * FROM VKRDB1_MOTOPRS WHERE BAN = :PBAN ORDER BY SERIAL_NO_N7",
               {{"PBAN", Entry.Taxpayer.Ban}}, cols);
    INVO_TRACK_NO = Text("INVO_TRACK") + Text("INVO_NO");
}

void TfrmVKRWS194::SaleLookUp() {
    const std::string track = Text("INVO_TRACK"), no = Text("INVO_NO");
    // Leaving a field without a new invoice must not overwrite amounts the user typed by hand, so
    // the same track and number are looked up once. With "AB" and "12345678" remembered as
    // "AB12345678", passing through either field again does nothing.
    if (track.empty() || no.empty() || track + no == INVO_TRACK_NO) return;
    // Both start at zero, which is what the fields show when the lookup leaves them untouched.
    std::int64_t amount = 0, tax = 0;
    Entry.LookupSale(track, no, amount, tax);
    SetText("SALE_AMT", std::to_string(amount));
    SetText("S_ITEM_TAX", std::to_string(tax));
    INVO_TRACK_NO = track + no;
}

void TfrmVKRWS194::VoucherTypeChanged() {
    const std::string t = vkr::TrimControlChars(Text("VOUCH_TP"));
    // Type "5" opens the name field. "6" to "9" only report an error and leave the name field as
    // it is. Anything else, an empty type included, clears and hides it so no stale name is saved.
    if (t == "5") {
        ShowField("OTH_VOUCH_NM", true);
    } else if (!t.empty() && t[0] > '5' && t[0] <= '9') {
        StateMsg(1, B5("[憑證別]輸入錯誤,請重新輸入."));
    } else {
        SetText("OTH_VOUCH_NM", "");
        ShowField("OTH_VOUCH_NM", false);
    }
}

vkr::UsedCarInput TfrmVKRWS194::Input() const {
    vkr::UsedCarInput in;
    // One target per entry of kColumns, 17 in both; a field added to one must be added to the
    // other at the same place.
    std::string* dst[] = {&in.DATA_YYMM_X5,  &in.INVO_TRACK,    &in.INVO_NO,    &in.CAR_NO,
                          &in.INVO_DATE,     &in.SALE_AMT,      &in.S_ITEM_TAX, &in.O_C_OWNER_NAME,
                          &in.O_C_OWNER_BAN, &in.BUY_DATE,      &in.BUYER_AMT,  &in.PRS_AMT,
                          &in.PRS_TAX,       &in.PT_CRD_PURCHS, &in.VOUCH_TP,   &in.OTH_VOUCH_NM,
                          &in.CAR_TYPE};
    for (size_t i = 0; i < std::size(kColumns); ++i)
        *dst[i] = Text(kColumns[i]);
    return in;
}

void TfrmVKRWS194::AfterSave() {
    Reload();
    // The field may still hold the period of an older row that was shown, so it is set back before
    // the next entry.
    SetText("DATA_YYMM_X5", gDATAYM);
    FocusField("INVO_TRACK");
}

void TfrmVKRWS194::DBAppend() {
    // F2 saves without moving the focus, so the amount field being edited has not had its
    // editingFinished yet and may still be empty.
    for (const char* a : kAmounts)
        if (Text(a).empty()) SetText(a, "0");
    auto in = Input();
    if (!Saved(Entry.Save(in), false)) return;
    AfterSave();
}

void TfrmVKRWS194::DBUpdate() {
    if (CurrentRow().empty()) return;
    auto in = Input();
    // The serial number of the current row tells Save to change that row instead of adding one.
    if (!Saved(Entry.Save(in, CurrentSerial()), true)) return;
    AfterSave();
}

void TfrmVKRWS194::DBDelete() {
    if (ConfirmDelete() && Entry.Delete(CurrentSerial())) AfterSave();
}

void TfrmVKRWS194::RowShown(const std::map<std::string, std::string>& row) {
    FillFields(row, {std::begin(kColumns), std::end(kColumns)});
    // Setting a field to the text it already has sends no signal, so the name field is brought in
    // line here explicitly.
    VoucherTypeChanged();
    // The shown invoice counts as already looked up, which keeps the row's stored amounts when the
    // user passes through its track and number.
    INVO_TRACK_NO = Text("INVO_TRACK") + Text("INVO_NO");
}
