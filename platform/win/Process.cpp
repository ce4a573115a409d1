/*
 * Starts child processes, polls and waits for them, and hands files or addresses to the desktop.
 * StartProcess resolves the program through FindExecutable and returns a pid, which WaitForProcess
 * and ProcessRunning then check through Poll. The system gives out an exit status once, so
 * whichever of the two sees the end first takes it, and a later call finds no such child. Detached
 * programs go through QProcess and leave no pid to wait for. The replaceable desktop opener is
 * shared by all threads and guarded by a mutex.
 */
#include "platform/win/Process.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>

extern char** environ;

namespace vkr {

namespace {

// The regular-file test keeps folders out: for a folder, X_OK only means it may be entered. stat
// follows links, so a link to a program counts.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Exit code 3 gives 3, and an end by signal 9 gives 128 + 9 = 137. A program that itself exits
// with 137 looks the same.
int CodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// 1 ended (code set), 0 still running, -1 not our child.
int Poll(long pid, int& code) {
    int status = 0;
    pid_t r;
    // A signal can interrupt waitpid; without the retry that would be taken for "not our child".
    do {
        r = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return 0;
    if (r < 0) return -1;
    code = CodeOf(status);
    return 1;
}

std::mutex& OpenerLock() {
    static std::mutex m;
    return m;
}

std::function<bool(const std::string&)>& Opener() {
    static std::function<bool(const std::string&)> f;
    return f;
}

} // namespace

std::string FindExecutable(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    const std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // "<=" lets an empty last entry count: for "/bin:" the second round starts at 5, the size, and
    // searches ".", as an empty entry means the current folder.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string_view::npos) end = dirs.size();
        std::filesystem::path dir(end > start ? dirs.substr(start, end - start) : std::string_view("."));
        const std::string cand = (dir / name).string();
        if (IsExecutableFile(cand)) return cand;
        start = end + 1;
    }
    return {};
}

long StartProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workDir) {
    const std::string exe = FindExecutable(program);
    if (exe.empty()) return -1;
    std::vector<std::string> owned;
    owned.reserve(args.size() + 1);
    owned.push_back(program);
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once owned is complete, as growing it could move the strings. owned
    // must outlive the spawn call.
    for (auto& a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid = -1;
    // posix_spawn reports a failed exec in the child as its own error.
    int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    return pid;
}

WaitResult WaitForProcess(long pid, int timeoutMs) {
    WaitResult res;
    // waitpid reads 0 and negative ids as groups of children, so such a pid could reap some other
    // process.
    if (pid <= 0) return res;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    // A negative limit never expires, whatever deadline holds; a limit of 0 has expired at once.
    auto expired = [&] { return timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline; };

    int code = -1;
    int state = Poll(pid, code);
    QCoreApplication* app = QCoreApplication::instance();
    const bool onAppThread = app && app->thread() == QThread::currentThread();
    if (state == 0 && onAppThread) {
        // Keep the caller's event loop running; a short timer checks the
        // process instead of spinning.
        QEventLoop loop;
        // While this loop runs, the caller's own slots can be entered again.
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            state = Poll(pid, code);
            if (state != 0 || expired()) loop.quit();
        });
        timer.start();
        loop.exec();
        timer.stop();
        // The loop can also be ended by the application quitting, between two ticks, so a process
        // that ended meanwhile is still caught here. If it still runs and the limit has not
        // passed, quitting is the reason left; the process is not stopped either way.
        if (state == 0) state = Poll(pid, code);
        if (state == 0) {
            res.end = expired() ? WaitEnd::TimedOut : WaitEnd::AppQuitting;
            return res;
        }
    } else {
        while (state == 0) {
            if (expired()) {
                res.end = WaitEnd::TimedOut;
                return res;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            state = Poll(pid, code);
        }
    }
    if (state < 0) return res;
    res.end = WaitEnd::Exited;
    res.exitCode = code;
    return res;
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingFolder) {
    const std::string exe = FindExecutable(program);
    if (exe.empty()) return false;
    QStringList list;
    for (const auto& a : args)
        list << QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));
    return QProcess::startDetached(QString::fromUtf8(exe.data(), static_cast<qsizetype>(exe.size())), list,
                                   QString::fromUtf8(workingFolder.data(), static_cast<qsizetype>(workingFolder.size())));
}

bool ProcessRunning(long pid) {
    int code = 0;
    return pid > 0 && Poll(pid, code) == 0;
}

// For example, a "b c" "" "d""e" gives four arguments: a, then b c, then an empty one, then d"e. A
// quote left open runs to the end of the text.
std::vector<std::string> SplitArguments(const std::string& params) {
    std::vector<std::string> out;
    std::string cur;
    bool inArg = false, quoted = false;
    for (std::size_t i = 0; i < params.size(); ++i) {
        char c = params[i];
        if (c == '"') {
            if (quoted && i + 1 < params.size() && params[i + 1] == '"') {
                cur += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
            // Set for quotes too, so that "" yields an empty argument although cur holds nothing.
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg) out.push_back(cur);
            cur.clear();
            inArg = false;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg) out.push_back(cur);
    return out;
}

bool OpenWithDesktop(const std::string& target) {
    std::function<bool(const std::string&)> opener;
    {
        // The opener is copied under the lock and called after its release, so it may itself call
        // SetDesktopOpener without a deadlock.
        std::lock_guard<std::mutex> lock(OpenerLock());
        opener = Opener();
    }
    if (opener) return opener(target);
    const QString text = QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size()));
    // QDesktopServices needs a GUI application; with a console one, or none, the cast gives null
    // and xdg-open is started instead.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QDesktopServices::openUrl(
            QUrl::fromUserInput(text, QDir::currentPath(), QUrl::AssumeLocalFile));
    return QProcess::startDetached(QStringLiteral("xdg-open"), {text});
}

void SetDesktopOpener(std::function<bool(const std::string&)> opener) {
    std::lock_guard<std::mutex> lock(OpenerLock());
    Opener() = std::move(opener);
}

bool KeepSecretsOutOfCoreDumps() {
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

} // namespace vkr
