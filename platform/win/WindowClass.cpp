/*
 * Lets one process claim a named class and lets other processes find it and talk to it over a
 * local socket. Claim takes a lock file and then listens on a socket whose name comes from the
 * class name; the free functions work out the same path, send a request that starts with a kind
 * letter, and block for the answer. Both sides must agree on the byte layout. The holder answers
 * from its event loop, so a request made on the claiming thread itself would get no answer.
 */
#include "platform/win/WindowClass.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace vkr {

namespace {

constexpr int kTimeoutMs = 3000;

// A socket's whole path must fit the 108 bytes of a local socket address.
constexpr qsizetype kMaxSocketPath = 100;

// A private folder of this user: made with mode 0700, or, when it is there,
// taken only as a real folder of this user that no one else may enter.
bool PrivateFolder(const QString& dir) {
    const QByteArray d = QFile::encodeName(dir);
    ::mkdir(d.constData(), 0700);
    struct stat st {};
    // The result of mkdir is ignored because the folder may exist already; this check decides.
    // lstat does not follow a symbolic link, so a link placed here fails S_ISDIR, and a mode such
    // as 0750 fails because 0750 & 077 is 050.
    return ::lstat(d.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// The socket's short name: a digest of the class name, so that the path
// stays short whatever the class name's length.
QString SocketName(const std::string& className) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(className.data(), static_cast<qsizetype>(className.size())), QCryptographicHash::Sha256);
    // One letter and 16 hex digits make 17 characters for any name; Folder counts on that fixed
    // length when it measures an empty name.
    return QStringLiteral("w") + QString::fromLatin1(digest.toHex().left(16));
}

// Yields the folder for sockets and locks, making it if needed. With 17 characters for the name
// and one for the slash, a folder of 82 characters is kept (82 + 1 + 17 = 100) and one of 83
// switches to /tmp. Holder and callers both come through here, so they must see the same run-time
// location to meet.
QString Folder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) base = QDir::tempPath();
    QString dir = base + QStringLiteral("/vkr-windows");
    // A run-time folder too deep for a socket's path gives way to a short
    // private folder of the user's own.
    if (dir.size() + 1 + SocketName(std::string()).size() > kMaxSocketPath)
        dir = QStringLiteral("/tmp/vkr-windows-") + QString::number(::getuid());
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

QString SocketPath(const std::string& className) {
    return Folder() + QLatin1Char('/') + SocketName(className);
}

// Appends the low bytes of v, lowest first: 300 in 4 bytes becomes 2C 01 00 00. Higher bytes are
// dropped without notice.
void PutInt(QByteArray& b, std::int64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.append(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF));
}

// Reverses PutInt. The caller must have checked that at + bytes lies within b.
std::int64_t GetInt(const QByteArray& b, qsizetype at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    // Extends the sign of a short field: FF FF FF FF read as 4 bytes has bit 31 set, and filling
    // the upper 32 bits makes it -1. Eight bytes skip this, since a shift by 64 is undefined.
    if (bytes < 8 && (v >> (8 * bytes - 1)) & 1) v |= ~std::uint64_t(0) << (8 * bytes);
    return static_cast<std::int64_t>(v);
}

// Request kinds.
constexpr char kFront = 'F', kPost = 'P', kData = 'D', kTitle = 'T', kClass = 'C';

// Sends one request to the socket at path and returns the answer's payload;
// false when nobody listens there or the holder does not answer.
bool RequestAt(const QString& path, const QByteArray& req, QByteArray* answer) {
    QLocalSocket sock;
    sock.connectToServer(path);
    if (!sock.waitForConnected(kTimeoutMs)) return false;
    sock.write(req);
    if (!sock.waitForBytesWritten(kTimeoutMs)) return false;
    // Answer: 4-byte length, then the payload.
    QByteArray buf;
    // The answer may arrive in pieces, so buf grows until the length field and the whole payload
    // are there. A length of 0 is still a success, with an empty payload.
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

bool Request(const std::string& className, const QByteArray& req, QByteArray* answer) {
    return RequestAt(SocketPath(className), req, answer);
}

} // namespace

struct WindowClassServer::Impl {
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
    std::string title;
    std::string className;
    std::string error;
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
        // The socket goes before the lock: closing the server removes its socket file, and with
        // the lock already free that could be the file of the next claimant.
        d_->server->close();
        d_->server.reset();
    }
    if (d_->lock) {
        d_->lock->unlock();
        d_->lock.reset();
    }
}

const std::string& WindowClassServer::Error() const {
    return d_->error;
}

bool WindowClassServer::Claim(const std::string& className, const std::string& title) {
    Release();
    d_->error.clear();
    const QString folder = Folder();
    const QString path = folder + QLatin1Char('/') + SocketName(className);
    if (!PrivateFolder(folder)) {
        d_->error = "the folder " + folder.toStdString() + " is not a private folder of this user";
        return false;
    }
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Only a lock whose process is gone counts as stale, however old it is.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError)
            d_->error = "the lock file " + path.toStdString() + ".lock cannot be made";
        return false;
    }
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Must come after the lock is held, because it deletes whatever socket file is at path, even
    // that of a running holder.
    QLocalServer::removeServer(path); // a socket file left by a process that died
    if (!server->listen(path)) {
        d_->error = "the socket " + path.toStdString() + " cannot be made: " + server->errorString().toStdString();
        return false; // the lock goes with this function
    }
    d_->title = title;
    d_->className = className;
    QLocalServer* srv = server.get();
    QObject::connect(srv, &QLocalServer::newConnection, srv, [this, srv] {
        while (QLocalSocket* s = srv->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            auto buf = std::make_shared<QByteArray>();
            QObject::connect(s, &QLocalSocket::readyRead, s, [this, s, buf] {
                *buf += s->readAll();
                // One read can hold several requests or part of one. A complete request is cut off
                // the front and answered in order; an incomplete one returns with its bytes kept
                // in buf for the next readyRead.
                while (!buf->isEmpty()) {
                    const char kind = buf->at(0);
                    QByteArray payload;
                    qsizetype used = 0;
                    if (kind == kFront || kind == kTitle || kind == kClass) {
                        used = 1;
                        if (kind == kFront) {
                            if (OnBringToFront) OnBringToFront();
                        } else {
                            const std::string& text = kind == kTitle ? d_->title : d_->className;
                            payload = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
                        }
                    } else if (kind == kPost) {
                        // Kind byte, msg, wParam and lParam take 1 + 4 + 8 + 8 = 21 bytes, as
                        // PostWindowClassMessage packs them. The answer goes out after OnMessage
                        // has returned, and also when no handler is set.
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
                        // The length of an unknown kind cannot be told, so the next request could
                        // not be found in the stream; the connection is dropped.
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
    // QDir lists sockets as system files, so without QDir::System they would be missing. A socket
    // left by a dead process gives no answer and is passed over.
    for (const QString& name : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (name.endsWith(QStringLiteral(".lock"))) continue;
        // the holder names its class
        QByteArray cls;
        if (RequestAt(dir.filePath(name), QByteArray(1, kClass), &cls)) out.push_back(cls.toStdString());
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
    // An answer of any size but 8 bytes counts as not found, which keeps GetInt within the buffer.
    const bool ok = Request(className, req, &answer) && answer.size() == 8;
    if (found) *found = ok;
    return ok ? GetInt(answer, 0, 8) : 0;
}

} // namespace vkr
