#pragma once
// The bound text edits: the character filter and masks, the byte-counted
// line edit, TKDBEdit and TKDBMaskEdit.

#include "components/kdb/KDBCtrlBase.h"

enum TKDBValidTextTypeMember { ceftUpperCase, ceftLowerCase, ceftNumber, ceftSpace, ceftSymbol };
using TKDBValidTextType = unsigned; // bits 1 << member
constexpr TKDBValidTextType AllTextTypes = 31;
enum TKDBUseBig5Type { cubAllow, cubOnly, cubNo };

// The error text of a field check: "[Caption]" and the reasons, Big5.
std::string GetDefaultErrorMsg(const std::string& caption, bool isEmptyError, bool isFormatError,
                               bool isKeyViolation);

namespace vkr {
// The two symbol sets of the automatic format (the first has a second hyphen).
extern const char* const KDBSymbolsA;
extern const char* const KDBSymbolsB;

struct KDBFilterSettings {
    std::string ValidSymbols = KDBSymbolsA;
    TKDBValidTextType ValidTextType = AllTextTypes;
    TKDBUseBig5Type UseBig5Type = cubAllow;
};
// The character filter of the bound edit: the text rebuilt to the allowed
// characters, and the caret (in bytes) moved after a converted character.
std::string KDBFilterText(const std::string& text, const KDBFilterSettings& s, int& caret);
// The class of a half-width character, or -1 for none.
int KDBCharType(unsigned char c, const std::string& validSymbols);
// The full-width Big5 pair of a printable ASCII character (empty for none),
// and the reverse (0 for none).
std::string KDBFullWidth(unsigned char c);
unsigned char KDBHalfWidth(const std::string& big5Char);
// Mask normalisation and check of the bound edit.
std::string KDBNormalizeMask(const std::string& mask);
bool KDBMaskMatches(const std::string& text, const std::string& mask, const std::string& validSymbols);
// Byte position <-> character position of a widget text.
int ByteToCharPos(const QString& text, int bytePos);
int CharToBytePos(const QString& text, int charPos);
} // namespace vkr

// A line edit whose length limit, caret and selection count Big5 bytes.
class TBig5LineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TBig5LineEdit(QWidget* parent = nullptr);
    // The text in Big5.
    std::string Text() const;
    void SetText(const std::string& big5);
    // The length limit in bytes (0: none).
    int MaxLength() const { return maxBytes_; }
    void SetMaxLength(int bytes);
    int SelStart() const;
    void SetSelStart(int bytePos);
    // The text before the change being validated.
    const QString& AcceptedText() const { return accepted_; }

private:
    int maxBytes_ = 0;
    QString accepted_;
};

class TKDBEdit : public TKDBFocusWidget<TBig5LineEdit> {
    Q_OBJECT
public:
    explicit TKDBEdit(QWidget* parent = nullptr);

    bool AutoSetFormat() const { return autoSetFormat_; }
    void SetAutoSetFormat(bool v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    const std::string& CheckMask() const { return checkMask_; }
    void SetCheckMask(const std::string& mask);
    const std::string& ValidSymbols() const { return settings_.ValidSymbols; }
    void SetValidSymbols(const std::string& s);
    TKDBValidTextType ValidTextType() const { return settings_.ValidTextType; }
    void SetValidTextType(TKDBValidTextType t);
    TKDBUseBig5Type UseBig5Type() const { return settings_.UseBig5Type; }
    void SetUseBig5Type(TKDBUseBig5Type t);
    void SetMaxLength(int bytes);

    bool CheckEmpty = false;
    bool ImeChinese = false;
    TNotifyEvent OnChange;

    void SetKDBDataField(const std::string& name) override;
    void ResetData() override;
    void RewriteData() override;
    void ResetAlignment();
    void ResetDataFormat();
    void FilterText();

protected:
    void KDBResetData() override;
    void KDBResetState() override;
    void KDBClearData() override;
    bool CheckValue(std::string& msg) override;
    std::string QueryValue() override { return Text(); }
    bool ChineseInput() const override { return ImeChinese; }

private:
    void Changed();
    void ReResolve();

    bool autoSetFormat_ = true;
    TAlignment alignment_ = taLeftJustify;
    std::string checkMask_;
    vkr::KDBFilterSettings settings_;
    bool filtering_ = false;
};

class TKDBMaskEdit : public TKDBFocusWidget<QLineEdit> {
    Q_OBJECT
public:
    explicit TKDBMaskEdit(QWidget* parent = nullptr);
    bool CheckEmpty = false;
    bool ImeChinese = false;
    // The edit mask in the programs' notation ("!99/99;1;_").
    void SetEditMask(const std::string& mask);
    const std::string& EditMask() const { return editMask_; }
    std::string Text() const;

    void ResetData() override;
    void RewriteData() override;

protected:
    void KDBClearData() override { clear(); }
    bool CheckValue(std::string& msg) override;
    std::string QueryValue() override { return Text(); }
    bool ChineseInput() const override { return ImeChinese; }

private:
    std::string editMask_;
};
