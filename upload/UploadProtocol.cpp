/*
 * Carries one exchange with the filing service from form fields to user message. MakeBodyFields
 * builds the text around the payload, HttpPost sends it with the payload file, and ParsingString
 * or ParsingBHString cuts the reply into named values. ResultNumber turns the result code into a
 * number for WriteUpLoadError and ShowUpLoadError, while ReadRefusal splits the detail codes that
 * GetError looks up in the message table. HttpPost leaves its outcome in gErrno and the earlier
 * re-issue mark in gSenBeforePost, and it reads gQuietPost, so these globals describe just the
 * latest post.
 */
#include "upload/UploadProtocol.h"

#include "Comm/VkrCommonCard.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrSettings.h"
#include "Comm/VkrUploadSettings.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"
#include "platform/core/Secret.h"
#include "platform/core/Strings.h"
#include "platform/net/Http.h"
#include "platform/win/Paths.h"
#include "upload/UploadFiles.h"
#include "upload/UploadJobs.h"
#include "upload/UploadRun.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string_view>

namespace upl {

using vkr::B5;

int gErrno = 0;
bool gQuietPost = false;
// Emptied at the start of each HttpPost, so it has to be used before the next post begins.
std::string gSenBeforePost;

// Decides whether the re-issue mark may be put back. A time-out or an HTTP status such as 503 is
// not in the list, because the filing may already have arrived by then.
bool NeverReachedService(int code) {
    namespace n = vkr::net;
    return code == n::kErrCannotConnect || code == n::kErrNameNotResolved || code == n::kErrBadUrl ||
           code == n::kErrCertAuthority || code == n::kErrCertDate || code == n::kErrCertName ||
           code == n::kErrSecurity;
}

// HttpPost recognises the kind of post by comparing whole URLs with this result, so its callers
// need to build the url here. The closing "?" lets HttpPost append its "name=value&" pairs
// directly.
std::string ServiceUrl(const char* path) {
    return "https://" + gSSLUploadIPAddr + path + "?";
}

std::string FormValue(const std::string& text) {
    return vkr::net::FormValue(text);
}

namespace {

// The pieces of a form joined in one block of the exact size, so that no
// partial copy of a password is left in memory on the way.
std::string Join(std::initializer_list<std::string_view> parts) {
    // The lengths are added up first, so that the single reserve covers every append. If the
    // buffer had to grow, the old block would be released with part of the password still in it.
    std::size_t n = 0;
    for (std::string_view p : parts)
        n += p.size();
    std::string out;
    out.reserve(n);
    for (std::string_view p : parts)
        out.append(p);
    return out;
}

} // namespace

// Each copy of the fields wipes its own strings, so a copy that lives longer keeps the password in
// memory longer.
BodyFields::~BodyFields() {
    vkr::Wipe(prefix);
    vkr::Wipe(suffix);
}

// Picks the fields by post and credential kind, with the values URL-encoded first. Names and their
// order differ between the branches, so a change to one does not carry over to the others. The
// password in v belongs to the caller and is not wiped here.
BodyFields MakeBodyFields(Post post, const BodyValues& v) {
    BodyFields f;
    std::string pw = FormValue(v.password);
    const std::string ban = FormValue(v.ban), ver = FormValue(v.version), d = FormValue(v.debugMode),
                      kind = v.kind;
    f.ok = true;
    // The first and second posts write debugMode=0 or leave the field out. The debugMode given in
    // v counts for the re-issue and the two batch posts.
    switch (post) {
    case Post::First:
        if (kind == "0")
            f.prefix = Join({"ban=", ban, "&certtp=0&passwd=&seal="});
        else if (kind == "1")
            f.prefix = Join({"ban=", ban, "&certtp=1&passwd=", pw, "&debugMode=0&version=", ver, "&seal="});
        else if (kind == "2")
            f.prefix = Join({"ban=", ban, "&certtp=2&passwd=&debugMode=0&version=", ver, "&seal="});
        else
            f.ok = false;
        break;
    case Post::Second:
        // The one case with a suffix: the payload stands between "seal=" and "&seq_no=". In the
        // other cases "seal=" ends the prefix and the payload closes the body.
        if (kind == "0") {
            f.prefix = "seal=";
            f.suffix = Join({"&seq_no=", FormValue(v.successNo), "&certtp=0"});
        } else if (kind == "1") {
            // With kind "1" the taxpayer's number travels as bhban, while kind "2" sends bhban
            // empty and uses ban.
            f.prefix = Join({"seq_no=", FormValue(v.successNo), "&certtp=1&bhban=", ban,
                             "&bhseq=&bhsnd=0&debugMode=0&version=", ver, "&seal="});
        } else if (kind == "2") {
            f.prefix =
                Join({"seq_no=", FormValue(v.successNo),
                      "&certtp=2&bhban=&bhseq=&bhsnd=0&debugMode=0&ban=", ban, "&version=", ver, "&seal="});
        } else {
            f.ok = false;
        }
        break;
    case Post::Reissue:
        if (kind == "1")
            f.prefix =
                Join({"ban=", ban, "&certtp=1&passwd=", pw, "&debugMode=", d, "&version=", ver, "&seal="});
        else if (kind == "2")
            f.prefix = Join({"ban=", ban, "&certtp=2&passwd=&debugMode=", d, "&version=", ver, "&seal="});
        else
            f.ok = false;
        break;
    case Post::BatchList:
        if (kind == "1")
            f.prefix = Join({"ban=", ban, "&passwd=", pw, "&certtp=1&bhcnt=", FormValue(v.count),
                             "&debugMode=", d, "&version=", ver, "&seal="});
        else if (kind == "2" || kind == "3")
            f.prefix = Join({"ban=", ban, "&passwd=&certtp=", kind, "&bhcnt=", FormValue(v.count),
                             "&debugMode=", d, "&version=", ver, "&seal="});
        else
            f.ok = false;
        break;
    case Post::BatchArchive: {
        // The tail starts with "&", so whatever precedes it ends the value of "ban=". That value
        // is empty for kind "1" and the agent for kinds "2" and "3"; v.ban is not used for this
        // post.
        const std::string tail =
            Join({"&seq_no=", FormValue(v.taxpayerSeq), "&certtp=", kind, "&bhban=", FormValue(v.agent),
                  "&bhseq=", FormValue(v.batchSeq), "&bhsnd=1&debugMode=", d, "&version=", ver, "&seal="});
        if (kind == "1")
            f.prefix = Join({"ban=", tail});
        else if (kind == "2" || kind == "3")
            f.prefix = Join({"ban=", FormValue(v.agent), tail});
        else
            f.ok = false;
        break;
    }
    }
    // The encoded password is a separate copy from the one in the prefix, so it needs its own wipe
    // on the way out, whichever branch ran.
    vkr::Wipe(pw);
    if (!f.ok) vkr::Wipe(f.prefix), vkr::Wipe(f.suffix);
    return f;
}

namespace {

std::string TrimEnd(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// The values of keys found in order; the last one runs to the reply's
// second-to-last character. A key that is missing gives an empty value.
std::vector<std::string> Cut(const std::string& reply, const std::vector<const char*>& keys) {
    // npos in start marks a key that was not found. Such a key neither yields a value nor ends the
    // value before it.
    std::vector<std::size_t> start(keys.size(), std::string::npos), end(keys.size(), std::string::npos);
    std::size_t from = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i]) continue;
        // The search goes on behind the last key found, so the keys have to be listed in the order
        // of the reply. A key that stands earlier than its predecessor counts as missing.
        std::size_t at = reply.find(keys[i], from);
        if (at == std::string::npos) continue;
        start[i] = at;
        end[i] = at + std::string(keys[i]).size();
        from = end[i];
    }
    std::vector<std::string> out(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (start[i] == std::string::npos) continue;
        std::size_t stop = std::string::npos;
        // A value ends where the next key that was found begins. In "result_id=-5", line feed,
        // "result_data=ABC", line feed, the keys start at 0 and 13; the first value is cut from 10
        // to 13 and trimmed to "-5", the last from 25 to 28, which is "ABC".
        for (std::size_t j = i + 1; j < keys.size() && stop == std::string::npos; ++j)
            stop = start[j];
        if (stop == std::string::npos) stop = reply.empty() ? 0 : reply.size() - 1;
        // When the last key closes the reply, size minus one lies before the end of the key.
        // Without this step the unsigned subtraction below would wrap to a huge length.
        if (stop < end[i]) stop = end[i];
        out[i] = TrimEnd(reply.substr(end[i], stop - end[i]));
    }
    return out;
}

} // namespace

Reply ParsingString(const std::string& reply) {
    // The order of the keys must match the order of the members in Reply, because the values are
    // handed over by position.
    auto v = Cut(reply, {"result_id=", "result_data=", "date_time=", "url=", "checkcode=", "dueday="});
    return Reply{v[0], v[1], v[2], v[3], v[4], v[5]};
}

BatchReply ParsingBHString(const std::string& reply) {
    // Positions map to the members of BatchReply in the same way, so a new key needs its place in
    // both lists.
    auto v =
        Cut(reply,
            {"result_id=", "result_data=", "result_errdata=", "date_time=", "result_seq=", "result_bhcnt="});
    return BatchReply{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// The text must be a number as a whole: "-745" gives -745, but "12a" stops after two of three
// characters and gives -1. A number too large for int throws inside and also gives -1, so a real
// -1 cannot be told from an unreadable code.
int ResultNumber(const std::string& id) {
    std::string t = vkr::TrimWhiteSpace(id);
    if (t.empty()) return -1;
    try {
        std::size_t used = 0;
        int n = std::stoi(t, &used);
        return used == t.size() ? n : -1;
    } catch (...) {
        return -1;
    }
}

std::string NameSafe(const std::string& text) {
    std::string out;
    // The unsigned char matters: Big5 bytes above 127 would be negative as plain char, which
    // isalnum does not accept.
    for (unsigned char c : text)
        if (std::isalnum(c)) out += static_cast<char>(c);
    return out;
}

std::string RunTimeStamp() {
    return B5("  →→《RunTime》") + vkr::LocalTimeText("%Y/%m/%d %H:%M:%S");
}

std::string HttpPost(const std::string& url, const std::string& fileName, const std::string& memoryPrefix) {
    Log("Htpost step-0");
    // Any url that is not one of these three counts as a second post. The comparison uses url as
    // passed in, before parameters are appended to address.
    const bool second =
        url != ServiceUrl(kFirstUpload) && url != ServiceUrl(kReissue) && url != ServiceUrl(kBatchCheck);
    std::string ban;
    {
        const std::string name = vkr::ExtractFileName(fileName);
        // The taxpayer's number is taken as the eight characters before ".En64": in
        // "12345678.En64" the dot is at 8 and the cut starts at 0. With a shorter name ban stays
        // empty.
        const std::size_t dot = name.rfind(".En64");
        if (dot != std::string::npos && dot >= 8) ban = name.substr(dot - 8, 8);
    }
    gSenBeforePost.clear();
    if (second) {
        // Until a receipt is written, a re-issue is offered for the filing.
        Log("Htpost step-0-SenUpdate");
        // The old mark has to be read before SenUpdate overwrites it. Setting it before the
        // transfer means that a program that stops midway still leaves the re-issue on offer.
        gSenBeforePost = SenValue(ban);
        SenUpdate("1", ban);
    }
    Log("Htpost step-1");
    std::string payload;
    if (!ReadBytes(fileName, payload)) throw Exception(B5("找不到上傳檔案: ") + fileName);
    payload.erase(
        std::remove_if(payload.begin(), payload.end(), [](char c) { return c == '\r' || c == '\n'; }),
        payload.end());
    Log("Htpost step-2");
    std::string upper = vkr::UpperAscii(url.substr(0, 5));
    if (upper != "HTTPS")
        throw Exception(B5("錯誤的 URL 型態，您輸入的 URL 為: ") + "\" " + url + " \"" + B5(" !!"));
    Log("Htpost step-3");

    std::string address = url;
    long receiveMs = 0;
    // Debug mode "3" is passed on to the service and also limits the idle time of the transfer to
    // 1000 ms.
    if (GetDebugMode() == "3") {
        address += "debugMode=3&";
        receiveMs = 1000;
    }
    try {
        // Failing to read the system facts must not stop a filing, so the handler sends "OsErr"
        // for both values and the post goes on.
        vkr::OsFacts facts = vkr::CurrentOsFacts();
        auto noComma = [](std::string s) {
            s.erase(std::remove(s.begin(), s.end(), ','), s.end());
            return s;
        };
        const std::string o1 = noComma(GetOSVersionShort(facts)), o2 = noComma(GetOSVersionShortV2(facts));
        address += "ostp=" + FormValue(o1) + "&ostp2=" + FormValue(o2) + "&";
        Log("Htpost step-3-1");
        Log("ostp:" + o1);
        Log("ostp2:" + o2);
    } catch (const std::exception& e) {
        address += "ostp=OsErr&ostp2=OsErr&";
        Log("Htpost step-3-2---\r" + vkr::ExceptionMessage(e));
    }
    Log("Htpost step-4");

    vkr::net::HttpRequest req;
    req.method = "POST";
    req.url = address;
    req.http10 = true;
    req.userAgent = "HTTPClientLink";
    // Only the content type: the transfer library's own Accept line is left out.
    req.headers = {"Content-Type:application/x-www-form-urlencoded", "Accept:"};
    // The fields (with the password) and the payload go out as they are,
    // without a joined copy.
    req.bodyParts = {memoryPrefix, payload};
    req.connectTimeoutMs = ConnectTimeoutMs();
    req.timeoutMs = TransferTimeoutMs();
    if (receiveMs > 0) req.idleTimeoutMs = receiveMs;
    // The named proxy needs both address and port; with either one empty the request keeps its
    // default proxy mode.
    if (!gProxyIPAddress.empty() && !gProxyPort.empty()) {
        req.proxyMode = vkr::net::ProxyMode::Named;
        req.proxy = "http://" + gProxyIPAddress + ":" + gProxyPort;
        Log("Upload: gProxyIPAddress=" + gProxyIPAddress + ":" + gProxyPort);
    }
    const std::string connectTo = vkr::GetEnv("VKR_TEST_CONNECT_TO");
    if (!connectTo.empty()) req.connectTo.push_back(connectTo);
    Log("Htpost step-5");
    vkr::net::HttpResponse res = vkr::net::Perform(req);
    // Transfer errors and HTTP statuses share this one number, which ends up in gErrno, the log
    // and the message box. Zero stands for a completed transfer with status 200.
    int code = 0;
    if (!res.Completed()) {
        code = res.error;
    } else if (res.status != 200) {
        // Only a 200 answer carries a reply.
        code = static_cast<int>(res.status);
    }
    if (code != 0) {
        gErrno = code;
        Log("Htpost step-10");
        Log("Htpost step-14");
        Log(B5("大包上傳發生錯誤：") + std::to_string(code) + RunTimeStamp() + " " + res.errorText);
        const bool timeout = code == vkr::net::kErrTimeout && second;
        if (timeout) Log(B5("發生TimeOut錯誤：") + std::to_string(code) + RunTimeStamp());
        // A filing whose post never reached the service is not on record:
        // its mark goes back to what it was.
        if (second && NeverReachedService(code) && !gSenBeforePost.empty()) SenUpdate(gSenBeforePost, ban);
        // Placed after the logging and the restoring of the mark, so that a quiet post skips just
        // the message boxes.
        if (gQuietPost) return {};
        if (timeout)
            ShowMessage(B5(kReissueAdvice));
        else if (second && !NeverReachedService(code))
            ShowMessage(B5("申報資料已送出，未取得主機回覆(代碼:") + std::to_string(code) + ")\r\r" +
                        B5(kMayHaveArrived));
        else
            ShowMessage(B5("資料傳送失敗，請檢查網路連線或設定！\r\r(代碼:") + std::to_string(code) + ")");
        return {};
    }
    // Since a failure also returns an empty text, gErrno is what tells it from a 200 answer with
    // an empty body.
    gErrno = 0;
    Log("Htpost step-14");
    Log("Htpost step-15");
    Log("Htpost step-16");
    return res.body;
}

// Unreadable result codes arrive here as -1 from ResultNumber and therefore get the text about a
// broken connection. Codes without a case of their own, positive ones included, get the general
// transfer error.
std::string WriteUpLoadError(int code) {
    switch (code) {
    case -750:
        return B5("rude主機無申報上傳營利事業單位之稅籍資料，無法採網路申報，請改採媒體或人工申報方式！");
    case -749:
    case -743:
        return B5("上傳失敗！請嘗試重新上傳！");
    case -748:
        return B5("上傳資料寫入資料庫失敗");
    case -746:
        return B5("今日密碼錯誤超過3次，請洽國稅局或明日再試！");
    case -745:
        return B5("本日已上傳超過3次，若還需更正申報，請於明日再上傳！");
    case -744:
        return B5("帳號或密碼有誤，請確認帳號或密碼後再上傳！");
    case -125:
        return B5("無法連接財金資訊！");
    case -124:
        return B5("連結財金資訊回傳非協定之錯誤，請通報rude客服中心。");
    case -123:
        return B5("當天繳費超過300萬元，未申報成功:"
                  "申報資料之繳款金額大於金融機構規定限額，請分次繳納或攜帶網路申報相"
                  "關附件資料，逕向所轄稅捐稽徵處辦理申報。");
    case -122:
        return B5("單筆資料超過200萬元，未申報成功:"
                  "申報資料之繳款金額大於金融機構規定限額，請分次繳納或攜帶網路申報相"
                  "關附件資料，逕向所轄稅捐稽徵處辦理申報。");
    case -121:
        return B5("與財金資訊比對資料失敗");
    case -120:
        return B5("與財金資訊連線失敗");
    case -114:
        return B5("伺服器加密失敗");
    case -113:
        return B5("伺服器解密失敗");
    case -112:
        return B5("DECODE BASE 64資料有誤");
    case -111:
        return B5("伺服器Key Pair資料有誤");
    case -110:
        return B5("伺服器憑證資料有誤");
    case -6:
        return B5("申報資料轉入資料庫作業錯誤，請洽詢ISP中心後重新傳檔。");
    case -5:
        return B5("上傳資料內容錯誤");
    case -4:
        return B5("上傳格式錯誤,請檢查檔案格式，或至下載網頁(") + DownloadUrl() + B5(")檢查版本");
    case -3:
        return B5("上傳成功，但與財金中心連繫失敗");
    case -2:
        return "Time Out";
    case -1:
        return B5("申報資料於上傳過程中失敗，您的網路連線可能中斷，或是您的Proxy設定錯誤，請洽詢您的網際網路"
                  "服務業者或系"
                  "統管理員，並再一次上傳申報資料。");
    default:
        return B5("傳輸過程錯誤");
    }
}

void ShowUpLoadError(int code, const std::string& data) {
    const std::string tail = B5("(錯誤碼:") + std::to_string(code) + ")";
    // Trimming serves just the test for blank data; the data itself is shown with its spaces.
    ShowMessage(vkr::TrimWhiteSpace(data).empty() ? tail : data + tail);
    Log("ShowUpLoadError:" + std::to_string(code));
}

// Both advice texts are stored as written in the source and have to pass through B5 before they
// are shown, as HttpPost does.
const char* const kReissueAdvice = "產生回執聯失敗，請進行申執書回執聯補發";
const char* const kMayHaveArrived =
    "申報資料可能已送達主機，請進行申報書收執聯補發以取得收執聯，勿重新申報上傳。";

// Checks the alphabet and the length, but not where "=" stands. Plain detail codes such as "0012"
// pass as well, which is why ReadRefusal also examines the decoded text. Empty text or bare line
// ends give false.
bool IsBase64(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        if (c == '\r' || c == '\n') continue;
        if (!(std::isalnum(c) || c == '+' || c == '/' || c == '=')) return false;
        ++n;
    }
    return n > 0 && n % 4 == 0;
}

namespace {

// The complete groups of four characters of text from position from on.
std::vector<std::string> FourCharacterCodes(const std::string& text, std::size_t from) {
    // An incomplete group at the end is dropped: "00120034AB" gives "0012" and "0034".
    std::vector<std::string> codes;
    for (std::size_t i = from; i + 4 <= text.size(); i += 4)
        codes.push_back(text.substr(i, 4));
    return codes;
}

} // namespace

// Tries the Base64 form first and falls back to plain codes when the decoded text does not have
// the expected shape, since plain codes can look like Base64.
RefusalData ReadRefusal(const std::string& data) {
    RefusalData out;
    const std::string t = vkr::TrimWhiteSpace(data);
    if (IsBase64(t)) {
        const std::string d = B64EnDecode(t, "", 1, 1, false);
        const auto digits = [](unsigned char c) { return std::isdigit(c) != 0; };
        const auto alnum = [](unsigned char c) { return std::isalnum(c) != 0; };
        // The decoded text must be eight digits followed by whole groups of four letters or
        // digits. "123456780012" has 12 characters, so 4 remain after the number, giving ban
        // "12345678" and the code "0012". Eight digits alone are accepted with an empty code list.
        // The size test comes first because the ranges below reach to position 8.
        if (d.size() >= 8 && (d.size() - 8) % 4 == 0 && std::all_of(d.begin(), d.begin() + 8, digits) &&
            std::all_of(d.begin() + 8, d.end(), alnum)) {
            out.decoded = true;
            out.ban = d.substr(0, 8);
            out.codes = FourCharacterCodes(d, 8);
            out.shown = B5("統一編號：") + out.ban;
            return out;
        }
    }
    out.codes = FourCharacterCodes(data, 0);
    out.shown = data;
    return out;
}

std::string RefusalTexts(const std::vector<std::string>& codes, const std::string& separator) {
    std::string out;
    // The separator is put before each message except the first, so the result neither starts nor
    // ends with it.
    for (const std::string& c : codes)
        out += (out.empty() ? "" : separator) + GetError("ERR" + c);
    return out;
}

void ParsingResultNo5Code(const std::vector<std::string>& codes) {
    for (const std::string& c : codes)
        ShowMessage(GetError("ERR" + c));
}

// Expects the key of the table with its "ERR" prefix, as the callers here add it; the prefix also
// appears in the result, as in "(ERR0012)". Each call opens its own query, so a list of codes
// costs one query per code.
std::string GetError(const std::string& code) {
    TQuery q;
    q.DatabaseName = CodeFolder();
    q.SQL.Add("SELECT ERR_DESC FROM VKRDB1_ERROR WHERE ERR_CODE = :ERR_CODE");
    q.ParamByName("ERR_CODE").SetAsString(code);
    q.Open();
    std::string desc = q.Eof() ? B5("錯誤代碼尚未建立") : q.FieldByName("ERR_DESC")->AsString();
    q.Close();
    return "(" + code + ")" + desc;
}

namespace {

// Builds platform, version, product type, word size and service pack into one text. Platform 2,
// version 6.1, build 7601, product type 1, wow64 Yes and "Service Pack 1" give
// "2-6.1.7601_W1_x64_SP1" in the short form.
std::string OsCore(const vkr::OsFacts& f, bool v2) {
    if (!f.callOk) return "Unknow";
    std::string t =
        std::to_string(f.platformId) + "-" + std::to_string(f.major) + "." + std::to_string(f.minor);
    const unsigned build = f.buildField;
    // These branches compare the whole build field and append a fixed build text. A "1-4.10" or
    // "1-4.90" with another build field falls through to the general branches.
    if (t == "1-4.0") {
        t += ".950";
    } else if (t == "1-4.10" && build == 67766222u) {
        t += ".1998";
    } else if (t == "1-4.10" && build == 67766446u) {
        t += ".2222";
    } else if (t == "1-4.90" && build == 73010104u) {
        t += ".3000";
    } else if (v2) {
        // The second form prefers the version from the service facts and otherwise joins major,
        // minor and build itself. It replaces the whole text after the platform number.
        std::string version =
            f.serviceOk && !f.svcVersion.empty()
                ? f.svcVersion
                : std::to_string(f.major) + "." + std::to_string(f.minor) + "." + std::to_string(build);
        t = std::to_string(f.platformId) + "-" + version;
    } else {
        t += "." + std::to_string(build);
    }
    const bool wow = f.wow64 == vkr::OsFacts::Wow64::Yes;
    // Product types other than 1 and 3 get no mark. The digit after W or S repeats the wow64
    // answer.
    if (f.platformId == 2) {
        if (f.productType == 1) t += std::string("_W") + (wow ? "1" : "0");
        if (f.productType == 3) t += std::string("_S") + (wow ? "1" : "0");
    }
    // When wow64 is neither Yes nor No, the pointer size of this program decides.
    const bool is64 = wow || (f.wow64 != vkr::OsFacts::Wow64::No && sizeof(void*) == 8);
    t += is64 ? "_x64" : "_x86";
    const std::string& sp = f.csdVersion;
    if (!sp.empty()) {
        // "Service Pack" has 12 characters, so the number is read from position 12: " 1" is
        // trimmed to "1". Any other text is added without "_SP", cut to six characters.
        if (sp.find("Service Pack") != std::string::npos)
            t += "_SP" + vkr::TrimWhiteSpace(sp.size() > 12 ? sp.substr(12, 3) : std::string());
        else
            t += vkr::TrimWhiteSpace(sp.substr(0, 6));
    }
    // The version and service pack texts come from the system and may hold a comma, so the
    // finished text is stripped as a whole.
    t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    return t;
}

} // namespace

std::string GetOSVersionShort(const vkr::OsFacts& facts) {
    return OsCore(facts, false);
}

std::string GetOSVersionShortV2(const vkr::OsFacts& facts) {
    return OsCore(facts, true);
}

} // namespace upl
