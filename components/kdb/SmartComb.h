#pragma once
// A drop-down list of code names read from one section of an INI file, each
// name paired with its code ID, so that a form can read and set the choice by
// ID or by name.

#include "platform/win/IniFile.h"

#include <QComboBox>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TCodeIni : public TIniFile {
public:
    using TIniFile::TIniFile;
    // The section's keys in file order, and their values at the same index.
    void ReadSectionWithValue(const std::string& Section, std::vector<std::string>& Keys,
                              std::vector<std::string>& Values) const;
};

class TSmartComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TSmartComboBox(QWidget* parent = nullptr);
    ~TSmartComboBox() override;

    std::string FileName;
    std::string Section;
    bool ShowError = false;
    bool ReverseCode() const { return reverse_; }
    void SetReverse(bool v);
    bool Active() const { return active_; }

    void Open();
    void Close();
    std::string GetCodeName() const;
    std::string GetCodeID() const;
    void SetCodeName(const std::string& name);
    void SetCodeID(const std::string& id);
    const std::vector<std::string>& IDs() const { return ids_; }

    std::function<void(QObject*)> OnChange;

private:
    void Changed();
    bool reverse_ = false;
    bool active_ = false;
    std::vector<std::string> ids_;
    std::unique_ptr<TCodeIni> ini_;
};
