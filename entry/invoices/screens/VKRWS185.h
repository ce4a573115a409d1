#pragma once
// The fixed-asset refund list import screen over <BAN>.T08 files.

#include "entry/invoices/screens/VKRWS184.h"

class TVKRWS185_f : public vkr::TRefundImportForm {
    Q_OBJECT
public:
    explicit TVKRWS185_f(QWidget* parent = nullptr);

protected:
    vkr::RefundImportResult Import(const std::string& folder, const std::vector<std::string>& bans) override;
};
