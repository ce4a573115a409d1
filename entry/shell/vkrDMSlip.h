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
// that barcode and paints the barcode into all of it.
void DrawPSBarcode_1(QImage& ptBarcode, const std::string& isBarcode);
void DrawPSBarcode_2(QImage& ptBarcode, const std::string& isBarcode);
void DrawPSBarcode_3(QImage& ptBarcode, const std::string& isBarcode);

// The paid-tax text of the receipt record fp and the caption of its unit
// label: "依實際繳款金額為準" and "" for ID_TP C, "0" and "元" for ID_TP W,
// else the paid tax with thousands separators and "元".
void SetMoney(std::string& Value, std::string& labCaption, TCustomInfoParsing& fp);
