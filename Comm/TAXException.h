#pragma once
// The process-wide exception notifier: every exception reported to it is
// written, with its stack trace and the context lines of vslExceptTracking,
// to the debug channel and (in debug mode) the daily log.

#include <exception>
#include <string>
#include <vector>

// Context lines appended to every exception report. Add and remove lines
// through the functions below; they may be called from any thread.
namespace vkr {
void AddExceptTracking(const std::string& line);
void ClearExceptTracking();
std::vector<std::string> ExceptTrackingLines();

// The lines of one report: the message, one line per stack frame
// ("<address> +<offset> <routine>"), then the context lines.
std::vector<std::string> ExceptionReportLines(const std::string& message);

// Starts the tracking: from now on an exception that ends the program is
// reported before the program stops, and the application's own exception
// handler reports the exceptions it catches through AnyExceptionNotify.
void StartExceptionTracking();
void StopExceptionTracking();

// The tracking of one program run: every program makes one at its start,
// before its own code runs; it ends with the program.
class ExceptionTracking {
public:
    ExceptionTracking() { StartExceptionTracking(); }
    ~ExceptionTracking() { StopExceptionTracking(); }
    ExceptionTracking(const ExceptionTracking&) = delete;
    ExceptionTracking& operator=(const ExceptionTracking&) = delete;
};
} // namespace vkr

// Reports one exception (ExceptObj may be null; ExceptAddr and OSException
// are kept for the report's callers). Never raises.
void AnyExceptionNotify(const std::exception* ExceptObj, void* ExceptAddr, bool OSException);
