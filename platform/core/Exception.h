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

// A text that should be a number (or a date) is not.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
