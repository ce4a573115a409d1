#pragma once
// A table kept in memory only: it takes the field structure of another
// dataset, is filled by copying that dataset's rows, and then behaves like any
// open table. Its rows are gone once it is closed.

#include <memory>
#include <string>

#include "platform/bde/DBTables.h"

class TInMemoryTable : public TTable {
public:
    // aTableName only labels the table; no file of that name is read or written.
    TInMemoryTable(void* aOwner, const std::string& aTableName, const std::string& aDBName);

    // Adds a field definition with the field's name, type, required flag and size.
    void AddField(const TField* aField);
    // Makes the (empty) table from the field definitions; without any, from the
    // dataset's stored fields that are not calculated. The table must be closed.
    void CreateTable();
    // Copies every row of aDataSet from its first on, field by field where this
    // table has a field of the same name.
    void CopyData(TDataSet* aDataSet);

protected:
    std::shared_ptr<vkr::Connection> OpenConnection() override;
    void DoClose() override;

private:
    std::shared_ptr<vkr::Connection> mem_;
};
