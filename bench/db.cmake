# The dataset layer against the engine: a million invoice rows written and read.
add_executable(db_bench db_bench.cpp)
target_compile_options(db_bench PRIVATE ${VKR_WARNINGS})
target_link_libraries(db_bench PRIVATE VkrShell vkrbde SQLite::SQLite3)
