#pragma once
// The printed receipts on the report kit: the receipt copies of returns 401,
// 403 and 404, the tax payment notice and the payment slip with its three
// Code 39 barcodes (the data module's barcode pictures). Each report is built from one receipt record (and,
// for the slip, the payment-slip record) and the taxpayer's master data, and is then previewed, printed or
// saved as PDF by the print run. Texts are Big5.

#include "platform/report/QRLine.h"
#include "platform/report/QuickRpt.h"
#include "receipts/ReceiptRecords.h"
#include "receipts/ReceiptTexts.h"

#include <ctime>
#include <string>

namespace vkr {

// The taxpayer's master data the receipts print (empty texts when the BAN
// has no master row).
struct TaxpayerInfo {
    bool Found = false;
    std::string Name, Resp, Addr, HsnCd, Losn, AgentIdn, TelArea, TelNo, TelExt, AgentName;
};
TaxpayerInfo LoadTaxpayer(const std::string& ban);

// Reduced print of one coordinate: v x 0.95 truncated (0.95 as a double).
double ReducedCoord(double v);

} // namespace vkr

// Receipt copy of a return: form 1 (401), 3 (403) or 4 (404).
class TqrVKRWR300 : public TQuickRep {
public:
    TqrVKRWR300(int form, const vkr::FixedRecord& receipt, const vkr::TaxpayerInfo& taxpayer,
                const std::tm& today);
    int Form() const { return form_; }
    // Reduced print (forms 401 and 403 only; 404 keeps its size).
    void Resize();
    // The stamp box's outer frame.
    TQRShape* FrameShape() const { return frame_; }
    // The label that shows a value, by a name of the layout ("BAN", "NAME",
    // "ADDR", "PERIOD", box numbers as "B25") or nullptr.
    TQRCustomLabel* Value(const std::string& key) const;

private:
    int form_;
    int rows_ = 0;
    TQRShape* frame_ = nullptr;
    std::vector<std::pair<std::string, TQRCustomLabel*>> values_;
    friend struct ReceiptCopyBuilder;
};

// The tax payment notice.
class TqrVKRWR401 : public TQuickRep {
public:
    TqrVKRWR401();
    void SetBan(const std::string& ban) { sBan = ban; }
    // Lays the notice out for the receipt record.
    void Build(const vkr::FixedRecord& receipt, const std::tm& today);
    TQRCustomLabel* NameLabel() const { return name_; }

private:
    std::string sBan;
    TQRCustomLabel* name_ = nullptr;
};

// The payment slip.
class TqrVKRWR302 : public TQuickRep {
public:
    TqrVKRWR302(const vkr::SlipTexts& slip, const vkr::TaxpayerInfo& taxpayer);
    const vkr::SlipTexts& Texts() const { return texts_; }
    // The frame shapes whose pen the PDF output thickens.
    std::vector<TQRShape*> Frames;
    // The three barcode pictures of the collecting institution's part.
    std::vector<TQRImage*> Barcodes;

private:
    void Note(TQRBand* band, double top);
    vkr::SlipTexts texts_;
};
