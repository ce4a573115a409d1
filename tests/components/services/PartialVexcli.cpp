// A certificate client library that lacks most entry points: the wrapper must
// refuse it.
extern "C" __attribute__((visibility("default"))) int QornGCACheckVersion(void) {
    return 1;
}
extern "C" __attribute__((visibility("default"))) int QornGCAInitLib(const char*) {
    return 0;
}
