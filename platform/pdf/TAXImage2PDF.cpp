#include "platform/pdf/TAXImage2PDF.h"

#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/pdf/ProtectedPdf.h"
#include "platform/report/QuickRpt.h"
#include "platform/win/Paths.h"

#include <fnmatch.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// The memory of a drawing surface (one 32-bit page, some 35 MB at 300 dots
// per inch) kept from one saved report to the next, whichever way its pages
// are turned: fresh memory of that size costs more to have than to draw a
// page on.
struct Surface {
    std::unique_ptr<uchar[]> bytes;
    size_t size = 0;

    // An image of w x h pixels on this memory (grown when too small).
    QImage Image(const QSize& px) {
        const size_t need = static_cast<size_t>(px.width()) * static_cast<size_t>(px.height()) * 4;
        if (size < need) {
            bytes.reset();
            bytes.reset(new uchar[need]);
            size = need;
        }
        return QImage(bytes.get(), px.width(), px.height(), px.width() * 4, QImage::Format_RGB32);
    }
};

std::mutex gSpareMutex;
Surface gSpare;

Surface TakeSurface() {
    std::lock_guard<std::mutex> lock(gSpareMutex);
    return std::move(gSpare);
}

void KeepSurface(Surface& s) {
    std::lock_guard<std::mutex> lock(gSpareMutex);
    if (!gSpare.bytes) gSpare = std::move(s);
}

// Layout units of the report per inch before magnification: a page rendered
// at three times its size is then 300 dots per inch.
constexpr int kBaseDpi = 100;

} // namespace

std::string vkr::NewPdfScratchFolder() {
    std::string base = vkr::PrivateTempFolder();
    if (base.empty()) return {};
    std::string tmpl = base + "VKRPDF-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return {};
    return tmpl + "/";
}

std::string PadStr(const std::string& isText, const std::string& isStr, int iiLen, bool append, bool cut) {
    std::string s = isText;
    const size_t len = iiLen < 0 ? 0 : static_cast<size_t>(iiLen);
    if (!isStr.empty())
        while (s.size() < len)
            s = append ? s + isStr : isStr + s;
    if (cut && s.size() > len) s = append ? s.substr(0, len) : s.substr(s.size() - len);
    return s;
}

void DelDirectory(const std::string& isDirPath, const std::string& isFilter) {
    std::error_code ec;
    if (isFilter == "*.*") {
        fs::remove_all(isDirPath, ec);
        return;
    }
    for (const auto& e : fs::directory_iterator(isDirPath, ec))
        if (e.is_regular_file() && ::fnmatch(isFilter.c_str(), e.path().filename().c_str(), 0) == 0)
            fs::remove(e.path(), ec);
}

bool QReportToImages(std::vector<std::string>& islFImages, TQuickRep& iqrptReport,
                     const std::string& isDirPath, const std::string&, int iiMagnify,
                     const std::string& isFileName) {
    std::error_code ec;
    fs::create_directories(isDirPath, ec);
    DelDirectory(isDirPath, "*");
    if (!iqrptReport.Prepared()) iqrptReport.Prepare();
    const int magnify = iiMagnify < 1 ? 1 : iiMagnify;
    std::string dir = isDirPath;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::vector<std::string> names;
    for (int i = 0; i < iqrptReport.PageCount(); ++i)
        names.push_back(dir + isFileName + "_" + PadStr(std::to_string(i + 1), "0", 4, false, true) + ".bmp");
    // Each page is drawn as a 32-bit bitmap; a page of text, lines and bars is
    // kept as one bit a pixel (its blended edges set to black or white), a
    // page with pictures in the fewest bits that hold it exactly. Pages are
    // drawn on several threads.
    std::vector<Surface> surfaces(static_cast<size_t>(vkr::PageThreads(names.size()))); // one a thread
    if (!surfaces.empty()) surfaces[0] = TakeSurface();
    const QSize px = iqrptReport.PageImageSize(kBaseDpi * magnify);
    vkr::ForEachPage(names.size(), [&](size_t i, size_t worker) {
        QImage page = surfaces[worker].Image(px);
        iqrptReport.DrawPageImage(page, static_cast<int>(i), kBaseDpi * magnify);
        const int index = static_cast<int>(i);
        (iqrptReport.PageHasPictures(index) ? vkr::CompactPageImage(page) : vkr::BlackWhitePageImage(page))
            .save(QString::fromStdString(names[i]), "BMP");
    });
    if (!surfaces.empty()) KeepSurface(surfaces[0]);
    for (const std::string& name : names) {
        bool seen = false;
        for (const auto& n : islFImages)
            seen = seen || n == name;
        if (!seen) islFImages.push_back(name);
    }
    return true;
}

bool FImagesSavePDF(const std::vector<std::string>& islFImages, const std::string& isFileName,
                    const std::string& isPassword, int iiDPI, int) {
    if (islFImages.empty()) return false;
    try {
        vkr::WriteImagesPdf(islFImages, isFileName, isPassword, iiDPI);
        return true;
    } catch (const std::exception&) {
        MessageDlg(vkr::B5("產生PDF時發生錯誤，如果您選擇的路徑為桌面或是C碟根目錄，建議改存至其他位置。"),
                   mtError, mbOK, 0);
        return false;
    }
}

bool QReportSavePDF(TQuickRep& iqrptQReport, const std::string& isFileName, const std::string& isPassword,
                    int iiDPI, int iiMagnify, int iiOption) {
    const std::string scratch = vkr::NewPdfScratchFolder();
    if (scratch.empty()) return false;
    bool ok = false;
    try {
        std::vector<std::string> images;
        QReportToImages(images, iqrptQReport, scratch, "WMF", iiMagnify, "QRPrinter");
        ok = FImagesSavePDF(images, isFileName, isPassword, iiDPI, iiOption);
    } catch (...) {
        DelDirectory(scratch, "*.*");
        throw;
    }
    DelDirectory(scratch, "*.*");
    return ok;
}
