#pragma once
// The frame the two refund list screens (zero-rate sales, fixed assets)
// share over the master-data frame: the taxpayer the prompt found, the header
// line naming it, the row stamps, the track box in capitals, the delete
// confirmation at the ends, and the screen that closes itself when no
// taxpayer was chosen.

#include "entry/master/screens/MasterForm.h"
#include "entry/refunds/ZeroRateList.h"
#include "entry/refunds/screens/RefundPrompt.h"

#include <functional>
#include <string>

class QLabel;

class TRefundListForm : public TMasterDataForm {
    Q_OBJECT
public:
    bool Ready() const { return ready_; }
    QLabel* lbHeader = nullptr;

protected:
    TRefundListForm(QWidget* parent, const std::string& caption, std::string table);
    // Runs the prompt (prompt replaces the dialog, for tests), takes its
    // taxpayer and puts the header label on top.
    template <class P> void AskTaxpayer(const std::function<bool(P&)>& prompt) {
        P ask(this);
        if (prompt)
            prompt(ask);
        else
            ask.exec();
        TakeTaxpayer(ask);
    }
    // The header line: BAN, name and tax registration number.
    void ShowHeader();
    // The track takes letters only and is kept in capitals.
    void KeepTrackInCapitals(TKDBCodeComboBox* track);
    // Deleting asks first when the row is at an end of the list; without a
    // taxpayer the screen closes without asking.
    void GuardDeleteAndClose();
    // A saved row's taxpayer, period and date.
    void StampRow(TDataSet& ds) const;
    void showEvent(QShowEvent* e) override;
    // The typed characters of a masked edit without its blanks and fill marks.
    static std::string Typed(const std::string& s);

    vkr::ZeroRateTaxpayer taxpayer_;
    bool ready_ = false;
    int lastItem_ = 0;

private:
    void TakeTaxpayer(const TRefundListPrompt& ask);
};
