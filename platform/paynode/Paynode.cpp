/*
 * Plays back scripted answers for the three payment classes. A factory has Load read the section
 * named after its class and hands the resulting map to a ScriptObject, which looks up texts there
 * and steps through the result codes. Creations, property sets and payment calls go into one
 * journal shared by the whole process. The script is read once per object, at creation, so a later
 * change of the file or the setting reaches only objects made afterwards.
 */
#include "platform/paynode/Paynode.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

#include <fstream>
#include <sstream>

namespace vkr::paynode {

namespace {

using Section = std::map<std::string, std::string>;

// The script is opened in binary mode, so a CRLF line still ends in '\r'; left in place, it would
// hide the closing ']' of a section header.
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// The lines of one section of the script file; false when the file or the
// section is missing.
bool ReadSection(const std::string& cls, Section& out) {
    const std::string file = ScriptFile();
    if (file.empty()) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bool seen = false;
    std::string line, current;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
            // A header with no lines under it still counts as found, and a section that appears
            // twice fills the same map.
            seen = seen || current == cls;
            continue;
        }
        if (current != cls) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        // Split at the first '=', so "Throw=a=b" gives the text "a=b". A repeated name keeps its
        // last value.
        out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return seen;
}

// An item that is not a number becomes 99999 and keeps its place, so "1,x,0" gives 1, 99999, 0. An
// empty list gives no codes at all.
std::vector<int> Codes(const std::string& list) {
    std::vector<int> out;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ',')) {
        try {
            out.push_back(std::stoi(item));
        } catch (...) {
            out.push_back(99999);
        }
    }
    return out;
}

// "1234567890123456" becomes "****3456". A number of four characters or fewer gives just the
// asterisks, since its last four would be all of it.
std::string Masked(const std::string& name, const std::string& value) {
    if (name != "CardNo") return value;
    return "****" + (value.size() > 4 ? value.substr(value.size() - 4) : std::string());
}

// The script-driven object of one class.
class ScriptObject : public virtual IPayObject {
public:
    ScriptObject(std::string cls, Section script) : cls_(std::move(cls)), script_(std::move(script)) {
        // Value reads script_, which the initialiser list has already filled.
        codes_ = Codes(Value("Code"));
    }
    void SetProperty(const std::string& name, const std::string& value) override {
        Journal().push_back(cls_ + "." + name + "=" + Masked(name, value));
        set_[name] = value;
    }
    std::string Property(const std::string& name) const override {
        auto s = script_.find(name);
        if (s != script_.end()) return s->second;
        auto v = set_.find(name);
        return v == set_.end() ? std::string() : v->second;
    }

protected:
    // Looks in the script alone, so a property set by the caller cannot alter codes or messages. A
    // missing key and an empty value both answer "".
    std::string Value(const std::string& key) const {
        auto s = script_.find(key);
        return s == script_.end() ? std::string() : s->second;
    }
    // The call is noted before a scripted exception is raised, so the journal shows failed calls
    // too. A raising call does not use up a code. With Code=1,0 the calls answer 1, 0, 0 and so
    // on, as the index stops at the last code; with no codes the answer is 99999.
    int Pay(const char* method) {
        Journal().push_back(cls_ + "." + method);
        const std::string raise = Value("Throw");
        if (!raise.empty()) throw Exception(raise);
        if (codes_.empty()) return 99999;
        const int code = codes_[std::min(calls_, codes_.size() - 1)];
        ++calls_;
        return code;
    }
    void Note(const char* method) { Journal().push_back(cls_ + "." + method); }

private:
    std::string cls_;
    Section script_;
    std::map<std::string, std::string> set_;
    std::vector<int> codes_;
    size_t calls_ = 0;
};

class ScriptIC final : public ScriptObject, public ICApi {
public:
    using ScriptObject::ScriptObject;
    void SetProperty(const std::string& n, const std::string& v) override { ScriptObject::SetProperty(n, v); }
    std::string Property(const std::string& n) const override { return ScriptObject::Property(n); }
    void LockCard() override { Note("LockCard"); }
    void UnLockCard() override { Note("UnLockCard"); }
    void PayTax(int& code) override { code = Pay("PayTax"); }
    std::string RcodeDesc() const override { return Value("RcodeDesc"); }
};

class ScriptID final : public ScriptObject, public IDApi {
public:
    using ScriptObject::ScriptObject;
    void SetProperty(const std::string& n, const std::string& v) override { ScriptObject::SetProperty(n, v); }
    std::string Property(const std::string& n) const override { return ScriptObject::Property(n); }
    void PayTaxID(int& code) override { code = Pay("PayTaxID"); }
    std::string RcodeDesc() const override { return Value("RcodeDesc"); }
};

class ScriptCard final : public ScriptObject, public CardApi {
public:
    using ScriptObject::ScriptObject;
    void SetProperty(const std::string& n, const std::string& v) override { ScriptObject::SetProperty(n, v); }
    std::string Property(const std::string& n) const override { return ScriptObject::Property(n); }
    void PayTaxCard(int& code) override { code = Pay("PayTaxCard"); }
    std::string GetMessage(const std::string& messageCode) const override {
        // Code "12" is looked up as "Message12", then as the general "Message".
        const std::string m = Value("Message" + messageCode);
        return m.empty() ? Value("Message") : m;
    }
};

// The script's section of the class, or raises when the class cannot be made.
Section Load(const std::string& cls) {
    Section s;
    // Raised before the journal entry, so a class that cannot be made leaves no "Create" line.
    if (!ReadSection(cls, s) || s["Create"] == "fail") throw Exception(B5("財金繳稅元件初始失敗"));
    Journal().push_back(cls + ".Create");
    return s;
}

} // namespace

std::string ScriptFile() {
    // The environment wins over the registry. Trouble with the registry counts as no setting,
    // which Load then reports as a failed creation.
    std::string f = GetEnv("VKR_PAYNODE_SCRIPT");
    if (!f.empty()) return f;
    try {
        Registry reg;
        if (reg.OpenKey("Software\\Quvo\\Vkr", false) && reg.ValueExists("PaynodeScript"))
            return reg.ReadString("PaynodeScript");
    } catch (...) {
    }
    return {};
}

std::vector<std::string>& Journal() {
    // Built on first use and returned by reference, so a caller can clear it as well as read it.
    static std::vector<std::string> j;
    return j;
}

std::unique_ptr<ICApi> CreateICApi() {
    return std::make_unique<ScriptIC>("ICApi", Load("ICApi"));
}
std::unique_ptr<IDApi> CreateIDApi() {
    return std::make_unique<ScriptID>("IDApi", Load("IDApi"));
}
std::unique_ptr<CardApi> CreateCardApi() {
    return std::make_unique<ScriptCard>("CardApi", Load("CardApi"));
}

} // namespace vkr::paynode
