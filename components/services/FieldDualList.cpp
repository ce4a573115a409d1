/*
 * Lets a user pick dataset columns for a record layout and rebuilds the layout from the result.
 * CopyFields loads the present layout into the destination list, hands the model to the dialog
 * callback and, once confirmed, writes the destination list back as field definitions. In between,
 * ChooseDataSet fills the source list and the move commands pass entries, with ownership of their
 * data, from one list to the other. Entries are compared by their display text, and changes made
 * through the model's commands end in SetButtons, which notifies the window.
 */
#include "components/services/FieldDualList.h"

#include "platform/core/Big5.h"

#include <algorithm>

namespace {

bool IsTextType(TFieldType t) {
    return t == ftString || t == ftWideString;
}

} // namespace

std::unique_ptr<TFeildDefineData> NewFeildDefineData(TFieldType type, const std::string& name, unsigned size,
                                                     bool fromLayout) {
    auto d = std::make_unique<TFeildDefineData>();
    d->FieldType = type;
    d->FieldName = name;
    d->Size = size;
    d->FromLayout = fromLayout;
    return d;
}

std::string FeildDefineText(const TFeildDefineData& d) {
    const int t = static_cast<int>(d.FieldType);
    const char* typeName = t >= 0 && t < 30 ? FieldTypeStr[t] : "Unknown";
    return d.FieldName + " <" + std::to_string(d.Size) + " " + typeName + ">";
}

// The text holds name, size and type, so two fields of the same name but different size count as
// different entries.
bool TDualListSide::Contains(const std::string& text) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Text == text; });
}

void TDualListSide::Add(std::unique_ptr<TFeildDefineData> data) {
    // Braced initialisers run left to right, so the text is built before data is moved away.
    Entry e{FeildDefineText(*data), std::move(data), false};
    auto pos = entries_.end();
    // upper_bound puts an entry after those with equal text; an unsorted list appends, which keeps
    // the layout's field order.
    if (sorted_)
        pos = std::upper_bound(entries_.begin(), entries_.end(), e.Text,
                               [](const std::string& t, const Entry& x) { return t < x.Text; });
    entries_.insert(pos, std::move(e));
}

void TDualListSide::SelectOnly(int i) {
    for (int k = 0; k < Count(); ++k)
        entries_[static_cast<std::size_t>(k)].Selected = k == i;
}

int TDualListSide::FirstSelection() const {
    for (int k = 0; k < Count(); ++k)
        if (entries_[static_cast<std::size_t>(k)].Selected) return k;
    return -1;
}

TFieldDualList::TFieldDualList(DataSetList dataSets) : dataSets_(std::move(dataSets)) {}

void TFieldDualList::ChooseDataSet(const std::string& name) {
    src_.Clear();
    try {
        for (const auto& [dsName, ds] : dataSets_) {
            // A null dataset is skipped even when its name matches; the first usable match ends
            // the search.
            if (dsName != name || !ds) continue;
            for (TField* f : ds->Fields()) {
                if (!TParsingFieldDef::IsAcceptedType(f->DataType())) continue;
                // Only text columns carry a size; other types get 0.
                const unsigned size =
                    IsTextType(f->DataType()) && f->Size() > 0 ? static_cast<unsigned>(f->Size()) : 0;
                src_.Add(NewFeildDefineData(f->DataType(), f->FieldName(), size, false));
            }
            break;
        }
    } catch (...) {
        // A dataset that cannot list its columns leaves what was listed.
    }
    SetButtons();
}

void TFieldDualList::MoveSelected(TDualListSide& list, TDualListSide& dest) {
    // Going backwards keeps the indexes still to be visited valid after an erase. It also reverses
    // the order: A, B, C selected together arrive as C, B, A.
    for (int i = list.Count() - 1; i >= 0; --i) {
        auto& e = list.entries_[static_cast<std::size_t>(i)];
        if (!e.Selected || dest.Contains(e.Text)) continue;
        // Appends directly instead of through Add, so entries moved back into the sorted source
        // list stand at its end.
        dest.entries_.push_back({e.Text, std::move(e.Data), false});
        list.entries_.erase(list.entries_.begin() + i);
    }
}

void TFieldDualList::MoveSide(TDualListSide& from, TDualListSide& to) {
    const int first = from.FirstSelection();
    if (first < 0) return;
    MoveSelected(from, to);
    // Selects the entry that has moved up into the first vacated place, so repeated clicks walk
    // down the list. After the last entry was moved, SetItem falls back to the new last one.
    SetItem(from, first);
}

void TFieldDualList::MoveAll(TDualListSide& from, TDualListSide& to) {
    for (int i = 0; i < from.Count(); ++i)
        from.SetSelected(i, true);
    MoveSelected(from, to);
    SetItem(from, 0);
}

void TFieldDualList::SetItem(TDualListSide& list, int index) {
    // An empty list has no valid index to clamp to, but the buttons must still be updated.
    if (list.Count() > 0) {
        index = std::clamp(index, 0, list.Count() - 1);
        list.SetSelected(index, true);
    }
    SetButtons();
}

void TFieldDualList::SetButtons() {
    include_ = src_.Count() > 0;
    exclude_ = dst_.Count() > 0;
    if (OnChanged) OnChanged();
}

std::string TDefaultCustomInfoParsingEditor::GetVerb(int index) {
    return index == 0 ? vkr::B5("複製欄位資料") : std::string();
}

bool TDefaultCustomInfoParsingEditor::CopyFields(TCustomInfoParsing& component,
                                                 const std::string& componentName,
                                                 const TFieldDualList::DataSetList& dataSets,
                                                 const RunDialog& run) {
    TFieldDualList list(dataSets);
    TParsingFieldDefs* defs = component.FieldDefs();
    for (int i = 0; i < defs->Count(); ++i) {
        const TParsingFieldDef* def = defs->Items(i);
        auto d = NewFeildDefineData(def->FieldType(), def->FieldName(), def->Size(), true);
        d->Alignment = def->Alignment();
        d->FillChar = def->FillChar();
        d->AutoFilterFillChar = def->AutoFilterFillChar();
        list.Dst().Add(std::move(d));
    }
    const std::string caption = componentName + vkr::B5(" - 複製欄位 ");
    // A missing callback counts as a refusal; nothing in the component has been changed up to
    // here.
    if (!run || !run(caption, list)) return false;

    // The list holds its own copies of the settings, so the old definitions can be dropped before
    // the new ones are built.
    defs->Clear();
    for (int i = 0; i < list.Dst().Count(); ++i) {
        const TFeildDefineData& d = *list.Dst().At(i).Data;
        TParsingFieldDef* def = defs->Add();
        def->SetFieldType(d.FieldType);
        def->SetFieldName(d.FieldName);
        def->SetSize(d.Size);
        // Dataset columns keep the settings that a newly added definition starts with.
        if (d.FromLayout) {
            def->SetAlignment(d.Alignment);
            def->SetFillChar(d.FillChar);
            def->SetAutoFilterFillChar(d.AutoFilterFillChar);
        }
    }
    return true;
}
