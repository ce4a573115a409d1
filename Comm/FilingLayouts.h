#pragma once
// The layouts of the fixed-width records the filing preparation writes and
// the upload program reads: the apply record <BAN>.PKT (345 bytes), the
// bank-debit record <BAN>.PAY (74), the taxpayer record <BAN>.BAN (240), the
// agent record <agent>.TAC (311) and the re-issue request <BAN>.RGD (30);
// none has a line end. Both programs take a field's place from these tables
// by its name, so a record has one layout.
//
// Text fields are left-aligned and filled with blanks, number fields
// right-aligned and filled with "0"; a longer value keeps its first bytes
// (a Big5 name may be cut inside a character, as the layout counts bytes).
//
// Errors: a field name the layout lacks raises Exception.

#include <string>
#include <vector>

namespace vkr {

// One field of a record layout.
struct TFilingField {
    const char* Name;
    unsigned Width;
    bool Number; // right-aligned, "0"-filled
};

enum class TFilingLayout { PKT, PAY, BAN, TAC, RGD };

// The agent's batch also hands over <agent>.BHX: the chosen clients the
// batch's own checks left out, one line each (CR LF), the BAN, a blank and
// the reason in Big5, so that the upload program's end of the batch names
// every chosen client.
inline constexpr const char* kBatchLeftOutExt = ".BHX";

const std::vector<TFilingField>& FilingLayout(TFilingLayout kind);
// The record length of a layout.
unsigned FilingRecordLength(TFilingLayout kind);

// The bytes of a field as they stand in record text read from a file: what
// of the field the text holds (shorter when the text ends inside it, empty
// when it ends before it).
std::string FilingField(TFilingLayout kind, const std::string& record, const std::string& field);

// A record of a layout: every field starts with its fill characters.
class TFilingRecord {
public:
    explicit TFilingRecord(TFilingLayout kind);
    // Stores value in the field (cut to the field's bytes, then filled).
    void Set(const std::string& field, const std::string& value);
    // The field's bytes as they stand in the record.
    std::string Raw(const std::string& field) const;
    // The whole record.
    const std::string& Text() const { return text_; }
    // Loads record bytes (shorter text is filled, longer cut).
    void Load(const std::string& text);
    TFilingLayout Kind() const { return kind_; }

private:
    TFilingLayout kind_;
    std::string text_;
};

} // namespace vkr
