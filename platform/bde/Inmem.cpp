/*
 * Backs a table with a connection held only in memory. CreateTable makes that connection before
 * handing over to the base class, OpenConnection hands out the same one, and closing drops it, so
 * the table has to be created again before it can be reopened.
 */
#include "platform/bde/Inmem.h"

#include "platform/bde/Connection.h"

TInMemoryTable::TInMemoryTable(void*, const std::string& aTableName, const std::string& aDBName) {
    DatabaseName = aDBName;
    TableName = aTableName;
}

void TInMemoryTable::AddField(const TField* aField) {
    TFieldDef d = aField->Def();
    d.Required = aField->Required;
    FieldDefs.push_back(d);
}

void TInMemoryTable::CreateTable() {
    CheckInactive();
    if (FieldDefs.empty())
        for (const TField* f : Fields())
            if (f->FieldKind == fkData) AddField(f);
    mem_ = vkr::Connection::InMemory();
    TTable::CreateTable();
}

std::shared_ptr<vkr::Connection> TInMemoryTable::OpenConnection() {
    if (!mem_)
        throw EDBEngineError("Table does not exist.\r\nTable: " + TableName + " (in memory, not created)");
    return mem_;
}

void TInMemoryTable::DoClose() {
    TTable::DoClose();
    // The base class closes first, while this table still holds the connection.
    mem_.reset();
}

void TInMemoryTable::CopyData(TDataSet* aDataSet) {
    aDataSet->First();
    while (!aDataSet->Eof()) {
        Append();
        for (const TField* src : aDataSet->Fields())
            if (TField* dst = FindField(src->FieldName())) dst->SetValue(src->GetValue());
        Post();
        aDataSet->Next();
    }
}
