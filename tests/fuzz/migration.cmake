# Old databases of any bytes, damaged SQLite files among them, through the
# migration's table upgrade and master-table copy.
vkr_fuzz(fuzz_migration SOURCES migration_fuzz.cpp LIBS VkrDatrel)
