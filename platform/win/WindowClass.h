#pragma once
// Top-level windows found by class: "is a window of class X running", "bring
// it to the front", "post message N to it", "send it a text".
//
// A program that shows a window of a class claims the class: it holds a lock
// file and listens on a local socket of this user named by a short digest of
// the class (in $XDG_RUNTIME_DIR/vkr-windows/, or in a private folder of the
// user under /tmp when that folder is too deep for a socket's path). Other programs connect to that socket. The
// lock belongs to the process, so a program that dies, even by SIGKILL,
// leaves no claim behind and the next start can claim the class again.
//
// Class names and titles are Big5 texts.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vkr {

// The claim of one window class by this process. Requests arrive on the
// event loop of the thread that made the claim.
class WindowClassServer {
public:
    WindowClassServer();
    ~WindowClassServer();
    WindowClassServer(const WindowClassServer&) = delete;
    WindowClassServer& operator=(const WindowClassServer&) = delete;

    // False when a running process holds the class already (or the socket
    // cannot be made). A claim held by a process that has died is taken over.
    bool Claim(const std::string& className, const std::string& title = {});
    // Why the last claim could not be made at all (its lock or socket), in
    // English; "" when it succeeded or another process holds the class.
    const std::string& Error() const;
    void Release();
    bool Claimed() const;
    void SetTitle(const std::string& title);

    // Run when another program asks to bring the window to the front.
    std::function<void()> OnBringToFront;
    // Run for a posted message.
    std::function<void(std::uint32_t msg, std::int64_t wParam, std::int64_t lParam)> OnMessage;
    // Run for a sent text; its result is the sender's answer.
    std::function<std::int64_t(const std::string& data)> OnCopyData;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// True when a process holds the class (and, when title is not empty, its
// window has that title).
bool FindWindowClass(const std::string& className, const std::string& title = {});
// The window title of the class's holder; "" when none runs.
std::string WindowClassTitle(const std::string& className);
// The classes held by running processes of this user.
std::vector<std::string> RunningWindowClasses();
// Asks the holder to bring its window to the front; False when none runs.
bool BringWindowClassToFront(const std::string& className);
// Delivers a message to the holder; False when none runs.
bool PostWindowClassMessage(const std::string& className, std::uint32_t msg, std::int64_t wParam = 0,
                            std::int64_t lParam = 0);
// Sends data to the holder and returns its answer; found is False (and the
// result 0) when none runs.
std::int64_t SendWindowClassData(const std::string& className, const std::string& data,
                                 bool* found = nullptr);

} // namespace vkr
