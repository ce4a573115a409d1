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
    queryable_ = false; // the booklets have no query mode
    auto* format = AddEdit("FORMAT_CD", "格式代號", 2);
    cbFormatVariant = new QComboBox(this);
    cbFormatVariant->setObjectName("cbFormatVariant");
    AddControl(cbFormatVariant, "", "DESCRIPTION");
    auto* track = AddEdit("INVO_TRACK", "字軌", 2);
    auto* b = AddEdit("INVO_B_NO", "發票起號", 8);
    auto* e = AddEdit("INVO_E_NO", "發票訖號", 8);
    AddEdit("OVER_MONTH", "跨月使用", 1);
    AddEdit("PACK_NUM", "裝訂數量", 3);
    // The booklet formats of the sale list.
    vkr::TSaleEntry sales;
    for (const auto& entry : sales.FormatList())
        if (entry.first == "31" || entry.first == "32" || entry.first == "35" || entry.first == "37")
            formats_.push_back(entry);
    connect(format, &QLineEdit::textChanged, this, [this] { FillVariants(); });
    connect(track, &QLineEdit::editingFinished, this,
            [this] { SetText("INVO_TRACK", vkr::UpperAscii(Text("INVO_TRACK"))); });
    for (QLineEdit* n : {b, e}) {
        const std::string f = n == b ? "INVO_B_NO" : "INVO_E_NO";
        connect(n, &QLineEdit::editingFinished, this, [this, f] {
            if (!Text(f).empty()) SetText(f, LPad(Text(f), 8, "0"));
        });
    }
    FillVariants();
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
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
}

void TFrmVKRWS123::closeEvent(QCloseEvent* e) {
    TVoucherForm::closeEvent(e);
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

void TFrmVKRWS123::FillVariants() {
    cbFormatVariant->clear();
    const std::string f = Text("FORMAT_CD");
    for (const auto& [id, desc] : formats_)
        if (id == f) cbFormatVariant->addItem(Big5ToQString(desc));
    ShowField("DESCRIPTION", cbFormatVariant->count() > 1);
}

vkr::BookletInput TFrmVKRWS123::Input() const {
    vkr::BookletInput in;
    in.FORMAT_CD = Text("FORMAT_CD");
    in.DESCRIPTION = vkr::QStringToBig5(cbFormatVariant->currentText());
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
}
