/*
 * Builds exception reports and sends them to the log and the debug viewer, both for exceptions
 * that end the program and for those handed to the caught-exception hook. StartExceptionTracking
 * installs OnTerminate and OnCaught; both lead to AnyExceptionNotify, which joins the message, the
 * stack and the context lines into one text. The context lines are shared between threads and
 * guarded by one mutex. Stopping removes the hook, puts the earlier terminate handler back and
 * drops the context lines.
 */
#include "Comm/TAXException.h"

#include "Comm/TAXFunSys.h"
#include "Comm/TAXVar.h"
#include "platform/core/Exception.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex& TrackingLock() {
    // A function-local static is built on first use, so the lock also works for callers that run
    // during static initialization.
    static std::mutex m;
    return m;
}

std::vector<std::string>& Tracking() {
    static std::vector<std::string> lines;
    return lines;
}

std::terminate_handler gPreviousTerminate = nullptr;

void OnTerminate() {
    // Rethrowing is the way to get at the exception's type here. A terminate call with no active
    // exception skips the report and goes straight to the earlier handler.
    if (std::exception_ptr p = std::current_exception()) {
        try {
            std::rethrow_exception(p);
        } catch (const std::exception& e) {
            AnyExceptionNotify(&e, nullptr, false);
        } catch (...) {
            AnyExceptionNotify(nullptr, nullptr, false);
        }
    }
    if (gPreviousTerminate) gPreviousTerminate();
    // Reached when there is no earlier handler or it returns; a terminate handler must not return.
    std::abort();
}

void OnCaught(const std::exception& e) {
    AnyExceptionNotify(&e, nullptr, false);
}

std::string Join(const std::vector<std::string>& lines) {
    std::string all;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) all += "\r\n";
        all += lines[i];
    }
    return all;
}

} // namespace

namespace vkr {

void AddExceptTracking(const std::string& line) {
    std::lock_guard<std::mutex> l(TrackingLock());
    Tracking().push_back(line);
}

void ClearExceptTracking() {
    std::lock_guard<std::mutex> l(TrackingLock());
    Tracking().clear();
}

std::vector<std::string> ExceptTrackingLines() {
    std::lock_guard<std::mutex> l(TrackingLock());
    // The copy is made while the lock is held, so callers can walk it without locking.
    return Tracking();
}

std::vector<std::string> ExceptionReportLines(const std::string& message) {
    std::vector<std::string> lines{message};
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    for (int i = 1; i < n; ++i) { // frame 0 is this routine
        Dl_info info{};
        char buf[64];
        std::string routine;
        unsigned long offset = 0;
        if (::dladdr(frames[i], &info)) {
            if (info.dli_sname) {
                int status = 0;
                char* dem = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                routine = status == 0 && dem ? dem : info.dli_sname;
                std::free(dem);
                // The offset counts from the routine's start, or from the module's base when no
                // symbol is known: a frame at 0x5010 in a routine starting at 0x5000 ends in
                // "+10".
                offset = static_cast<unsigned long>(static_cast<char*>(frames[i]) -
                                                    static_cast<char*>(info.dli_saddr));
            } else if (info.dli_fbase) {
                offset = static_cast<unsigned long>(static_cast<char*>(frames[i]) -
                                                    static_cast<char*>(info.dli_fbase));
            }
        }
        std::snprintf(buf, sizeof buf, "%p +%lx", frames[i], offset);
        lines.push_back(routine.empty() ? std::string(buf) : std::string(buf) + " " + routine);
    }
    for (const auto& l : ExceptTrackingLines())
        lines.push_back(l);
    return lines;
}

void StartExceptionTracking() {
    ClearExceptTracking();
    std::terminate_handler prev = std::set_terminate(&OnTerminate);
    // On a repeated start the current handler is already OnTerminate; storing it would make
    // OnTerminate call itself without end.
    if (prev != &OnTerminate) gPreviousTerminate = prev;
    CaughtExceptionHook() = &OnCaught;
}

void StopExceptionTracking() {
    CaughtExceptionHook() = nullptr;
    std::set_terminate(gPreviousTerminate);
    gPreviousTerminate = nullptr;
    ClearExceptTracking();
}

} // namespace vkr

void AnyExceptionNotify(const std::exception* ExceptObj, void* /*ExceptAddr*/, bool /*OSException*/) {
    try {
        const std::string message = ExceptObj ? vkr::ExceptionMessage(*ExceptObj) : std::string();
        const std::string all = Join(vkr::ExceptionReportLines(message));
        // JDebug does its own gbDebug test, so with debugging off the report is built but goes
        // nowhere.
        if (gbDebug) JLog(all);
        JDebug(all, 0);
    } catch (...) {
    }
}
