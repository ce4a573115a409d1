/*
 * Paints the payment slip's barcodes and words the paid tax of a receipt. The three drawing
 * entries differ only in the row of the size table they hand to one painter, which sets the text
 * on the data module's barcode component, or on a local one while no module exists.
 */
#include "entry/shell/vkrDM.h"

#include "platform/core/Big5.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

void Draw(int which, QImage& picture, const std::string& text) {
    vkr::TPsBarcode local;
    vkr::TPsBarcode& bc = dmVKR ? dmVKR->psBarcode : local;
    bc.Text = text;
    int width = vkr::kSlipBarcodeSize[which][0];
    if (bc.CanEncode()) {
        int units = 0;
        // A '1' takes two pixels and another element one. In the first barcode 150 units give 170
        // pixels, while 100 units give 120 and the table's 142 stays.
        for (char e : vkr::Code39Elements(bc.EncodedText()))
            units += e == '1' ? 2 : 1;
        width = std::max(width, units + 20);
    }
    picture = QImage(width, vkr::kSlipBarcodeSize[which][1], QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    vkr::PaintBarCode(p, picture.rect(), bc);
}

} // namespace

void DrawPSBarcode_1(QImage& ptBarcode, const std::string& isBarcode) {
    Draw(0, ptBarcode, isBarcode);
}
void DrawPSBarcode_2(QImage& ptBarcode, const std::string& isBarcode) {
    Draw(1, ptBarcode, isBarcode);
}
void DrawPSBarcode_3(QImage& ptBarcode, const std::string& isBarcode) {
    Draw(2, ptBarcode, isBarcode);
}

void PaidTaxTexts(const std::string& id, const std::string& paidTaxN10, std::string& Value,
                  std::string& labCaption) {
    std::string value;
    std::string unit = vkr::B5("元");
    if (id == "C" || id == "c") {
        value = vkr::B5("依實際繳款金額為準");
        unit.clear();
    } else if (id == "W" || id == "w") {
        value.assign(1, '0');
    } else {
        value = ListMoneyF(vkr::Currency::FromWhole(unSigned(paidTaxN10)));
    }
    // Swapped in last, so a failing conversion leaves both of the caller's texts unchanged.
    Value.swap(value);
    labCaption.swap(unit);
}

void SetMoney(std::string& Value, std::string& labCaption, TCustomInfoParsing& fp) {
    PaidTaxTexts(fp.FieldByName("ID_TP")->AsString(), fp.FieldByName("PAID_TAX_N10")->AsString(), Value,
                 labCaption);
}
