/*
 * Answers message boxes and text questions from two queues, filled from comma lists at
 * construction, and appends the text of each box to a file. Message writes its line before looking
 * for an answer, so a box is recorded even when the queue is empty.
 */
#include "platform/core/FileInteraction.h"

#include "platform/core/Big5.h"

#include <fstream>
#include <sstream>

namespace vkr {

namespace {

std::deque<std::string> CommaList(const std::string& text) {
    std::deque<std::string> out;
    std::stringstream ss(text);
    std::string a;
    // "a,,b" gives three entries, the middle one empty, while "a," gives just one.
    while (std::getline(ss, a, ','))
        out.push_back(a);
    return out;
}

} // namespace

FileInteraction::FileInteraction(std::string file, const std::string& answers, const std::string& texts)
    : file_(std::move(file)), texts_(CommaList(texts)) {
    for (const std::string& a : CommaList(answers))
        if (!a.empty()) answers_.push_back(std::stoi(a));
}

int FileInteraction::Message(const MessageRequest& req) {
    Note(req);
    if (answers_.empty()) return CloseAnswer(req.Buttons);
    const int a = answers_.front();
    answers_.pop_front();
    return a;
}

void FileInteraction::Note(const MessageRequest& req) {
    std::string line = Big5ToUtf8(req.Text);
    for (char& c : line)
        if (c == '\r' || c == '\n') c = '|';
    std::ofstream(file_, std::ios::app) << line << "\n";
}

std::optional<std::string> FileInteraction::Text(const TextRequest&) {
    if (texts_.empty()) return std::nullopt;
    std::string t = texts_.front();
    texts_.pop_front();
    return t;
}

std::unique_ptr<IProgress> FileInteraction::Progress(const ProgressRequest&) {
    return NoProgress();
}

} // namespace vkr
