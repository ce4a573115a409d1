#pragma once
// Copying the columns of a dataset into a record layout: the two-list picking
// model (source columns on the left, the new layout on the right) and the
// command that runs it and rebuilds the layout's field list from the right
// list. The window itself is TfrmFieldDualList of screens/; this core holds
// every rule so that it can be driven without one.

#include "components/services/InfoCenter.h"
#include "platform/bde/DB.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The data behind one list entry. FromLayout is true for entries taken from
// the layout being edited, false for columns of a dataset.
struct TFeildDefineData {
    TFieldType FieldType = ftString;
    std::string FieldName;
    unsigned Size = 0;
    bool FromLayout = false;
    // Settings of a field taken from the layout, kept when the layout is
    // rebuilt (columns of a dataset get the defaults).
    TParsingAlignment Alignment = paLeft;
    char FillChar = ' ';
    bool AutoFilterFillChar = true;
};

std::unique_ptr<TFeildDefineData> NewFeildDefineData(TFieldType type, const std::string& name, unsigned size,
                                                     bool fromLayout);

// "<FieldName> <<Size> <type name>>".
std::string FeildDefineText(const TFeildDefineData& d);

// One list of the dialog: entries with their data and a selection each.
class TDualListSide {
public:
    struct Entry {
        std::string Text;
        std::unique_ptr<TFeildDefineData> Data;
        bool Selected = false;
    };
    explicit TDualListSide(bool sorted) : sorted_(sorted) {}

    int Count() const { return static_cast<int>(entries_.size()); }
    const Entry& At(int i) const { return entries_.at(static_cast<std::size_t>(i)); }
    bool Contains(const std::string& text) const;
    void Add(std::unique_ptr<TFeildDefineData> data);
    void SetSelected(int i, bool on) { entries_.at(static_cast<std::size_t>(i)).Selected = on; }
    void SelectOnly(int i);
    // Index of the first selected entry, -1 when none.
    int FirstSelection() const;
    void Clear() { entries_.clear(); }

private:
    friend class TFieldDualList;
    bool sorted_;
    std::vector<Entry> entries_;
};

// The picking model: a choice of datasets, the source and destination lists
// and the enabled state of the four move buttons.
class TFieldDualList {
public:
    // The datasets of the form the layout sits on, by component name.
    using DataSetList = std::vector<std::pair<std::string, TDataSet*>>;

    explicit TFieldDualList(DataSetList dataSets);

    const DataSetList& DataSets() const { return dataSets_; }
    TDualListSide& Src() { return src_; }
    TDualListSide& Dst() { return dst_; }

    // A dataset chosen in the drop-down list: the source list becomes its
    // columns of the types a layout accepts.
    void ChooseDataSet(const std::string& name);

    void Include() { MoveSide(src_, dst_); }   // ">"
    void IncludeAll() { MoveAll(src_, dst_); } // ">>"
    void Exclude() { MoveSide(dst_, src_); }   // "<"
    void ExcludeAll() { MoveAll(dst_, src_); } // "<<"

    bool IncludeEnabled() const { return include_; }
    bool IncludeAllEnabled() const { return include_; }
    bool ExcludeEnabled() const { return exclude_; }
    bool ExcludeAllEnabled() const { return exclude_; }

    // Called after the lists changed, so the window can show them again.
    std::function<void()> OnChanged;

    // Moves the selected entries of list to dest, from the last to the
    // first; an entry whose text dest already holds stays.
    static void MoveSelected(TDualListSide& list, TDualListSide& dest);

private:
    void MoveSide(TDualListSide& from, TDualListSide& to);
    void MoveAll(TDualListSide& from, TDualListSide& to);
    void SetItem(TDualListSide& list, int index);
    void SetButtons();

    DataSetList dataSets_;
    TDualListSide src_{true};
    TDualListSide dst_{false};
    bool include_ = false;
    bool exclude_ = false;
};

// The layout command of the record components.
class TDefaultCustomInfoParsingEditor {
public:
    // Shows the dialog modally; true when the user confirmed.
    using RunDialog = std::function<bool(const std::string& caption, TFieldDualList& list)>;

    static int GetVerbCount() { return 1; }
    // "複製欄位資料" (Big5).
    static std::string GetVerb(int index);

    // Copies the chosen columns into component's field list. componentName
    // goes into the caption; the layout is rebuilt only when run returns
    // true. Returns that answer.
    static bool CopyFields(TCustomInfoParsing& component, const std::string& componentName,
                           const TFieldDualList::DataSetList& dataSets, const RunDialog& run);
};
