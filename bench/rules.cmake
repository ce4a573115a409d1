# The return vector of a large consolidated filing and the rules over it.
add_executable(rules_bench rules_bench.cpp)
target_compile_options(rules_bench PRIVATE ${VKR_WARNINGS})
target_compile_definitions(rules_bench PRIVATE VKR_SOURCE_DATA="${PROJECT_SOURCE_DIR}/data/")
target_link_libraries(rules_bench PRIVATE VkrShell vkrbde SQLite::SQLite3)
