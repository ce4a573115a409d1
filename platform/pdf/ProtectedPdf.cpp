#include "platform/pdf/ProtectedPdf.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <fstream>
#include <random>

namespace vkr {

namespace {

[[noreturn]] void Fail(const std::string& path, const char* what) {
    throw Exception(B5("無法產生PDF檔案 ") + path + ": " + what);
}

std::string RandomHex(int bytes) {
    std::random_device rd; // the kernel's random source
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        const unsigned v = rd() & 0xFF;
        out += hex[v >> 4];
        out += hex[v & 15];
    }
    return out;
}

// The images as one unencrypted PDF in memory.
QByteArray PlainPdf(const std::vector<std::string>& imageFiles, const std::string& pdfPath, int dpi) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(dpi);
    writer.setCreator(QStringLiteral("VKR"));
    QPainter painter;
    bool first = true;
    for (const std::string& file : imageFiles) {
        QImageReader reader(QString::fromStdString(file));
        QImage img = reader.read();
        if (img.isNull()) Fail(pdfPath, "page image unreadable");
        img = img.convertToFormat(QImage::Format_Grayscale8);
        const QSizeF sizePt(img.width() * 72.0 / dpi, img.height() * 72.0 / dpi);
        const QPageLayout layout(QPageSize(sizePt, QPageSize::Point), QPageLayout::Portrait, QMarginsF());
        if (first) {
            writer.setPageLayout(layout);
            if (!painter.begin(&writer)) Fail(pdfPath, "PDF writer");
            first = false;
        } else {
            writer.setPageLayout(layout);
            writer.newPage();
        }
        painter.drawImage(QRectF(0, 0, img.width(), img.height()), img);
    }
    if (first) Fail(pdfPath, "no pages");
    painter.end();
    return bytes;
}

} // namespace

std::string RandomOwnerPassword(const std::string& userPassword) {
    std::string p;
    do
        p = RandomHex(32);
    while (p == userPassword);
    return p;
}

void WriteImagesPdf(const std::vector<std::string>& imageFiles, const std::string& pdfPath,
                    const std::string& userPassword, int dpi) {
    if (dpi <= 0) dpi = 300;
    const QByteArray plain = PlainPdf(imageFiles, pdfPath, dpi);
    const std::string tmp = pdfPath + ".part";
    try {
        QPDF pdf;
        pdf.processMemoryFile("pages", plain.constData(), static_cast<size_t>(plain.size()));
        QPDFWriter w(pdf, tmp.c_str());
        w.setStaticID(false);
        w.setCompressStreams(true);
        if (!userPassword.empty()) {
            const std::string owner = RandomOwnerPassword(userPassword);
            // Opening needs the password; printing is allowed, changing and
            // copying out are not.
            w.setR6EncryptionParameters(userPassword.c_str(), owner.c_str(), true, false, false, false, false,
                                        false, qpdf_r3p_full, true);
        }
        w.write();
    } catch (const std::exception& e) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        Fail(pdfPath, e.what());
    }
    std::error_code ec;
    std::filesystem::rename(tmp, pdfPath, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        Fail(pdfPath, "rename");
    }
}

} // namespace vkr
