# Record filters and statement texts of any bytes through the translation to SQL.
vkr_fuzz(fuzz_bde_filter SOURCES bde_filter_fuzz.cpp LIBS vkrbde)
