/*
 * Turns page images into a PDF with one image per page, encrypted when a user password is given.
 * WriteImagesPdf reads and encodes the files on several threads through ForEachPage, then
 * WritePdfPages builds the document on the calling thread and moves it into place. EncodePageImage
 * picks the smallest depth that keeps each page's grey levels and the matching compression.
 * CompactPageImage and BlackWhitePageImage shrink an image beforehand; their one-bit results have
 * the plain black-and-white table that lets the encoder skip its count of levels.
 */
#include "platform/pdf/ProtectedPdf.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"

#include <QImageReader>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

namespace vkr {

namespace {

// Puts the target path and the reason behind one common text, so failures to produce the PDF read
// alike.
[[noreturn]] void Fail(const std::string& path, const char* what) {
    throw Exception(B5("無法產生PDF檔案 ") + path + ": " + what);
}

// Each byte gives two digits, high half first: A7 becomes "a7". The text is thus twice as long as
// the count asked for.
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

// qGray weighs red, green and blue 11, 16 and 5 out of 32, so a pixel with three equal parts keeps
// its exact level.
unsigned char Grey(QRgb c) {
    return static_cast<unsigned char>(qGray(c));
}

std::string Deflate(const std::vector<unsigned char>& raw) {
    // compressBound gives the worst-case size, so the buffer cannot be too small; compress2 then
    // sets size to the length really used, and the rest is cut off.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Exception("page image compression");
    out.resize(size);
    return out;
}

// A TIFF file in memory, for the fax coder of the TIFF library.
struct MemoryTiff {
    std::string bytes;
    size_t pos = 0;

    // These callbacks are static because the library takes plain function pointers; the handle
    // carries the MemoryTiff they work on.
    static tmsize_t Read(thandle_t h, void* buf, tmsize_t n) {
        auto* m = static_cast<MemoryTiff*>(h);
        // Reads stop at the end of the data: with 100 bytes and pos at 90, a request for 20 gives
        // 10. The inner min keeps the unsigned subtraction from wrapping when pos lies past the
        // end.
        const size_t k = std::min(static_cast<size_t>(n), m->bytes.size() - std::min(m->pos, m->bytes.size()));
        std::copy_n(m->bytes.data() + m->pos, k, static_cast<char*>(buf));
        m->pos += k;
        return static_cast<tmsize_t>(k);
    }
    static tmsize_t Write(thandle_t h, void* buf, tmsize_t n) {
        auto* m = static_cast<MemoryTiff*>(h);
        const size_t k = static_cast<size_t>(n);
        // Grows the buffer only when the write passes its end. The library also goes back to fill
        // in offsets, and such writes must overwrite without cutting off what follows.
        if (m->bytes.size() < m->pos + k) m->bytes.resize(m->pos + k);
        std::copy_n(static_cast<const char*>(buf), k, m->bytes.data() + m->pos);
        m->pos += k;
        return n;
    }
    static toff_t Seek(thandle_t h, toff_t off, int whence) {
        auto* m = static_cast<MemoryTiff*>(h);
        // A seek may go past the end without growing the buffer; the next write fills the gap with
        // zeros.
        const size_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->bytes.size() : 0;
        m->pos = base + static_cast<size_t>(off);
        return m->pos;
    }
    // Nothing to release: the MemoryTiff belongs to the caller of TIFFClientOpen.
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t h) { return static_cast<MemoryTiff*>(h)->bytes.size(); }
    // Zero says that mapping is not available, so the library uses the read callback.
    static int Map(thandle_t, void**, toff_t*) { return 0; }
    static void Unmap(thandle_t, void*, toff_t) {}
};

// Rows of one bit a pixel (1 = white, each row whole bytes) coded as a
// group 4 fax image: the usual coding of black-and-white pages, a fraction of
// Flate's size for text, lines and bars. Empty when it cannot be coded.
std::string FaxGroup4(const std::vector<unsigned char>& rows, int w, int h) {
    // The TIFF is just a wrapper: the library writes a whole file into mem, and the bytes of its
    // one strip are the bare fax data the PDF needs. Every failure leaves the result empty, and
    // the caller falls back to Flate.
    MemoryTiff mem;
    TIFF* tif = TIFFClientOpen("page", "w", &mem, MemoryTiff::Read, MemoryTiff::Write, MemoryTiff::Seek,
                               MemoryTiff::Close, MemoryTiff::Size, MemoryTiff::Map, MemoryTiff::Unmap);
    if (!tif) return {};
    std::string out;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // One strip for the whole page. Each strip is coded on its own from a blank reference line, so
    // several strips could not be joined into one PDF fax stream.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // In this mode 0 is white and 1 is black, which fits the inverted rows made below.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // The coder takes 1 as black.
    std::vector<unsigned char> black(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        black[i] = static_cast<unsigned char>(~rows[i]);
    const size_t start = mem.bytes.size();
    if (TIFFWriteEncodedStrip(tif, 0, black.data(), static_cast<tmsize_t>(black.size())) >= 0) {
        uint64_t* offsets = nullptr;
        uint64_t* counts = nullptr;
        // The strip's place is checked against the buffer before the copy. The two arrays belong
        // to tif, so they must be read before TIFFClose.
        if (TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) && TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) &&
            offsets && counts && offsets[0] >= start && offsets[0] + counts[0] <= mem.bytes.size())
            out = mem.bytes.substr(static_cast<size_t>(offsets[0]), static_cast<size_t>(counts[0]));
    }
    TIFFClose(tif);
    return out;
}

// A number as PDF writes it in a content stream.
std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", v);
    std::string s = b;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

} // namespace

namespace {

// A one-bit image whose colour table is black and white, with the bit that
// stands for white (Mono and MonoLSB images of our scratch files); -1 for
// any other image.
int WhiteBit(const QImage& image) {
    if (image.format() != QImage::Format_Mono && image.format() != QImage::Format_MonoLSB) return -1;
    const QList<QRgb> t = image.colorTable();
    if (t.size() != 2) return -1;
    const unsigned char a = Grey(t[0]), b = Grey(t[1]);
    // Just pure black and pure white qualify. A two-colour table with any other grey answers -1
    // and goes through the general path, which keeps its levels.
    if (a == 0 && b == 255) return 1;
    if (a == 255 && b == 0) return 0;
    return -1;
}

// The rows of a black-and-white image packed for the PDF: the first pixel in
// the high bit, 1 for white.
std::vector<unsigned char> PackedBlackWhite(const QImage& mono, int whiteBit) {
    // Puts MonoLSB rows into high-bit-first order; whiteBit is still used afterwards, so this
    // relies on the colour table staying in the same order.
    const QImage img = mono.format() == QImage::Format_Mono ? mono : mono.convertToFormat(QImage::Format_Mono);
    // Rows here are whole bytes, while QImage pads its rows to four bytes, hence the copy row by
    // row. Ten pixels take 2 bytes with 6 bits of padding, so lastMask is C0.
    const size_t rowBytes = (static_cast<size_t>(img.width()) + 7) / 8;
    std::vector<unsigned char> out(rowBytes * static_cast<size_t>(img.height()));
    const int pad = static_cast<int>(rowBytes * 8) - img.width();
    const unsigned char lastMask = static_cast<unsigned char>(0xFF << pad);
    for (int y = 0; y < img.height(); ++y) {
        const uchar* in = img.constScanLine(y);
        unsigned char* o = out.data() + static_cast<size_t>(y) * rowBytes;
        if (whiteBit == 1)
            std::copy_n(in, rowBytes, o);
        else
            for (size_t i = 0; i < rowBytes; ++i)
                o[i] = static_cast<unsigned char>(~in[i]);
        // Must come after the copy or inversion, which also fills the unused bits. For ten pixels
        // the low six bits of the last byte become 1.
        o[rowBytes - 1] = static_cast<unsigned char>((o[rowBytes - 1] & lastMask) | ~lastMask); // white padding
    }
    return out;
}

// A black-and-white page (rows of PackedBlackWhite's form): group 4 fax
// coded, or Flate when that cannot be done.
std::string EncodeBlackWhite(const std::vector<unsigned char>& rows, int w, int h, PdfPageImage::Compression& coding) {
    // The coding is set together with the data because WritePdfPages names the stream's filter
    // from it. Both forms decode to 1 for white.
    std::string fax = FaxGroup4(rows, w, h);
    if (!fax.empty()) {
        coding = PdfPageImage::Fax;
        return fax;
    }
    coding = PdfPageImage::Flate;
    return Deflate(rows);
}

} // namespace

// The result has one byte a pixel and no row padding, so pixel (x, y) is at y * w + x.
// EncodePageImage relies on that layout.
std::vector<unsigned char> GreyLevels(const QImage& image) {
    const int w = image.width(), h = image.height();
    std::vector<unsigned char> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (const int white = WhiteBit(image); white >= 0) {
        // Format_Mono has the first pixel in the high bit: pixel 10 is in byte 1, at shift 7 - 2 =
        // 5.
        const QImage img =
            image.format() == QImage::Format_Mono ? image : image.convertToFormat(QImage::Format_Mono);
        for (int y = 0; y < h; ++y) {
            const uchar* in = img.constScanLine(y);
            unsigned char* o = out.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
            for (int x = 0; x < w; ++x)
                o[x] = ((in[x >> 3] >> (7 - (x & 7))) & 1) == white ? 255 : 0;
        }
        return out;
    }
    QImage src = image;
    // These four formats are read directly below; others are first turned into 32-bit pixels.
    // Alpha plays no part in the grey value.
    switch (src.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_Indexed8:
        break;
    default:
        src = src.convertToFormat(src.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    std::array<unsigned char, 256> table{};
    if (src.format() == QImage::Format_Indexed8) {
        const QList<QRgb> colours = src.colorTable();
        // The table is filled for all 256 indices, so a pixel whose index lies beyond a short
        // colour table reads as 0 instead of past the list.
        for (int i = 0; i < 256; ++i)
            table[static_cast<size_t>(i)] = i < colours.size() ? Grey(colours[i]) : 0;
    }
    for (int y = 0; y < h; ++y) {
        unsigned char* o = out.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        const uchar* line = src.constScanLine(y);
        if (src.format() == QImage::Format_Grayscale8) {
            std::copy(line, line + w, o);
        } else if (src.format() == QImage::Format_Indexed8) {
            for (int x = 0; x < w; ++x)
                o[x] = table[line[x]];
        } else {
            const QRgb* px = reinterpret_cast<const QRgb*>(line);
            for (int x = 0; x < w; ++x)
                o[x] = Grey(px[x]);
        }
    }
    return out;
}

// Finds the grey levels in use, chooses 1, 2, 4 or 8 bits from them and packs the pixels to that
// depth. Colour is reduced to grey, but no grey level is lost.
PdfPageImage EncodePageImage(const QImage& image) {
    PdfPageImage page;
    page.Width = image.width();
    page.Height = image.height();
    if (const int white = WhiteBit(image); white >= 0) {
        page.Bits = 1;
        page.Data = EncodeBlackWhite(PackedBlackWhite(image, white), page.Width, page.Height, page.Coding);
        return page;
    }
    const std::vector<unsigned char> grey = GreyLevels(image);
    std::array<size_t, 256> count{};
    for (unsigned char g : grey)
        ++count[g];
    std::vector<int> levels;
    for (int i = 0; i < 256; ++i)
        if (count[static_cast<size_t>(i)]) levels.push_back(i);
    // A page that is wholly black or wholly white passes this test too.
    bool blackWhite = true;
    for (int l : levels)
        blackWhite = blackWhite && (l == 0 || l == 255);
    std::array<unsigned char, 256> index{};
    if (blackWhite) {
        page.Bits = 1;
        // Black keeps index 0 from the cleared table and white gets 1, the values DeviceGray
        // expects at one bit, so no palette is needed.
        index[255] = 1;
    } else if (levels.size() <= 16) {
        // A palette takes at least two bits: readers treat any one-bit image
        // as black and white.
        page.Bits = levels.size() <= 4 ? 2 : 4;
        // Levels come in rising order and their place becomes the pixel value. Levels 0, 128 and
        // 255 give two bits, the palette bytes 00 80 FF, and index 1 for 128.
        for (size_t i = 0; i < levels.size(); ++i) {
            index[static_cast<size_t>(levels[i])] = static_cast<unsigned char>(i);
            page.Palette += static_cast<char>(levels[i]);
        }
    } else {
        page.Bits = 8;
    }
    const size_t w = static_cast<size_t>(page.Width);
    if (page.Bits == 8) {
        // At eight bits the grey bytes are already the PDF's sample layout.
        page.Data = Deflate(grey);
        return page;
    }
    const int bits = page.Bits;
    const int perByte = 8 / bits;
    // Rounded up so that each row starts on a byte, as PDF requires: ten pixels of two bits take
    // (10 + 3) / 4 = 3 bytes.
    const size_t rowBytes = (w + static_cast<size_t>(perByte) - 1) / static_cast<size_t>(perByte);
    std::vector<unsigned char> packed(rowBytes * static_cast<size_t>(page.Height), 0);
    for (size_t y = 0; y < static_cast<size_t>(page.Height); ++y) {
        const unsigned char* in = grey.data() + y * w;
        unsigned char* out = packed.data() + y * rowBytes;
        for (size_t x = 0; x < w; ++x) {
            // The first pixel goes to the high bits. With two bits, pixel 5 is the second in byte
            // 1 and its shift is 8 - 2 * 2 = 4. The buffer starts at zero, so OR is enough.
            const int shift = 8 - bits * (static_cast<int>(x % static_cast<size_t>(perByte)) + 1);
            out[x / static_cast<size_t>(perByte)] |= static_cast<unsigned char>(index[in[x]] << shift);
        }
    }
    page.Data = blackWhite ? EncodeBlackWhite(packed, page.Width, page.Height, page.Coding) : Deflate(packed);
    return page;
}

// Makes the image smaller without changing any colour: one bit a pixel for pure black and white,
// one byte for greys, and the image itself when a pixel has colour. Alpha is not looked at and is
// lost in the two smaller forms.
QImage CompactPageImage(const QImage& image) {
    // A grey image of another format is converted and sent through once more; as RGB32 it then
    // passes this test, so the recursion is one step deep.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        return image.isGrayscale() ? CompactPageImage(image.convertToFormat(QImage::Format_RGB32)) : image;
    const int w = image.width(), h = image.height();
    // First taken for black and white, packed as it is read.
    QImage mono(w, h, QImage::Format_Mono);
    // A new QImage does not take over the resolution, which sets the printed size of the page.
    mono.setDotsPerMeterX(image.dotsPerMeterX());
    mono.setDotsPerMeterY(image.dotsPerMeterY());
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    bool blackWhite = true;
    for (int y = 0; y < h && blackWhite; ++y) {
        const QRgb* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* line = mono.scanLine(y);
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            unsigned byte = 0, any = 0;
            for (int k = 0; k < 8; ++k) {
                const QRgb c = px[x + k] & 0xFFFFFFu;
                // The lowest bit is enough: 0 for black and 1 for white. For other colours it
                // means nothing, but then the byte is dropped.
                byte = (byte << 1) | (c & 1u);
                // Black gives 1 and white gives 1000000 (hex), and the mask clears both. Grey
                // 808080 leaves 808080.
                any |= (c + 1) & 0xFFFFFEu; // not 0 for a pixel neither black (0) nor white (FFFFFF)
            }
            if (any) {
                blackWhite = false;
                break;
            }
            line[x >> 3] = static_cast<uchar>(byte);
        }
        if (!blackWhite) break;
        // The last one to seven pixels of a row, placed from the high bit down.
        unsigned byte = 0;
        for (int k = 0; x + k < w; ++k) {
            const QRgb c = px[x + k] & 0xFFFFFFu;
            if (c != 0 && c != 0xFFFFFFu) {
                blackWhite = false;
                break;
            }
            byte |= (c & 1u) << (7 - k);
        }
        // When the width is a multiple of eight there is no partial byte, and x >> 3 would point
        // past the row's pixels.
        if (x < w) line[x >> 3] = static_cast<uchar>(byte);
    }
    if (blackWhite) return mono;
    // Greys: one byte a pixel with a table of greys; colour stays colour.
    for (int y = 0; y < h; ++y) {
        const QRgb* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // One coloured pixel is enough to give back the original image.
        for (int x = 0; x < w; ++x)
            if (qRed(px[x]) != qGreen(px[x]) || qGreen(px[x]) != qBlue(px[x])) return image;
    }
    QImage out(w, h, QImage::Format_Indexed8);
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    QList<QRgb> table;
    // Entry i is grey i, so a pixel's index is also its level.
    for (int i = 0; i < 256; ++i)
        table.push_back(qRgb(i, i, i));
    out.setColorTable(table);
    for (int y = 0; y < h; ++y) {
        const QRgb* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* line = out.scanLine(y);
        // Red stands for all three parts, which the scan above found equal in every pixel.
        for (int x = 0; x < w; ++x)
            line[x] = static_cast<uchar>(qRed(px[x]));
    }
    return out;
}

// Forces any image to one bit a pixel. Unlike CompactPageImage it loses detail, as greys and
// colours go to the nearer of black and white: level 127 becomes black, 128 white.
QImage BlackWhitePageImage(const QImage& image) {
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width(), h = rgb.height();
    QImage mono(w, h, QImage::Format_Mono);
    mono.setDotsPerMeterX(image.dotsPerMeterX());
    mono.setDotsPerMeterY(image.dotsPerMeterY());
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    auto white = [](QRgb c) -> unsigned {
        return qGray(c) >= 128 ? 1u : 0u;
    };
    for (int y = 0; y < h; ++y) {
        const QRgb* px = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* line = mono.scanLine(y);
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            const QRgb* p = px + x;
            // Most of a page is white: eight white pixels at once.
            if ((p[0] & p[1] & p[2] & p[3] & p[4] & p[5] & p[6] & p[7] & 0xFFFFFFu) == 0xFFFFFFu) {
                line[x >> 3] = 0xFF;
                continue;
            }
            unsigned byte = 0;
            for (int k = 0; k < 8; ++k)
                byte = (byte << 1) | white(p[k]);
            line[x >> 3] = static_cast<uchar>(byte);
        }
        if (x < w) {
            unsigned byte = 0;
            // Places past the row's end are filled with white: at width 10 the last byte holds two
            // pixels and six 1 bits.
            for (int k = 0; k < 8; ++k)
                byte = (byte << 1) | (x + k < w ? white(px[x + k]) : 1u);
            line[x >> 3] = static_cast<uchar>(byte);
        }
    }
    return mono;
}

int PageThreads(size_t jobs) {
    // hardware_concurrency may answer 0 when the number is unknown; that counts as one.
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    // Ten jobs on eight cores give 4 threads, two jobs give 2, and no jobs give 0, which
    // ForEachPage treats as nothing to do.
    return static_cast<int>(std::min<size_t>(jobs, std::min(hw, 4u)));
}

// Calls job(page, worker) for each page until one fails. Worker numbers stay below
// PageThreads(count), and one worker runs one job at a time, so a caller can keep scratch data per
// worker. Pages may finish in any order.
void ForEachPage(size_t count, const std::function<void(size_t, size_t)>& job) {
    const int threads = PageThreads(count);
    if (threads <= 1) {
        for (size_t i = 0; i < count; ++i)
            job(i, 0);
        return;
    }
    std::atomic<size_t> next{0};
    std::exception_ptr error;
    std::mutex m;
    auto work = [&](size_t worker) {
        // The atomic increment gives each index to one worker, and a slow page does not hold up
        // the others.
        for (size_t i; (i = next++) < count;) {
            try {
                job(i, worker);
            } catch (...) {
                std::lock_guard<std::mutex> lock(m);
                // The first failure is kept and later ones are dropped. Setting next to count
                // stops new pages from starting, while those already running finish.
                if (!error) error = std::current_exception();
                next = count;
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work, static_cast<size_t>(t));
    // The calling thread is worker 0, so the pool holds one thread fewer than the count.
    work(0);
    // All threads must be joined before the rethrow: they use next, error and m by reference, and
    // destroying a joinable std::thread ends the program.
    for (auto& t : pool)
        t.join();
    if (error) std::rethrow_exception(error);
}

// Gives 64 hex digits. They must differ from the user password, or that password would also open
// the file with the owner's full rights.
std::string RandomOwnerPassword(const std::string& userPassword) {
    std::string p;
    do
        p = RandomHex(32);
    while (p == userPassword);
    return p;
}

void WriteImagesPdf(const std::vector<std::string>& imageFiles, const std::string& pdfPath,
                    const std::string& userPassword, int dpi) {
    if (imageFiles.empty()) Fail(pdfPath, "no pages");
    // Sized beforehand so that each job writes its own element: no lock is needed, and the page
    // order follows imageFiles however the threads run.
    std::vector<PdfPageImage> pages(imageFiles.size());
    ForEachPage(imageFiles.size(), [&](size_t i, size_t) {
        QImageReader reader(QString::fromStdString(imageFiles[i]));
        const QImage img = reader.read();
        // Thrown on a worker thread; ForEachPage carries it back to the caller, and no PDF is
        // begun.
        if (img.isNull()) Fail(pdfPath, "page image unreadable");
        pages[i] = EncodePageImage(img);
    });
    WritePdfPages(pages, pdfPath, userPassword, dpi);
}

void WritePdfPages(const std::vector<PdfPageImage>& pages, const std::string& pdfPath,
                   const std::string& userPassword, int dpi) {
    if (dpi <= 0) dpi = 300;
    if (pages.empty()) Fail(pdfPath, "no pages");
    // Written beside the target and renamed at the end, so a failed run leaves an earlier PDF at
    // pdfPath as it was.
    const std::string tmp = pdfPath + ".part";
    try {
        QPDF pdf;
        pdf.emptyPDF();
        for (const PdfPageImage& p : pages) {
            QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
            QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
            dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
            dict.replaceKey("/Width", QPDFObjectHandle::newInteger(p.Width));
            dict.replaceKey("/Height", QPDFObjectHandle::newInteger(p.Height));
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(p.Bits));
            if (p.Palette.empty()) {
                dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
            } else {
                QPDFObjectHandle cs = QPDFObjectHandle::newArray();
                cs.appendItem(QPDFObjectHandle::newName("/Indexed"));
                cs.appendItem(QPDFObjectHandle::newName("/DeviceGray"));
                // PDF wants the highest index here, not the number of entries: three levels give
                // 2.
                cs.appendItem(QPDFObjectHandle::newInteger(static_cast<long long>(p.Palette.size()) - 1));
                cs.appendItem(QPDFObjectHandle::newString(p.Palette));
                dict.replaceKey("/ColorSpace", cs);
            }
            image.replaceDict(dict);
            if (p.Coding == PdfPageImage::Fax) {
                QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
                // A negative K means group 4. BlackIs1 is left at its default of false, so decoded
                // 0 bits are black, as DeviceGray reads them.
                parms.replaceKey("/K", QPDFObjectHandle::newInteger(-1));
                parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(p.Width));
                parms.replaceKey("/Rows", QPDFObjectHandle::newInteger(p.Height));
                image.replaceStreamData(p.Data, QPDFObjectHandle::newName("/CCITTFaxDecode"), parms);
            } else {
                image.replaceStreamData(p.Data, QPDFObjectHandle::newName("/FlateDecode"),
                                        QPDFObjectHandle::newNull());
            }

            // PDF measures in points, 72 to the inch: 2480 pixels at 300 dpi are 595.2 points
            // wide.
            const double w = p.Width * 72.0 / dpi, h = p.Height * 72.0 / dpi;
            QPDFObjectHandle content =
                QPDFObjectHandle::newStream(&pdf, "q " + Num(w) + " 0 0 " + Num(h) + " 0 0 cm /Im0 Do Q\n");
            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Im0", image);
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            QPDFObjectHandle box = QPDFObjectHandle::newArray();
            for (double v : {0.0, 0.0, w, h})
                box.appendItem(QPDFObjectHandle::newReal(Num(v)));
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox", box);
            page.replaceKey("/Resources", resources);
            page.replaceKey("/Contents", content);
            // The false adds the page at the end, keeping the order of the vector.
            pdf.addPage(pdf.makeIndirectObject(page), false);
        }
        QPDFWriter w(pdf, tmp.c_str());
        w.setStaticID(false);
        // The image data is already compressed: written as it is.
        w.setCompressStreams(false);
        w.setDecodeLevel(qpdf_dl_none);
        // With an empty user password the file is written without encryption.
        if (!userPassword.empty()) {
            // The owner password is not returned or stored, so the caller cannot later lift the
            // limits set here with it.
            const std::string owner = RandomOwnerPassword(userPassword);
            // Opening needs the password; printing is allowed, changing and
            // copying out are not.
            w.setR6EncryptionParameters(userPassword.c_str(), owner.c_str(), true, false, false, false, false,
                                        false, qpdf_r3p_full, true);
        }
        w.write();
    } catch (const Exception&) {
        // The error code form of remove does not throw, so a failed clean-up cannot hide the first
        // error.
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw;
    } catch (const std::exception& e) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        Fail(pdfPath, e.what());
    }
    std::error_code ec;
    // The writer and the document ended with the try block, so the temporary file is closed by
    // now. An existing file at pdfPath is replaced.
    std::filesystem::rename(tmp, pdfPath, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        Fail(pdfPath, "rename");
    }
}

} // namespace vkr
