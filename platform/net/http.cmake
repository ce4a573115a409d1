# The HTTP(S) client every program uses.
target_sources(vkrnet PRIVATE Http.cpp Http.h)
target_link_libraries(vkrnet PUBLIC vkrwin CURL::libcurl)
