/*
 * Maintains one taxpayer's purchased invoice booklets in a form that blocks its caller until it is
 * closed. Opening stores the taxpayer's number in Entry, which the grid query then uses, so it
 * must come before the form is shown. The format code and its variant decide which tracks are
 * offered. Saving gathers the edits into an input record, and an accepted save or delete reloads
 * the grid.
 */
#include "entry/invoices/screens/VKRWS123.h"

#include "Comm/VkrCommonText.h"
#include "entry/shell/StatusBar.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <QCloseEvent>
#include <QEventLoop>

using vkr::B5;
using vkr::Big5ToQString;

namespace {
const char* const kFields[] = {"FORMAT_CD", "INVO_TRACK", "INVO_B_NO", "INVO_E_NO", "OVER_MONTH", "PACK_NUM"};
}

TFrmVKRWS123::TFrmVKRWS123(QWidget* parent) : TVoucherForm(parent) {
    setWindowTitle(Big5ToQString(B5("[VKRWS123]營業人購買發票設定檔維護")));
    LoadHelp("HELP_INVO.TXT", "無法載入[VKRWS123]營業人購買發票設定檔維護操作說明檔:");
    queryable_ = false; // the booklets have no query mode
    ckdbFORMAT_CD = AddCodeBox("FORMAT_CD", "格式代號", 2, vkr::codesql::BookletFormats);
    ckdbINVO_TRACK = AddCodeBox("INVO_TRACK", "字軌", 2, nullptr, false);
    auto* track = ckdbINVO_TRACK->CodeEdit();
    auto* b = AddEdit("INVO_B_NO", "發票起號", 8);
    auto* e = AddEdit("INVO_E_NO", "發票訖號", 8);
    ckdbOVER_MONTH = AddCodeBox("OVER_MONTH", "跨月使用", 1);
    SetCodes(ckdbOVER_MONTH,
             {{"0", B5("當(期)月用畢"), ""}, {"1", B5("當月未用畢"), ""}, {"2", B5("延用上月"), ""}});
    AddEdit("PACK_NUM", "裝訂數量", 3);
    // Both signals are needed: typing changes the code, while choosing from the list can change
    // the variant under the same code. Either one changes the tracks offered.
    connect(ckdbFORMAT_CD->CodeEdit(), &QLineEdit::textChanged, this, [this] { ReloadTracks(); });
    connect(ckdbFORMAT_CD->NameList(), &QComboBox::currentIndexChanged, this, [this] { ReloadTracks(); });
    connect(track, &QLineEdit::editingFinished, this,
            [this] { SetText("INVO_TRACK", vkr::UpperAscii(Text("INVO_TRACK"))); });
    for (QLineEdit* n : {b, e}) {
        const std::string f = n == b ? "INVO_B_NO" : "INVO_E_NO";
        connect(n, &QLineEdit::editingFinished, this, [this, f] {
            // Pads a short number with zeros on the left, so "123" becomes "00000123". An empty
            // field stays empty and does not turn into eight zeros.
            if (!Text(f).empty()) SetText(f, LPad(Text(f), 8, "0"));
        });
    }
}

void TFrmVKRWS123::ShowFor(const std::string& ban, const std::string& name) {
    // The form lives on the stack, which works because ShowModal() returns only after it has
    // closed.
    TFrmVKRWS123 booklets;
    booklets.Open(ban, name);
    booklets.ShowModal();
}

void TFrmVKRWS123::Open(const std::string& ban, const std::string& name) {
    GsBan = ActiveBan = Entry.Ban = ban;
    edBAN->setText(Big5ToQString(ban));
    lbApplyer->setText(Big5ToQString(B5("統一編號:") + ban + " " + B5("營業人名稱:") + name));
    Reload();
    FocusField("FORMAT_CD");
}

void TFrmVKRWS123::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    show();
    // show() returns at once, so a local event loop holds the caller here. loop_ points to it only
    // while it runs, letting closeEvent() end it.
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
}

void TFrmVKRWS123::closeEvent(QCloseEvent* e) {
    TVoucherForm::closeEvent(e);
    // The base class may refuse the close, in which case the form stays open and the loop must go
    // on. Without the quit, ShowModal() would not return after an accepted close.
    if (e->isAccepted() && loop_) loop_->quit();
}

void TFrmVKRWS123::Reload() {
    ReloadGrid("SELECT * FROM VKRDB1_BUY_INVO WHERE BAN = :iBAN ORDER BY INVO_TRACK, INVO_B_NO",
               {{"iBAN", Entry.Ban}},
               {{"FORMAT_CD", "格式代號"},
                {"INVO_TRACK", "字軌"},
                {"INVO_B_NO", "發票起號"},
                {"INVO_E_NO", "發票訖號"},
                {"OVER_MONTH", "跨月使用"},
                {"PACK_NUM", "裝訂數量"}});
}

void TFrmVKRWS123::ReloadTracks() {
    std::vector<vkr::CodeEntry> tracks;
    for (const auto& t : Entry.TrackList(Text("FORMAT_CD"), ckdbFORMAT_CD->CodeName()))
        tracks.push_back({t, t, ""});
    SetCodes(ckdbINVO_TRACK, tracks);
}

vkr::BookletInput TFrmVKRWS123::Input() const {
    vkr::BookletInput in;
    in.FORMAT_CD = Text("FORMAT_CD");
    in.DESCRIPTION = ckdbFORMAT_CD->CodeName();
    in.INVO_TRACK = Text("INVO_TRACK");
    in.INVO_B_NO = Text("INVO_B_NO");
    in.INVO_E_NO = Text("INVO_E_NO");
    in.OVER_MONTH = Text("OVER_MONTH");
    in.PACK_NUM = Text("PACK_NUM");
    return in;
}

void TFrmVKRWS123::DBAppend() {
    auto in = Input();
    if (!Saved(Entry.Save(in), false)) return;
    Reload();
}

void TFrmVKRWS123::DBUpdate() {
    if (CurrentRow().empty()) return;
    auto in = Input();
    const auto& row = CurrentRow();
    // The track and both numbers of the stored row are passed as the old key, since the user may
    // have edited those same fields. Values from the edits could then point to a different
    // booklet.
    if (!Saved(Entry.Save(in, {row.at("INVO_TRACK"), row.at("INVO_B_NO"), row.at("INVO_E_NO")}), true))
        return;
    Reload();
}

void TFrmVKRWS123::DBDelete() {
    if (!ConfirmDelete()) return;
    const auto& row = CurrentRow();
    if (Entry.Delete(row.at("INVO_TRACK"), row.at("INVO_B_NO"), row.at("INVO_E_NO"))) Reload();
}

void TFrmVKRWS123::RowShown(const std::map<std::string, std::string>& row) {
    FillFields(row, {std::begin(kFields), std::end(kFields)});
    // A stored booklet shows the variant it was keyed with.
    const std::string variant =
        Entry.VariantOfTrack(Text("FORMAT_CD"), Text("INVO_TRACK"), Text("OVER_MONTH"));
    // Selecting the variant after the fields are filled can change the list's index, which reloads
    // the tracks for that variant.
    if (!variant.empty()) ckdbFORMAT_CD->SetCodeName(variant);
}
