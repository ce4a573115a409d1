#pragma once
// The merge of two purchase/sale media files into a new file, and the
// conversion of the announcement file (a small rich-text file) into text the
// viewer can show.

#include <string>

namespace vkr {

enum class MergeResult {
    Done,
    NoPath,        // a source was not picked
    SourceMissing, // a source does not exist
    Cancelled,     // no target was chosen
    TargetExists,  // the target exists already; nothing written
    WriteFailed    // reading or writing failed; the target was not made
};

// Copies every line of file1 and then of file2 to target, each ended by
// CR LF (CR LF, CR or LF end a line; a Ctrl-Z ends a file). The target is
// written beside itself and put in place only when complete. errorText
// receives the system's reason of a failure.
MergeResult MergeMediaFiles(const std::string& file1, const std::string& file2, const std::string& target,
                            std::string* errorText = nullptr);

// The message of a result (Big5); "" for Cancelled handled by the caller.
std::string MergeMessage(MergeResult r, const std::string& errorText = {});

// Rich text to HTML: paragraphs (\par), line breaks (\line), bold (\b,
// \b0), groups, "\'xx" bytes of code page 950 and "\uN?" characters; font,
// colour and style tables are skipped. Unknown control words are dropped.
std::string RtfToHtml(const std::string& rtf);

} // namespace vkr
