#pragma once
// The update list the update service answers with, saved as config.xml:
// the newest version, a reply code with its message and one UpdateList
// entry per file. Texts come out of and go into the binding as Big5; the
// document's encoding declaration decides how its bytes are read, and a
// saved document keeps that encoding.

#include "platform/core/Exception.h"

#include <pugixml.hpp>

#include <memory>
#include <string>

// A list that cannot be loaded or bound, or a field that is not one text.
class EUpdateListError : public Exception {
public:
    using Exception::Exception;
};

class TUpdateListDocument;

// One UpdateList entry. Texts are used as they stand (no trimming).
class TXMLUpdateListType {
public:
    explicit TXMLUpdateListType(pugi::xml_node node, TUpdateListDocument* doc) : node_(node), doc_(doc) {}
    std::string Name() const;
    std::string Version() const;
    std::string VersionDate() const;
    std::string DownloadPath() const;
    std::string InstallPath() const;
    std::string Action() const;
    std::string CRC() const;
    std::string Code() const;
    std::string Msg() const;
    void SetDownloadPath(const std::string& v);
    void SetInstallPath(const std::string& v);
    void SetAction(const std::string& v);
    void SetCRC(const std::string& v);
    void SetCode(const std::string& v);
    void SetMsg(const std::string& v);

private:
    friend class TXMLUpdateListTypeList;
    pugi::xml_node node_;
    TUpdateListDocument* doc_;
};

// The root's UpdateList children, in document order.
class TXMLUpdateListTypeList {
public:
    TXMLUpdateListTypeList(pugi::xml_node root, TUpdateListDocument* doc) : root_(root), doc_(doc) {}
    int Count() const;
    // 0-based; an index out of range raises EUpdateListError.
    TXMLUpdateListType Item(int index) const;
    TXMLUpdateListType Add();
    TXMLUpdateListType Insert(int index);

private:
    pugi::xml_node root_;
    TUpdateListDocument* doc_;
};

// The bound root (Zurvo, or TAX for lists without a "<Zurvo>" line).
class TXMLZurvoType {
public:
    TXMLZurvoType(pugi::xml_node root, TUpdateListDocument* doc) : root_(root), doc_(doc), list_(root, doc) {}
    std::string Version() const;
    std::string VersionDate() const;
    std::string CRC() const;
    std::string Code() const;
    std::string Msg() const;
    TXMLUpdateListTypeList& UpdateList() { return list_; }

private:
    pugi::xml_node root_;
    TUpdateListDocument* doc_;
    TXMLUpdateListTypeList list_;
};

class TUpdateListDocument {
public:
    // Loads the file; a missing file or one that is not well-formed XML
    // raises EUpdateListError.
    void LoadFromFile(const std::string& path);
    // Loads from bytes already in memory (a reply body).
    void LoadFromBytes(const std::string& bytes);
    // Writes the whole document in the encoding it was read in; under a
    // temporary name, then renamed into place.
    void SaveToFile(const std::string& path) const;

    // Conversions between the binding's Big5 and the parsed text.
    std::string ToBig5(const char* text) const;
    std::string FromBig5(const std::string& text) const;
    pugi::xml_document& Doc() { return doc_; }
    // Whether a line of the loaded text holds "<Zurvo>".
    bool HasZurvoLine() const { return zurvoLine_; }

private:
    pugi::xml_document doc_;
    bool big5_ = false;
    bool zurvoLine_ = false;
};

// True when one line of the text file contains text.
bool FileHasLine(const std::string& file, const std::string& text);

// Chooses the root name by the saved file (Zurvo when a line holds
// "<Zurvo>", TAX otherwise) and binds the loaded document; a root of
// another name raises EUpdateListError.
TXMLZurvoType BindUpdateList(TUpdateListDocument& document, const std::string& configFile);
// The same by the lines of the text the document was loaded from.
TXMLZurvoType BindUpdateList(TUpdateListDocument& document);
