#pragma once
// The suite's error model: the exception classes, the error list TRtn, the
// text list TArrayString, the cancel flag and the pass-through rule that every
// helper follows.

#include "platform/core/Exception.h"

#include <cstdint>
#include <string>
#include <vector>

#define VKR_EXCEPTION_CLASS(Name)                                                                          \
    class Name : public Exception {                                                                        \
    public:                                                                                                \
        using Exception::Exception;                                                                        \
    }

VKR_EXCEPTION_CLASS(EVkrCancel); // the user stopped a running job
VKR_EXCEPTION_CLASS(EVkrErr);    // the taxpayer being checked has no basic data
VKR_EXCEPTION_CLASS(ERtnErr);    // the return media file is inconsistent
VKR_EXCEPTION_CLASS(ERtnIniErr); // a numeric field holds something that is not a number
VKR_EXCEPTION_CLASS(EDeduErr);   // the direct-deduction schedule file is inconsistent
VKR_EXCEPTION_CLASS(EFileErr);   // a media file the return's figures require is missing

#undef VKR_EXCEPTION_CLASS

// Error list, box values of a return, or a fixed-length result vector.
using TRtn = std::vector<std::int64_t>;
// A list of texts (Big5).
using TArrayString = std::vector<std::string>;

// The cancel flag of the running job.
extern bool gStopProcess;

// Resets an error list: Position becomes -1 and the list keeps one element
// (its old first value, or 0 for a new list).
void InitErrorArray(TRtn& List, int& Position);
// Appends one error number.
void SetErrorArray(TRtn& List, int& Position, int ErrorNo);

namespace vkr {

// Runs body under the pass-through rule: an EVkrCancel goes on to the caller
// (as a new EVkrCancel with the same message), any other exception makes the
// routine return its failure value.
template <class R, class Body> R PassThrough(R failure, Body&& body) {
    try {
        return body();
    } catch (const EVkrCancel& e) {
        throw EVkrCancel(e.Message());
    } catch (...) {
        return failure;
    }
}

} // namespace vkr
