/*
 * Loads the update list into a pugixml tree, gives typed access to its fields and writes it back.
 * The tree holds UTF-8 whatever the source was: a list declared as Big5 is converted on loading
 * and converted back on saving, while field texts cross the interface as Big5 in both cases. A
 * document has to be loaded before BindUpdateList checks its root name and hands out the root
 * object. That object and the entries obtained through it are light handles into the document's
 * tree, so the document must outlive them and must not be reloaded while they are in use.
 */
#include "tools/update/config.h"

#include "platform/core/Big5.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string FormatError() {
    return vkr::B5("Config 資料異常！(Format ERROR)");
}

std::string Lower(std::string s) {
    // The unsigned char parameter matters: tolower is undefined for the negative values that bytes
    // above 127 have where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The encoding named by the XML declaration at the start, lower case, or "".
std::string DeclaredEncoding(const std::string& bytes) {
    // The declaration counts only at byte 0; with anything before it the result is "" and
    // LoadFromBytes leaves the encoding to pugixml.
    if (bytes.rfind("<?xml", 0) != 0) return {};
    const auto end = bytes.find("?>");
    const std::string decl = bytes.substr(0, end);
    const auto at = decl.find("encoding");
    if (at == std::string::npos) return {};
    const auto q = decl.find_first_of("\"'", at);
    if (q == std::string::npos) return {};
    // Looks for the same quote character that opened the value, so encoding="Big5" and
    // encoding='Big5' both give big5.
    const auto q2 = decl.find(decl[q], q + 1);
    if (q2 == std::string::npos) return {};
    return Lower(decl.substr(q + 1, q2 - q - 1));
}

bool IsBig5Name(const std::string& enc) {
    return enc == "big5" || enc == "cp950" || enc == "x-big5" || enc == "ms950" || enc == "big5-hkscs" ||
           enc == "windows-950";
}

// The text of the first direct child element name; a missing one is added
// empty. Anything but a single text (or nothing) is refused.
std::string ReadField(pugi::xml_node parent, const char* name, const TUpdateListDocument* doc) {
    pugi::xml_node field = parent.child(name);
    // Reading can change the tree: a missing field is added as an empty element, which a later
    // SaveToFile writes out. The const getters do this too, since a pugixml node is only a handle.
    if (!field) {
        parent.append_child(name);
        return {};
    }
    pugi::xml_node only;
    int count = 0;
    for (pugi::xml_node n : field.children()) {
        ++count;
        only = n;
    }
    // Covers <Msg/> and also a field of blanks alone, because the default parse options drop text
    // that is only white space.
    if (count == 0) return {};
    if (count > 1 || (only.type() != pugi::node_pcdata && only.type() != pugi::node_cdata))
        throw EUpdateListError(vkr::B5("Config 欄位不是文字：") + name);
    return doc->ToBig5(only.value());
}

void WriteField(pugi::xml_node parent, const char* name, const std::string& value,
                const TUpdateListDocument* doc) {
    pugi::xml_node field = parent.child(name);
    if (!field) field = parent.append_child(name);
    // Removes all former children, so the field ends up with the single text node that ReadField
    // accepts, even if it held nested elements before.
    while (field.first_child())
        field.remove_child(field.first_child());
    field.append_child(pugi::node_pcdata).set_value(doc->FromBig5(value).c_str());
}

} // namespace

std::string TUpdateListDocument::ToBig5(const char* text) const {
    return vkr::Utf8ToBig5(text);
}
std::string TUpdateListDocument::FromBig5(const std::string& text) const {
    return vkr::Big5ToUtf8(text);
}

void TUpdateListDocument::LoadFromBytes(const std::string& bytes) {
    // Remembered beyond the load: SaveToFile uses the same flag to choose the encoding of the
    // output.
    big5_ = IsBig5Name(DeclaredEncoding(bytes));
    // the marker holds no line break: some line holds it when the text does
    zurvoLine_ = bytes.find("<Zurvo>") != std::string::npos;
    // After the conversion the declaration still says Big5 though the bytes are UTF-8, so the
    // encoding is given to the parser outright. parse_declaration keeps the declaration in the
    // tree; without it a saved Big5 list would lose the name by which the next load recognises it.
    const std::string text = big5_ ? vkr::Big5ToUtf8(bytes) : bytes;
    const auto r = doc_.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration,
                                    big5_ ? pugi::encoding_utf8 : pugi::encoding_auto);
    if (!r || !doc_.document_element()) {
        // A failed parse can leave a partial tree, so it is emptied before the throw.
        doc_.reset();
        throw EUpdateListError(FormatError());
    }
}

void TUpdateListDocument::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EUpdateListError(FormatError());
    LoadFromBytes(std::string(std::istreambuf_iterator<char>(in), {}));
}

void TUpdateListDocument::SaveToFile(const std::string& path) const {
    std::ostringstream out;
    doc_.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    const std::string bytes = big5_ ? vkr::Utf8ToBig5(out.str()) : out.str();
    const std::string temp = path + ".part";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << bytes;
        // Closed before the test so that an error in flushing the last buffered bytes is noticed
        // before the rename replaces the old file.
        f.close();
        if (!f) {
            std::remove(temp.c_str());
            throw EUpdateListError(vkr::B5("無法寫入檔案：") + path);
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        throw EUpdateListError(vkr::B5("無法寫入檔案：") + path);
    }
}

bool FileHasLine(const std::string& file, const std::string& text) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    // Compares line by line, so a text that spans a line break is not found. A file that cannot be
    // opened yields no lines and gives false.
    while (std::getline(in, line))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

namespace {
TXMLZurvoType Bind(TUpdateListDocument& document, bool zurvoLine) {
    // The flag fixes which root name is expected and the real root must then match it: a TAX root
    // in a list whose text holds "<Zurvo>" is refused.
    const char* rootName = zurvoLine ? "Zurvo" : "TAX";
    pugi::xml_node root = document.Doc().document_element();
    if (!root || std::string(root.name()) != rootName) throw EUpdateListError(FormatError());
    return TXMLZurvoType(root, &document);
}
} // namespace

TXMLZurvoType BindUpdateList(TUpdateListDocument& document, const std::string& configFile) {
    // Looks at configFile on disk, not at the loaded document, so the file must already be saved;
    // when it is missing, TAX is expected.
    return Bind(document, FileHasLine(configFile, "<Zurvo>"));
}

TXMLZurvoType BindUpdateList(TUpdateListDocument& document) {
    return Bind(document, document.HasZurvoLine());
}

std::string TXMLZurvoType::Version() const {
    return ReadField(root_, "Version", doc_);
}
std::string TXMLZurvoType::VersionDate() const {
    return ReadField(root_, "VersionDate", doc_);
}
std::string TXMLZurvoType::CRC() const {
    return ReadField(root_, "CRC", doc_);
}
std::string TXMLZurvoType::Code() const {
    return ReadField(root_, "Code", doc_);
}
std::string TXMLZurvoType::Msg() const {
    return ReadField(root_, "Msg", doc_);
}

// Walks the siblings on each call, skipping elements of other names, so entries added since the
// last call are counted.
int TXMLUpdateListTypeList::Count() const {
    int n = 0;
    for (pugi::xml_node c = root_.child("UpdateList"); c; c = c.next_sibling("UpdateList"))
        ++n;
    return n;
}

// Index i advances only on UpdateList elements. A negative index matches none and reaches the
// throw, as one past the end does.
TXMLUpdateListType TXMLUpdateListTypeList::Item(int index) const {
    int i = 0;
    for (pugi::xml_node c = root_.child("UpdateList"); c; c = c.next_sibling("UpdateList"), ++i)
        if (i == index) return TXMLUpdateListType(c, doc_);
    throw EUpdateListError(vkr::B5("UpdateList 索引超出範圍：") + std::to_string(index));
}

// Keeps the entries together: with children Version, UpdateList, Msg the new one goes between
// UpdateList and Msg. Only a list without entries gets it at the end of the root.
TXMLUpdateListType TXMLUpdateListTypeList::Add() {
    pugi::xml_node last = root_.last_child();
    while (last && std::string(last.name()) != "UpdateList")
        last = last.previous_sibling();
    pugi::xml_node n = last ? root_.insert_child_after("UpdateList", last) : root_.append_child("UpdateList");
    return TXMLUpdateListType(n, doc_);
}

// An index past the end appends and a negative one counts as 0. With three entries, Insert(1)
// lands between the first and second, and Insert(3) after the third.
TXMLUpdateListType TXMLUpdateListTypeList::Insert(int index) {
    if (index >= Count()) return Add();
    pugi::xml_node before = Item(index < 0 ? 0 : index).node_;
    return TXMLUpdateListType(root_.insert_child_before("UpdateList", before), doc_);
}

std::string TXMLUpdateListType::Name() const {
    return ReadField(node_, "Name", doc_);
}
std::string TXMLUpdateListType::Version() const {
    return ReadField(node_, "Version", doc_);
}
std::string TXMLUpdateListType::VersionDate() const {
    return ReadField(node_, "VersionDate", doc_);
}
std::string TXMLUpdateListType::DownloadPath() const {
    return ReadField(node_, "DownloadPath", doc_);
}
std::string TXMLUpdateListType::InstallPath() const {
    return ReadField(node_, "InstallPath", doc_);
}
std::string TXMLUpdateListType::Action() const {
    return ReadField(node_, "Action", doc_);
}
std::string TXMLUpdateListType::CRC() const {
    return ReadField(node_, "CRC", doc_);
}
std::string TXMLUpdateListType::Code() const {
    return ReadField(node_, "Code", doc_);
}
std::string TXMLUpdateListType::Msg() const {
    return ReadField(node_, "Msg", doc_);
}
// The setters take Big5 and replace the whole field, adding it when the entry lacks it; the change
// reaches the disk only through SaveToFile.
void TXMLUpdateListType::SetDownloadPath(const std::string& v) {
    WriteField(node_, "DownloadPath", v, doc_);
}
void TXMLUpdateListType::SetInstallPath(const std::string& v) {
    WriteField(node_, "InstallPath", v, doc_);
}
void TXMLUpdateListType::SetAction(const std::string& v) {
    WriteField(node_, "Action", v, doc_);
}
void TXMLUpdateListType::SetCRC(const std::string& v) {
    WriteField(node_, "CRC", v, doc_);
}
void TXMLUpdateListType::SetCode(const std::string& v) {
    WriteField(node_, "Code", v, doc_);
}
void TXMLUpdateListType::SetMsg(const std::string& v) {
    WriteField(node_, "Msg", v, doc_);
}
