# Datasets on SQLite: database names, tables, queries, fields, data sources.
target_sources(vkrbde PRIVATE
  DB.cpp DB.h
  DBTables.cpp DBTables.h
  Connection.cpp Connection.h
  LocalSql.cpp LocalSql.h
  Inmem.cpp Inmem.h)
