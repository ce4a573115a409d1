#include "platform/core/Strings.h"
#include "platform/core/Files.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

using namespace std::string_literals;

// The three trims differ in what they take off: every byte up to a blank,
// what isspace calls white space, or the blank alone.
TEST(Strings, TrimsTakeOffTheirOwnBytes) {
    struct Case {
        std::string in, control, white, blanks;
    } cases[] = {
        {"  ab c  ", "ab c", "ab c", "ab c"},
        {"\t\r\nab\v\f", "ab", "ab", "\t\r\nab\v\f"},
        {"\x01"s + "ab" + "\x1F", "ab", "\x01"s + "ab" + "\x1F", "\x01"s + "ab" + "\x1F"},
        {"\0 ab \0"s, "ab", "\0 ab \0"s, "\0 ab \0"s},
        {"   ", "", "", ""},
        {"", "", "", ""},
        // a Big5 character whose trail byte is a letter stays whole
        {" \xA4\x40 ", "\xA4\x40", "\xA4\x40", "\xA4\x40"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vkr::TrimControlChars(c.in), c.control);
        EXPECT_EQ(vkr::TrimWhiteSpace(c.in), c.white);
        EXPECT_EQ(std::string(vkr::TrimSpaces(c.in)), c.blanks);
    }
}

// One end at a time, and a trim of a chosen set of bytes.
TEST(Strings, TrimsOfOneEndOrOfASet) {
    using vkr::TrimEnds;
    EXPECT_EQ(vkr::TrimSpaces("  ab  ", TrimEnds::Right), "  ab");
    EXPECT_EQ(vkr::TrimSpaces("  ab  ", TrimEnds::Left), "ab  ");
    EXPECT_EQ(vkr::TrimControlView("\t ab\r\n", TrimEnds::Right), "\t ab");
    EXPECT_EQ(vkr::TrimControlView("\t ab\r\n", TrimEnds::Left), "ab\r\n");
    EXPECT_EQ(vkr::TrimChars(" \tab\r\n", " \t"), "ab\r\n");
    EXPECT_EQ(vkr::TrimChars(" \tab\r\n", " \t\r\n"), "ab");
    EXPECT_EQ(vkr::TrimChars("\v ab", " \t\r\n"), "\v ab"); // only the bytes of the set
    EXPECT_EQ(vkr::TrimChars(" \t ", " \t"), "");
    EXPECT_EQ(vkr::TrimSpaces("   ", TrimEnds::Right), "");
}

TEST(Strings, UpperCaseTouchesTheLettersAToZOnly) {
    EXPECT_EQ(vkr::UpperAscii("ab.b64 Zz09"), "AB.B64 ZZ09");
    EXPECT_EQ(vkr::UpperAscii("\xE9\xFF`{"), "\xE9\xFF`{");
    EXPECT_EQ(vkr::UpperAscii(""), "");
}

TEST(Strings, CopyCountsFromOneAndStopsAtTheEnd) {
    EXPECT_EQ(vkr::CopyText("1020315", 1, 3), "102");
    EXPECT_EQ(vkr::CopyText("1020315", 4, 2), "03");
    EXPECT_EQ(vkr::CopyText("1020315", 6, 10), "15");
    EXPECT_EQ(vkr::CopyText("1020315", 7, 1), "5");
    EXPECT_EQ(vkr::CopyText("1020315", 8, 1), "");
    EXPECT_EQ(vkr::CopyText("1020315", 0, 3), "");
    EXPECT_EQ(vkr::CopyText("", 1, 1), "");
}

TEST(Strings, Base64ValuesCoverTheAlphabetOnly) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        EXPECT_EQ(vkr::Base64Value(static_cast<unsigned char>(alphabet[i])), static_cast<int>(i));
    for (unsigned char c : {'=', '-', '_', ' ', '\n', '\0', '\x80', '\xFF'})
        EXPECT_EQ(vkr::Base64Value(c), -1) << int(c);
}

TEST(Files, WholeReadsAndWritesOnADescriptor) {
    vkrtest::TempFolder dir;
    const std::string name = dir.Path() + "/f.bin";
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 + 7);

    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(vkr::WriteFully(fd, bytes.data(), bytes.size()));
    ASSERT_TRUE(vkr::PWriteFully(fd, "XYZ", 3, 10));
    bytes.replace(10, 3, "XYZ");

    // reading to the end appends to what is there already
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    std::string got = "head";
    ASSERT_TRUE(vkr::ReadToEnd(fd, got));
    EXPECT_EQ(got, "head" + bytes);

    char part[5] = {};
    ASSERT_TRUE(vkr::PReadFully(fd, part, 4, 9));
    EXPECT_EQ(std::string(part, 4), bytes.substr(9, 4));
    // a read that runs past the end of the file fails
    char tail[8];
    EXPECT_FALSE(vkr::PReadFully(fd, tail, sizeof tail, static_cast<std::int64_t>(bytes.size()) - 4));
    ::close(fd);

    // a descriptor opened for reading only cannot be written
    fd = ::open(name.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(vkr::WriteFully(fd, "x", 1));
    EXPECT_FALSE(vkr::PWriteFully(fd, "x", 1, 0));
    ::close(fd);
    EXPECT_FALSE(vkr::ReadToEnd(-1, got));
}
