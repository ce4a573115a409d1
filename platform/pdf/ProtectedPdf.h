#pragma once
// A PDF of page images, grey scale, each page as large as its image at the
// given resolution; with a user password it is encrypted with AES-256 and
// needs that password to open. The owner password is made at random for
// every file (never empty, never the user's), so nobody holds it.
//
// Each page image is stored for what it is, without loss of its grey levels:
// a page of only black and white as one bit a pixel in group 4 fax coding, a
// page of few greys as a palette of those greys (2 or 4 bits a pixel), any
// other as 8-bit grey, these two Flate compressed. Colour pixels become their
// grey.
//
// Errors: Exception (Big5 text naming the file) when an image cannot be read
// or the PDF cannot be written; the target is then left as it was (the file
// is written beside it and renamed over it).

#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace vkr {

// One page image as the PDF stores it.
struct PdfPageImage {
    int Width = 0;
    int Height = 0;
    int Bits = 8;        // bits a pixel: 1, 2, 4 or 8
    std::string Palette; // the grey of each index; empty when the bits are the grey itself
    enum Compression { Flate, Fax };
    Compression Coding = Flate;
    std::string Data; // the packed rows, Flate compressed, or a black-and-white page as a group 4 fax image
};

// The grey levels of an image of any format, one byte a pixel, row after
// row; a colour pixel gives its grey (11 red, 16 green, 5 blue parts of 32).
std::vector<unsigned char> GreyLevels(const QImage& image);
// The image as the PDF stores it.
PdfPageImage EncodePageImage(const QImage& image);
// The image in the fewest bits that hold it exactly: one bit a pixel for a
// page of only black and white, 8-bit grey (a palette of greys) for a grey
// page, else the image as it is. Used for the page images' scratch files.
QImage CompactPageImage(const QImage& image);
// A page drawn in black on white as a one-bit image, each pixel black or
// white by its grey (below 128 black): for page images whose blended edges
// are to be set.
QImage BlackWhitePageImage(const QImage& image);

void WriteImagesPdf(const std::vector<std::string>& imageFiles, const std::string& pdfPath,
                    const std::string& userPassword, int dpi);
// The PDF of pages already encoded (see WriteImagesPdf).
void WritePdfPages(const std::vector<PdfPageImage>& pages, const std::string& pdfPath,
                   const std::string& userPassword, int dpi);

// A random owner password of 64 hexadecimal digits that differs from the
// user password.
std::string RandomOwnerPassword(const std::string& userPassword);

// How many threads a batch of `jobs` independent page jobs runs on.
int PageThreads(size_t jobs);
// Runs job(0, w) … job(count - 1, w) on PageThreads(count) threads, w being
// the number (0-based) of the thread that runs the job; the first exception
// raised by a job is raised again once all have stopped.
void ForEachPage(size_t count, const std::function<void(size_t page, size_t worker)>& job);

} // namespace vkr
