#pragma once
// How the upload program speaks with the filing service: form fields and
// request bodies, the posts themselves, the reply texts and the result codes
// with what the program says about them.
//
// Texts are Big5. Every form value is URL-encoded, so a password with "&",
// "=", "%" or "+" reaches the service as typed.

#include "platform/win/OsInfo.h"

#include <string>
#include <vector>

namespace upl {

// The four service paths.
inline constexpr const char* kFirstUpload = "/vkr/vkrfirstupload";
inline constexpr const char* kSecondUpload = "/vkr/vkrsecondupload";
inline constexpr const char* kReissue = "/vkr/vkrregetchkcode";
inline constexpr const char* kBatchCheck = "/vkr/vkrbatchcheck";

// "https://" + the service host + path + "?".
std::string ServiceUrl(const char* path);

// A form value with everything but letters, digits and "-_.~" written as
// "%XX".
std::string FormValue(const std::string& text);

// The posts a body is made for.
enum class Post { First, Second, Reissue, BatchList, BatchArchive };

// The values that go into the form fields of a body.
struct BodyValues {
    std::string ban;      // the taxpayer (or, for the batch list, the agent)
    std::string kind;     // credential kind "0" to "3"
    std::string password; // kind "1"
    std::string version;
    std::string debugMode = "0";
    std::string successNo; // second post
    std::string count;     // batch list
    std::string agent;     // batch archive
    std::string batchSeq;  // batch archive
    std::string taxpayerSeq;
};

// The fields before and after the payload; ok is false for a combination
// that has no body (kind "3" outside a batch, kind "0" outside the upload of
// one taxpayer).
// The prefix may hold the account password: it is wiped when the fields go.
struct BodyFields {
    bool ok = false;
    std::string prefix;
    std::string suffix;
    BodyFields() = default;
    BodyFields(const BodyFields&) = default;
    BodyFields(BodyFields&&) = default;
    BodyFields& operator=(const BodyFields&) = default;
    BodyFields& operator=(BodyFields&&) = default;
    ~BodyFields();
};
BodyFields MakeBodyFields(Post post, const BodyValues& v);

// The reply of the first and second posts and of the re-issue.
struct Reply {
    std::string id, data, dateTime, url, checkcode, dueday;
};
Reply ParsingString(const std::string& reply);

// The reply of the batch-list post.
struct BatchReply {
    std::string id, data, errData, dateTime, seq, bhcnt;
};
BatchReply ParsingBHString(const std::string& reply);

// A result code as a number; empty or not a number counts as -1.
int ResultNumber(const std::string& id);

// The letters and digits of text only: what may go into a file name built
// from a reply.
std::string NameSafe(const std::string& text);

// The error number of the last post (0 after a post that got a reply).
extern int gErrno;
// True while a batch sends its archives: a failed post is written into the
// batch's status file and shown once in its summary, so the post itself
// shows no box.
extern bool gQuietPost;
// The taxpayer's re-issue mark (QRY_SEN) as it was before the last second
// post ("" when the filing has no row), so that an outcome that leaves no
// filing on record can put it back.
extern std::string gSenBeforePost;

// True for a failed post whose request never reached the service (no
// connection, no name, a refused certificate or TLS set-up).
bool NeverReachedService(int code);

// Posts the body made of memoryPrefix and the lines of fileName (joined
// without line ends) to url. The body is handed to the transfer in those two
// pieces, so memoryPrefix (which may hold the password) stays the one copy;
// the caller wipes it. The reply text, or "" after any failure, which
// has then been shown. A reply whose status is not 200 is a failure. For a
// second post (any path other than the first post, the re-issue and the batch
// list) the taxpayer's re-issue mark is set before the post; it is cleared
// only once a receipt has been written, and put back as it was when the
// post never reached the service (or, by the caller, when the service
// refused the filing).
std::string HttpPost(const std::string& url, const std::string& fileName,
                     const std::string& memoryPrefix = {});

// The text of a negative result code.
std::string WriteUpLoadError(int code);
// Shows data + "(錯誤碼:<code>)" (or only the code part when data is blank).
void ShowUpLoadError(int code, const std::string& data);
// Shows the message (GetError) of each detail code of a refusal, one box each.
void ParsingResultNo5Code(const std::vector<std::string>& codes);
// "(<code>)" + the description of the message table, or "(<code>)錯誤代碼尚未建立".
std::string GetError(const std::string& code);

// The one advice after an archive post that got no usable answer (a time-out
// above all): the service may have recorded the filing, so its receipt is
// asked for again (the re-issue) instead of filing a second time.
extern const char* const kReissueAdvice;
// The same advice after an archive post that was sent and got no usable
// answer: the filing may have arrived, the re-issue gives its receipt.
extern const char* const kMayHaveArrived;

// The data of a refusal as the user reads it. The service sends the detail
// codes either as they are (groups of four characters) or in Base64 after
// the BAN they belong to; decoded tells which form it was.
// shown is the data as the user reads it: "統一編號：<BAN>" for the Base64
// form, else the data as it came.
struct RefusalData {
    std::string ban;
    std::vector<std::string> codes;
    bool decoded = false;
    std::string shown;
};
RefusalData ReadRefusal(const std::string& data);
// True when s, line ends aside, is Base64 text: whole groups of four
// characters of the standard alphabet and "=".
bool IsBase64(const std::string& s);
// The detail codes with their messages (GetError), joined by separator.
std::string RefusalTexts(const std::vector<std::string>& codes, const std::string& separator);

// The operating-system texts sent with every post (never with a comma).
std::string GetOSVersionShort(const vkr::OsFacts& facts);
std::string GetOSVersionShortV2(const vkr::OsFacts& facts);

} // namespace upl
