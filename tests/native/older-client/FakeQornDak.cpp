// A stand-in for the client library, loaded by the launcher in its tests in
// place of the real one: each call is appended to $QORN_FAKE_LOG and answers
// $QORN_FAKE_RESULT (default 0).
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Result() {
    const char* v = std::getenv("QORN_FAKE_RESULT");
    return v ? std::atoi(v) : 0;
}

void Log(const char* what, const char* arg) {
    if (const char* log = std::getenv("QORN_FAKE_LOG"))
        if (std::FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s [%s]\n", what, arg);
            std::fclose(f);
        }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int BEXO_PLUGIN_QUERY(int type, const char* outPath) {
    char t[16];
    std::snprintf(t, sizeof t, "%d", type);
    Log("QUERY", t);
    Log("PAGE", outPath);
    const int r = Result();
    if (r >= 0)
        if (std::FILE* f = std::fopen(outPath, "wb")) {
            std::fputs("<html>result</html>", f);
            std::fclose(f);
        }
    return r;
}

extern "C" __attribute__((visibility("default"))) int
BEXO_PLUGIN_TOTAX(const char* serialNo, char** text, char** signature, int* signatureLength) {
    Log("TOTAX", serialNo);
    const int r = Result();
    if (r == 0) {
        *text = static_cast<char*>(std::malloc(15));
        std::memcpy(*text, "TEXT-OF-RESULT", 15);
        *signature = static_cast<char*>(std::malloc(5));
        std::memcpy(*signature, "SI\0GN", 5);
        *signatureLength = 5;
    }
    return r;
}

extern "C" __attribute__((visibility("default"))) void BEXO_FREE(void** p) {
    if (p && *p) std::free(*p);
}
