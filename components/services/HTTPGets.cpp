#include "components/services/HTTPGets.h"

#include "platform/core/Big5.h"
#include "platform/net/Http.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

// What the component and its worker share. The component may go away while
// the worker runs; from then on the worker delivers nothing.
struct THTTPGetShared {
    std::mutex m;
    std::condition_variable cv;
    THTTPGet* owner = nullptr; // null once the component is gone
    bool abort = false;
    std::uint64_t progressDone = 0; // progress calls the main thread has run
    // A waiting component runs the progress calls itself, on its own thread,
    // while it waits for the worker to finish.
    bool direct = false;
    std::function<void()> pending; // the progress call handed to a waiting component
    bool finished = false;          // the worker has ended its run
};

namespace {

constexpr std::size_t kBlock = 1281;

// A new file in the target's folder, named after the target, for writing;
// name is set to its path. Null when none can be made.
FILE* OpenPartFile(const std::string& target, std::string& name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            FILE* f = ::fdopen(fd, "wb");
            if (f) return f;
            ::close(fd);
            ::unlink(name.c_str());
            break;
        }
        if (errno != EEXIST) break;
    }
    name.clear();
    return nullptr;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::string vkr::HTTPGetStatusText(const std::string& status, HTTPGetRevision revision) {
    if (status.empty()) return {};
    const bool later = revision == HTTPGetRevision::Later;
    if (status == "401") return B5(later ? "401( 未授權的請求訊息！)" : "(401 未授權的請求訊息！)");
    if (status == "404") return B5(later ? "404( 找不到網頁！)" : "(404 找不到網頁!)");
    if (status == "500") return B5(later ? "500( 伺服器內部發生錯誤！)" : "(500 伺服器內部發生錯誤！)");
    if (status == "0") return later ? std::string() : status;
    return later ? status + B5("( 無法取得主機回應！)") : status;
}

THTTPGetThread::THTTPGetThread(Settings settings, std::shared_ptr<THTTPGetShared> shared)
    : s_(std::move(settings)), shared_(std::move(shared)) {}

bool THTTPGetThread::Stopped() const {
    std::lock_guard<std::mutex> l(shared_->m);
    return shared_->abort;
}

// Runs OnProgress on the main thread and waits until it has run (or the run
// is stopped, which also frees a main thread that waits for this worker).
void THTTPGetThread::Progress() {
    if (!s_.OnProgress) return;
    std::unique_lock<std::mutex> l(shared_->m);
    if (shared_->abort || !shared_->owner) return;
    const std::uint64_t want = shared_->progressDone + 1;
    auto shared = shared_;
    TOnProgressEvent ev = s_.OnProgress;
    const int total = TotalSize, readed = Readed;
    QObject* sender = this;
    auto call = [shared, ev, sender, total, readed] {
            {
                std::lock_guard<std::mutex> g(shared->m);
                if (shared->abort) {
                    ++shared->progressDone;
                    shared->cv.notify_all();
                    return;
                }
            }
            ev(sender, total, readed);
            std::lock_guard<std::mutex> g(shared->m);
            ++shared->progressDone;
            shared->cv.notify_all();
    };
    if (shared_->direct) {
        shared_->pending = std::move(call);
        shared_->cv.notify_all();
    } else {
        QMetaObject::invokeMethod(shared_->owner, std::move(call), Qt::QueuedConnection);
    }
    shared_->cv.wait(l, [&] { return shared_->progressDone >= want || shared_->abort; });
}

void THTTPGetThread::run() {
    Execute();
    std::lock_guard<std::mutex> l(shared_->m);
    shared_->finished = true;
    shared_->cv.notify_all();
}

void THTTPGetThread::Execute() {
    Success = false;
    Error.clear();
    TransportError = 0;
    // 1. Host, path and port from the address.
    std::string url = s_.URL;
    const std::string lower = Lower(url);
    int port = 80;
    bool https = false;
    if (lower.find("http://") != std::string::npos) {
        url = url.size() > 7 ? url.substr(7) : std::string();
    } else if (lower.find("https://") != std::string::npos) {
        url = url.size() > 8 ? url.substr(8) : std::string();
        port = 443;
        https = true;
    }
    const std::size_t slash = url.find('/');
    if (slash == std::string::npos || slash == 0) return;
    std::string host = url.substr(0, slash);
    const std::string object = url.substr(slash);
    // A port written in the address counts like the scheme's.
    const std::size_t colon = host.rfind(':');
    if (colon != std::string::npos && colon + 1 < host.size() &&
        host.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
    }
    if (!s_.HTTPPort.empty()) {
        char* end = nullptr;
        const long p = std::strtol(s_.HTTPPort.c_str(), &end, 10);
        if (!end || *end != '\0' || p <= 0 || p > 65535) return;
        port = static_cast<int>(p);
    }
    // 2.
    if (Stopped()) return;

    // 3-7. One request: an https address stays https whatever the port; a
    // plain address on port 443 is spoken to over TLS.
    vkr::net::HttpRequest req;
    const bool secure = https || port == 443;
    req.url = std::string(secure ? "https://" : "http://") + host + object;
    req.port = port;
    req.http10 = true;
    req.userAgent = s_.Agent;
    req.referer = s_.Referer;
    req.userName = s_.UserName;
    req.password = s_.Password;
    if (s_.UseProxy) {
        req.proxyMode = vkr::net::ProxyMode::Named;
        req.proxy = s_.ProxyHost + ":" + s_.ProxyPort;
    }
    req.headers.push_back("Accept: " + s_.AcceptTypes);
    if (!s_.UseCache) {
        req.headers.push_back("Pragma: no-cache");
        req.headers.push_back("Cache-Control: no-cache");
    }
    if (!s_.PostQuery.empty()) {
        req.method = "POST";
        req.body = s_.PostQuery;
        req.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    }
    req.connectTimeoutMs = s_.ConnectTimeoutMs;
    req.idleTimeoutMs = s_.IdleTimeoutMs;
    req.cancelled = [this] { return Stopped(); };

    // A file download goes to a file of its own beside the target, which it
    // replaces only when the whole body has come: a run cut short leaves the
    // earlier file as it was.
    FILE* file = nullptr;
    std::string partName;
    bool setupFailed = false;
    std::int64_t contentLength = -1;
    // 9-12. The request's own status decides; then the body is read in blocks.
    req.onHeaders = [&](long status, std::int64_t length) {
        if (status != 200) {
            Error = vkr::HTTPGetStatusText(std::to_string(status), s_.Revision);
            setupFailed = true;
            return false;
        }
        if (Stopped()) return false;
        contentLength = length;
        if (length >= 0) TotalSize = static_cast<int>(length);
        if (length < 0 && s_.BinaryData) {
            setupFailed = true;
            return false;
        }
        Readed = 0;
        if (s_.ToFile) {
            file = OpenPartFile(s_.FileName, partName);
            if (!file) {
                setupFailed = true;
                return false;
            }
        }
        return true;
    };
    req.onData = [&](const char* data, std::size_t size) {
        for (std::size_t off = 0; off < size; off += kBlock) {
            if (Stopped()) return false;
            const std::size_t n = std::min(kBlock, size - off);
            if (file) {
                if (std::fwrite(data + off, 1, n, file) != n) return false;
            } else {
                Result.append(data + off, n);
            }
            Readed += static_cast<int>(n);
            Progress();
        }
        return true;
    };
    const vkr::net::HttpResponse res = vkr::net::Perform(req);
    TransportError = res.error;
    if (file && std::fclose(file) != 0) setupFailed = true;
    // 13. A body cut short, or a transfer that failed, is a failed run.
    bool ok = !setupFailed && res.Completed() && !Stopped();
    if (ok) ok = s_.ToFile ? contentLength >= 0 && Readed == contentLength : Readed > 0;
    if (!partName.empty()) {
        if (ok && ::rename(partName.c_str(), s_.FileName.c_str()) != 0) ok = false;
        if (!ok) ::unlink(partName.c_str());
    }
    Success = ok;
}

THTTPGet::THTTPGet(QObject* owner) : QObject(owner) {}

THTTPGet::~THTTPGet() {
    if (worker_) {
        {
            std::lock_guard<std::mutex> l(shared_->m);
            shared_->abort = true;
            shared_->owner = nullptr;
            shared_->cv.notify_all();
        }
        worker_->wait();
    }
}

void THTTPGet::GetFile() {
    Start(true);
}

void THTTPGet::GetString() {
    Start(false);
}

void THTTPGet::Abort() {
    std::shared_ptr<THTTPGetShared> shared;
    {
        std::lock_guard<std::mutex> l(sharedM_);
        shared = shared_;
    }
    if (!shared) return;
    std::lock_guard<std::mutex> l(shared->m);
    if (shared->finished) return;
    shared->abort = true;
    shared->cv.notify_all();
}

void THTTPGet::Start(bool toFile) {
    if (worker_) return;
    THTTPGetThread::Settings s;
    s.AcceptTypes = AcceptTypes;
    s.Agent = Agent;
    s.URL = URL;
    s.FileName = FileName;
    s.UserName = UserName;
    s.Password = Password;
    s.PostQuery = PostQuery;
    s.Referer = Referer;
    s.ProxyHost = ProxyURL;
    s.ProxyPort = ProxyPort;
    s.HTTPPort = HTTPPort;
    s.BinaryData = BinaryData;
    s.UseProxy = UseProxy;
    s.UseCache = UseCache;
    s.ToFile = toFile;
    s.OnProgress = OnProgress;
    s.ConnectTimeoutMs = ConnectTimeoutMs;
    s.IdleTimeoutMs = IdleTimeoutMs;
    s.Revision = Revision;
    auto shared = std::make_shared<THTTPGetShared>();
    shared->owner = this;
    shared->direct = WaitThread;
    {
        std::lock_guard<std::mutex> l(sharedM_);
        shared_ = shared;
    }
    worker_ = std::make_unique<THTTPGetThread>(std::move(s), shared);
    if (!WaitThread) {
        // Completion runs on the main thread when the worker has ended.
        QObject::connect(
            worker_.get(), &QThread::finished, this, [this] { Finished(); }, Qt::QueuedConnection);
        worker_->start();
        return;
    }
    // Waiting: this thread runs the worker's progress calls and then the
    // completion itself; the main thread keeps processing its events, so a
    // window stays alive, while a run on a thread of its own needs no event
    // loop.
    worker_->start();
    QCoreApplication* app = QCoreApplication::instance();
    const bool pumpEvents = app && QThread::currentThread() == app->thread();
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock<std::mutex> l(shared->m);
            shared->cv.wait_for(l, std::chrono::milliseconds(pumpEvents ? 10 : 200),
                                [&] { return bool(shared->pending) || shared->finished; });
            if (shared->pending)
                call = std::exchange(shared->pending, {});
            else if (shared->finished)
                break;
        }
        if (call) call();
        if (pumpEvents) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    Finished();
}

void THTTPGet::Finished() {
    if (!worker_) return;
    worker_->wait();
    std::unique_ptr<THTTPGetThread> done = std::move(worker_);
    std::shared_ptr<THTTPGetShared> shared = shared_;
    bool aborted;
    {
        std::lock_guard<std::mutex> l(shared->m);
        aborted = shared->abort;
    }
    success_ = done->Success && !aborted;
    transportError_ = done->TransportError;
    if (success_ && done->RunSettings().ToFile) {
        if (OnDoneFile) OnDoneFile(this, done->RunSettings().FileName, done->TotalSize);
    } else if (success_) {
        if (OnDoneString) OnDoneString(this, done->Result);
    } else if (OnError) {
        OnError(this, done->Error);
    }
}
