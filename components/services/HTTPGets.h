#pragma once
// One HTTP or HTTPS download on a worker thread, into a file or into a text,
// optionally as a form POST. Progress is handed to the main thread while the
// worker waits; completion and errors arrive as events on the main thread.
//
// Texts are byte strings (Big5 where they are text); FileName is a path of
// the file system.

#include <QObject>
#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class THTTPGet;
struct THTTPGetShared;

using TOnProgressEvent = std::function<void(QObject* Sender, int TotalSize, int Readed)>;
using TOnDoneFileEvent = std::function<void(QObject* Sender, const std::string& FileName, int FileSize)>;
using TOnDoneStringEvent = std::function<void(QObject* Sender, const std::string& Result)>;
using TOnErrorEvent = std::function<void(QObject* Sender, const std::string& Result)>;

namespace vkr {
// Which error texts a non-200 status gets: those of the component package,
// or those of the updater's later revision.
enum class HTTPGetRevision { Package, Later };
// The error text of a status for a revision ("" for no status).
std::string HTTPGetStatusText(const std::string& status, HTTPGetRevision revision);
} // namespace vkr

// The worker of one request. It holds copies of every setting, so changing
// the component during a run has no effect on the run.
class THTTPGetThread : public QThread {
public:
    struct Settings {
        std::string AcceptTypes, Agent, URL, FileName, UserName, Password, PostQuery, Referer;
        std::string ProxyHost, ProxyPort, HTTPPort;
        bool BinaryData = false, UseProxy = false, UseCache = false, ToFile = false;
        TOnProgressEvent OnProgress;
        long ConnectTimeoutMs = 0, IdleTimeoutMs = 0;
        vkr::HTTPGetRevision Revision = vkr::HTTPGetRevision::Package;
    };

    THTTPGetThread(Settings settings, std::shared_ptr<THTTPGetShared> shared);
    const Settings& RunSettings() const { return s_; }

    // The outcome, read by the component once the worker has ended.
    std::string Result;
    int TotalSize = 0;
    int Readed = 0;
    bool Success = false;
    std::string Error;
    // The transport's error number of a request that got no reply (0 when
    // one came), as the suite's HTTP client gives it.
    int TransportError = 0;

protected:
    void run() override;

private:
    void Execute();
    bool Stopped() const;
    void Progress();

    Settings s_;
    std::shared_ptr<THTTPGetShared> shared_;
};

class THTTPGet : public QObject {
public:
    explicit THTTPGet(QObject* owner = nullptr);
    ~THTTPGet() override;

    // Settings stored with the form.
    bool UseProxy = false;
    std::string ProxyURL;
    std::string ProxyPort;
    std::string HTTPPort; // when not empty, replaces the port of URL
    std::string AcceptTypes = "*/*";
    std::string Agent = "HTTPGet";
    bool BinaryData = false;
    std::string URL;
    bool UseCache = false;
    std::string FileName; // target of GetFile
    std::string UserName;
    std::string Password;
    std::string PostQuery; // form body; not empty means POST
    std::string Referer;
    bool WaitThread = false;

    TOnProgressEvent OnProgress;
    TOnDoneFileEvent OnDoneFile;
    TOnDoneStringEvent OnDoneString;
    TOnErrorEvent OnError;

    // Time limits of a run (0: none): for the connection, and for a stretch
    // without any data arriving.
    long ConnectTimeoutMs = 30000;
    long IdleTimeoutMs = 60000;
    vkr::HTTPGetRevision Revision = vkr::HTTPGetRevision::Package;

    // Start a run into FileName or into a text; ignored while one runs.
    void GetFile();
    void GetString();
    // Stops a running worker; its run ends as failed. Safe from any thread.
    void Abort();

    bool Running() const { return worker_ != nullptr; }
    // The success flag of the last run.
    bool LastSuccess() const { return success_; }
    // The transport's error number of the last run when no reply came (a
    // refused certificate, no connection), 0 otherwise.
    int LastTransportError() const { return transportError_; }

private:
    void Start(bool toFile);
    void Finished();

    std::mutex sharedM_; // guards shared_ for Abort from another thread
    std::shared_ptr<THTTPGetShared> shared_;
    std::unique_ptr<THTTPGetThread> worker_;
    bool success_ = false;
    int transportError_ = 0;
};
