#pragma once
// The payment slip's three barcodes and the paid-tax text of the receipt.

#include <string>

class QImage;
class TCustomInfoParsing;

// Sizes of the slip's barcode pictures in pixels.
namespace vkr {
inline constexpr int kSlipBarcodeSize[3][2] = {{142, 142}, {276, 272}, {220, 220}};
} // namespace vkr

// Sets the slip barcode's text to isBarcode, gives the picture the size of
// that barcode and paints the barcode (Code 39 with its modulo-43 check
// character) into all of it. A text whose bars need more pixels than the
// width of the table above widens the picture to one pixel per module plus a
// quiet zone of ten on each side, so that no bar is cut off.
void DrawPSBarcode_1(QImage& ptBarcode, const std::string& isBarcode);
void DrawPSBarcode_2(QImage& ptBarcode, const std::string& isBarcode);
void DrawPSBarcode_3(QImage& ptBarcode, const std::string& isBarcode);

// The paid-tax text of the receipt record fp and the caption of its unit
// label: "依實際繳款金額為準" and "" for ID_TP C, "0" and "元" for ID_TP W,
// else the paid tax with thousands separators and "元".
void SetMoney(std::string& Value, std::string& labCaption, TCustomInfoParsing& fp);
// The same texts from the two fields themselves (ID_TP and the raw zoned
// PAID_TAX_N10).
void PaidTaxTexts(const std::string& idTp, const std::string& paidTaxN10, std::string& Value,
                  std::string& labCaption);
