#include "entry/shell/vkrDM.h"

#include "platform/core/Big5.h"

#include <QImage>
#include <QPainter>

namespace {

void Draw(int which, QImage& picture, const std::string& text) {
    vkr::TPsBarcode local;
    vkr::TPsBarcode& bc = dmVKR ? dmVKR->psBarcode : local;
    bc.Text = text;
    picture = QImage(vkr::kSlipBarcodeSize[which][0], vkr::kSlipBarcodeSize[which][1], QImage::Format_RGB32);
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

void SetMoney(std::string& Value, std::string& labCaption, TCustomInfoParsing& fp) {
    std::string id = fp.FieldByName("ID_TP")->AsString();
    std::string value;
    std::string unit = vkr::B5("元");
    if (id == "C" || id == "c") {
        value = vkr::B5("依實際繳款金額為準");
        unit.clear();
    } else if (id == "W" || id == "w") {
        value.assign(1, '0');
    } else {
        value = ListMoneyF(vkr::Currency::FromWhole(unSigned(fp.FieldByName("PAID_TAX_N10")->AsString())));
    }
    Value.swap(value);
    labCaption.swap(unit);
}
