#pragma once
// The general exception class of the suite. Every error the suite raises
// derives from it and carries its message as Big5 bytes.

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(std::string message) : std::runtime_error(message), message_(std::move(message)) {}
    // The message in Big5.
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

namespace vkr {

// The message of any exception: the Big5 message of the suite's own, what()
// of any other.
inline std::string ExceptionMessage(const std::exception& e) {
    if (const auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
    return e.what();
}

// The notifier told of every exception the application's exception handler
// catches while a program's exception tracking runs (Comm/TAXException.h);
// null while none runs.
using CaughtExceptionNotifier = void (*)(const std::exception& e);
CaughtExceptionNotifier& CaughtExceptionHook();

} // namespace vkr

// A text that should be a number (or a date) is not.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
