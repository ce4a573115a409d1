/*
 * Gives the refund list screens their common behaviour around one taxpayer. The prompt's result is
 * stored first, and the header, the row stamps and the closing rule then all read it. AskTaxpayer
 * has to run before ShowHeader, because it creates the label the header is written to.
 */
#include "entry/refunds/screens/RefundListForm.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrPeriod.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

using vkr::B5;

TRefundListForm::TRefundListForm(QWidget* parent, const std::string& caption, std::string table)
    : TMasterDataForm(parent, caption, std::move(table)) {}

void TRefundListForm::TakeTaxpayer(const TRefundListPrompt& ask) {
    ready_ = ask.Succeeded;
    taxpayer_ = ask.Taxpayer;
    lbHeader = new QLabel(this);
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) box->insertWidget(0, lbHeader);
}

void TRefundListForm::ShowHeader() {
    lbHeader->setText(vkr::Big5ToQString(B5("統一編號：") + taxpayer_.BAN + B5("  營業人名稱：") +
                                         taxpayer_.Name + B5("  稅籍編號：") + taxpayer_.Losn));
}

// Small letters and an empty box pass the validator; the change to capitals waits until editing
// finishes.
void TRefundListForm::KeepTrackInCapitals(TKDBCodeComboBox* track) {
    track->CodeEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[A-Za-z]*"), track->CodeEdit()));
    connect(track->CodeEdit(), &QLineEdit::editingFinished, this,
            [track] { track->SetCodeID(vkr::UpperAscii(track->CodeID())); });
}

void TRefundListForm::GuardDeleteAndClose() {
    KDBPanel1->BeforeDelete = [this](QObject*, bool& allow) {
        // In the middle of the list allow keeps the value it came with, so the question appears
        // only at the ends.
        if (!qry.Bof() && !qry.Eof()) return;
        allow = MessageDlg(B5("您確定要刪除資料嗎?"), mtConfirmation, mbYesNo, 0) == mrYes;
    };
    // The earlier handler is copied before it is replaced, so it still decides once a taxpayer is
    // known.
    auto closeQuery = OnCloseQuery;
    OnCloseQuery = [this, closeQuery] { return !ready_ || closeQuery(); };
}

void TRefundListForm::StampRow(TDataSet& ds) const {
    ds.FieldByName("BAN")->SetAsString(taxpayer_.BAN);
    ds.FieldByName("VAT_LOSN_X9")->SetAsString(taxpayer_.Losn);
    ds.FieldByName("BL_YM")->SetAsString(gDATAYM);
    ds.FieldByName("CREATE_DATE")->SetAsString(vkr::SysDateROC());
}

void TRefundListForm::showEvent(QShowEvent* e) {
    TMasterDataForm::showEvent(e);
    // A screen without its taxpayer closes itself before anything is typed.
    if (!ready_) QTimer::singleShot(0, this, [this] { Close(); });
}

// Drops blanks and underscores anywhere in the text: "113__" gives "113".
std::string TRefundListForm::Typed(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '_') out += c;
    return out;
}
