#include "platform/win/WindowClass.h"

#include <QByteArray>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <cstring>

namespace vkr {

namespace {

constexpr int kTimeoutMs = 3000;

QString Folder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) base = QDir::tempPath();
    QString dir = base + QStringLiteral("/vkr-windows");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

QString SocketPath(const std::string& className) {
    QByteArray hex = QByteArray(className.data(), static_cast<qsizetype>(className.size())).toHex();
    return Folder() + QLatin1Char('/') + QString::fromLatin1(hex);
}

void PutInt(QByteArray& b, std::int64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.append(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF));
}

std::int64_t GetInt(const QByteArray& b, qsizetype at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    if (bytes < 8 && (v >> (8 * bytes - 1)) & 1) v |= ~std::uint64_t(0) << (8 * bytes);
    return static_cast<std::int64_t>(v);
}

// Request kinds.
constexpr char kFront = 'F', kPost = 'P', kData = 'D', kTitle = 'T';

// Sends one request and returns the answer's payload; false when nobody
// holds the class or the holder does not answer.
bool Request(const std::string& className, const QByteArray& req, QByteArray* answer) {
    QLocalSocket sock;
    sock.connectToServer(SocketPath(className));
    if (!sock.waitForConnected(kTimeoutMs)) return false;
    sock.write(req);
    if (!sock.waitForBytesWritten(kTimeoutMs)) return false;
    // Answer: 4-byte length, then the payload.
    QByteArray buf;
    while (true) {
        if (buf.size() >= 4) {
            qsizetype len = static_cast<qsizetype>(GetInt(buf, 0, 4));
            if (len < 0) return false;
            if (buf.size() >= 4 + len) {
                if (answer) *answer = buf.mid(4, len);
                return true;
            }
        }
        if (!sock.waitForReadyRead(kTimeoutMs)) return false;
        buf += sock.readAll();
    }
}

} // namespace

struct WindowClassServer::Impl {
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
    std::string title;
};

WindowClassServer::WindowClassServer() : d_(std::make_unique<Impl>()) {}

WindowClassServer::~WindowClassServer() {
    Release();
}

bool WindowClassServer::Claimed() const {
    return d_->server != nullptr;
}

void WindowClassServer::SetTitle(const std::string& title) {
    d_->title = title;
}

void WindowClassServer::Release() {
    if (d_->server) {
        d_->server->close();
        d_->server.reset();
    }
    if (d_->lock) {
        d_->lock->unlock();
        d_->lock.reset();
    }
}

bool WindowClassServer::Claim(const std::string& className, const std::string& title) {
    Release();
    const QString path = SocketPath(className);
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Only a lock whose process is gone counts as stale, however old it is.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) return false;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path); // a socket file left by a process that died
    if (!server->listen(path)) return false;
    d_->title = title;
    QLocalServer* srv = server.get();
    QObject::connect(srv, &QLocalServer::newConnection, srv, [this, srv] {
        while (QLocalSocket* s = srv->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            auto buf = std::make_shared<QByteArray>();
            QObject::connect(s, &QLocalSocket::readyRead, s, [this, s, buf] {
                *buf += s->readAll();
                while (!buf->isEmpty()) {
                    const char kind = buf->at(0);
                    QByteArray payload;
                    qsizetype used = 0;
                    if (kind == kFront || kind == kTitle) {
                        used = 1;
                        if (kind == kFront) {
                            if (OnBringToFront) OnBringToFront();
                        } else {
                            payload = QByteArray(d_->title.data(), static_cast<qsizetype>(d_->title.size()));
                        }
                    } else if (kind == kPost) {
                        if (buf->size() < 21) return;
                        used = 21;
                        auto msg = static_cast<std::uint32_t>(GetInt(*buf, 1, 4));
                        if (OnMessage) OnMessage(msg, GetInt(*buf, 5, 8), GetInt(*buf, 13, 8));
                    } else if (kind == kData) {
                        if (buf->size() < 5) return;
                        qsizetype len = static_cast<qsizetype>(GetInt(*buf, 1, 4));
                        if (len < 0) {
                            s->abort();
                            return;
                        }
                        if (buf->size() < 5 + len) return;
                        used = 5 + len;
                        std::string data(buf->constData() + 5, static_cast<std::size_t>(len));
                        std::int64_t r = OnCopyData ? OnCopyData(data) : 0;
                        PutInt(payload, r, 8);
                    } else {
                        s->abort();
                        return;
                    }
                    buf->remove(0, used);
                    QByteArray answer;
                    PutInt(answer, payload.size(), 4);
                    answer += payload;
                    s->write(answer);
                    s->flush();
                }
            });
        }
    });
    d_->lock = std::move(lock);
    d_->server = std::move(server);
    return true;
}

bool FindWindowClass(const std::string& className, const std::string& title) {
    QByteArray t;
    if (!Request(className, QByteArray(1, kTitle), &t)) return false;
    return title.empty() || t == QByteArray(title.data(), static_cast<qsizetype>(title.size()));
}

std::string WindowClassTitle(const std::string& className) {
    QByteArray t;
    if (!Request(className, QByteArray(1, kTitle), &t)) return {};
    return t.toStdString();
}

std::vector<std::string> RunningWindowClasses() {
    std::vector<std::string> out;
    QDir dir(Folder());
    for (const QString& name : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (name.endsWith(QStringLiteral(".lock"))) continue;
        QByteArray raw = QByteArray::fromHex(name.toLatin1());
        std::string cls(raw.constData(), static_cast<std::size_t>(raw.size()));
        if (FindWindowClass(cls)) out.push_back(cls);
    }
    return out;
}

bool BringWindowClassToFront(const std::string& className) {
    return Request(className, QByteArray(1, kFront), nullptr);
}

bool PostWindowClassMessage(const std::string& className, std::uint32_t msg, std::int64_t wParam,
                            std::int64_t lParam) {
    QByteArray req(1, kPost);
    PutInt(req, msg, 4);
    PutInt(req, wParam, 8);
    PutInt(req, lParam, 8);
    return Request(className, req, nullptr);
}

std::int64_t SendWindowClassData(const std::string& className, const std::string& data, bool* found) {
    QByteArray req(1, kData);
    PutInt(req, static_cast<std::int64_t>(data.size()), 4);
    req.append(data.data(), static_cast<qsizetype>(data.size()));
    QByteArray answer;
    const bool ok = Request(className, req, &answer) && answer.size() == 8;
    if (found) *found = ok;
    return ok ? GetInt(answer, 0, 8) : 0;
}

} // namespace vkr
