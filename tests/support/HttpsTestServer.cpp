// The loopback HTTPS server: OpenSSL for the certificate and the TLS side, one thread per connection.
#include "HttpsTestServer.h"

#include "TestSupport.h"
#include "host/UniqueFd.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

// Each deleter lets std::unique_ptr free its OpenSSL object with the matching free function. The
// key, certificate, context and per-connection SSL are then released on every exit path, including
// when fail throws.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct ContextDeleter {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

using Fd = host::UniqueFd;

// Turns an OpenSSL failure into a std::runtime_error. The error carries the caller's step name and
// the text of the earliest error on OpenSSL's error queue.
[[noreturn]] void fail(const std::string& what) {
    char detail[256] = {};
    ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
    throw std::runtime_error("HttpsTestServer: " + what + " (" + detail + ")");
}

// Builds the extension from its textual configuration form, with the certificate as both subject
// and issuer, which the hash subject key identifier needs. X509_add_ext stores its own copy, so
// the built extension is freed here.
void addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) fail("certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// An unlisted status such as 418 still gets a well-formed status line, with the generic word
// Status as its phrase.
const char* reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// SSL_write takes an int length, so a buffer goes out in pieces of at most 64 KiB: a 150000-byte
// body is sent as 65536, 65536 and 18928. The first failed or closed write returns false, and the
// caller stops answering.
bool writeAll(SSL* ssl, const char* data, size_t size) {
    while (size > 0) {
        const int chunk = static_cast<int>(std::min<size_t>(size, 1 << 16));
        const int written = SSL_write(ssl, data, chunk);
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

// Shared by the accept thread, each connection thread and the test's thread. The fields from mutex
// down are read and written only under mutex. The fields above it are set in the constructor or in
// start before the accept thread runs, and are only read by the threads.
struct HttpsTestServer::Impl {
    TempDir dir;
    std::unique_ptr<EVP_PKEY, KeyDeleter> key;
    std::unique_ptr<X509, CertDeleter> cert;
    std::unique_ptr<SSL_CTX, ContextDeleter> context;
    std::filesystem::path certificateFile;
    std::filesystem::path keyFile;

    Fd listener;
    Fd wakeRead, wakeWrite;
    uint16_t port = 0;
    std::thread acceptThread;

    // Mutable so the const accessors can lock it.
    mutable std::mutex mutex;
    // Notified by stop, so answers waiting for neverAnswer or a delay return at once.
    std::condition_variable stopped;
    bool stopping = false;
    Response response;
    // Stays empty until a request line containing a space has been read.
    std::optional<std::string> lastPath;
    size_t requests = 0;
    // Threads are joined only in stop, so the thread of every finished connection stays here until
    // then.
    std::vector<std::thread> connections;
    // Descriptors of connections still being served, kept so stop can shut them down.
    std::set<int> openSockets;

    void makeCertificate() {
        key.reset(EVP_EC_gen("P-256"));
        if (!key) fail("key generation");
        cert.reset(X509_new());
        X509* c = cert.get();
        // Version value 2 means an X.509 v3 certificate, which the extensions added below require.
        X509_set_version(c, 2);
        // The serial comes from the monotonic clock, masked to 31 bits so it is never negative.
        ASN1_INTEGER_set(X509_get_serialNumber(c), static_cast<long>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff));
        // Valid from an hour ago to a day ahead, so a small clock difference with the client does
        // not make it not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(c), -3600);
        X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
        X509_set_pubkey(c, key.get());
        X509_NAME* name = X509_get_subject_name(c);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tavrin test server"), -1, -1, 0);
        // Issuer equals subject, so the certificate signs itself and a client trusts it directly
        // through caFile.
        X509_set_issuer_name(c, name);
        addExtension(c, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(c, NID_key_usage, "critical,digitalSignature,keyCertSign");
        addExtension(c, NID_subject_key_identifier, "hash");
        addExtension(c, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        if (X509_sign(c, key.get(), EVP_sha256()) == 0) fail("signing");

        certificateFile = dir.path() / "server-ca.pem";
        FILE* out = std::fopen(certificateFile.c_str(), "w");
        if (!out) throw std::runtime_error("HttpsTestServer: cannot write " + certificateFile.string());
        PEM_write_X509(out, c);
        std::fclose(out);
        keyFile = dir.path() / "server-key.pem";
        if (FILE* keyOut = std::fopen(keyFile.c_str(), "w")) {
            PEM_write_PrivateKey(keyOut, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
            std::fclose(keyOut);
        }

        // SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take their own references. The
        // context then lives as long as the server.
        context.reset(SSL_CTX_new(TLS_server_method()));
        if (!context) fail("TLS context");
        if (SSL_CTX_use_certificate(context.get(), c) != 1 || SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1)
            fail("TLS credentials");
    }

    // Waits on the listener and the wake pipe together, so the single byte stop writes ends the
    // wait even when no client connects. A signal interruption just polls again; any other poll
    // failure ends the loop.
    void acceptLoop() {
        while (true) {
            pollfd fds[2] = {{listener.get(), POLLIN, 0}, {wakeRead.get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // The wake pipe wins over a pending connection, so no new connection is taken once
            // stop has written its byte.
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            int socket = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0) continue;
            // stopping is read under the lock stop takes to shut down the open sockets. A socket
            // accepted after that shutdown would not be shut down, so it is closed here instead of
            // being served.
            std::lock_guard lock(mutex);
            if (stopping) {
                ::close(socket);
                return;
            }
            openSockets.insert(socket);
            // The socket is registered before its thread starts, and both happen under the lock.
            // stop therefore either finds the socket in openSockets or finds stopping set on the
            // next accept.
            connections.emplace_back([this, socket] { serve(socket); });
        }
    }

    // Owns the socket from here on: it runs the TLS handshake, answers at most one request, then
    // removes the socket from openSockets.
    void serve(int socket) {
        Fd owned(socket);
        // A client that never sends its request does not hold the thread for ever.
        timeval readTimeout{10, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &readTimeout, sizeof readTimeout);
        // A failed handshake, for example from a client that rejects the certificate, skips the
        // answer but still deregisters the socket.
        std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(context.get()));
        if (ssl && SSL_set_fd(ssl.get(), socket) == 1 && SSL_accept(ssl.get()) == 1) answer(ssl.get());
        // lock is destroyed before ssl and owned. The socket therefore leaves openSockets while
        // its descriptor is still open, and stop never shuts down a number the system has already
        // reused.
        std::lock_guard lock(mutex);
        openSockets.erase(socket);
    }

    // Reads until the blank line that ends the headers arrives or 64 KiB have come, whichever is
    // first. Any request body is ignored, and a read error or closed connection ends the answer
    // with nothing sent.
    void answer(SSL* ssl) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < (64u << 10)) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) return;
            request.append(buffer, static_cast<size_t>(n));
        }
        // The request target is the text between the first two spaces, so GET /a?b=1 HTTP/1.1
        // gives /a?b=1. With one space, the rest of the line is taken. With none, the request is
        // counted but lastPath keeps its earlier value.
        const size_t lineEnd = request.find("\r\n");
        const std::string line = request.substr(0, lineEnd);
        const size_t first = line.find(' ');
        const size_t second = line.find(' ', first + 1);
        // The response is copied under the lock, so a setResponse during a slow answer affects
        // only requests read afterwards.
        Response canned;
        {
            std::lock_guard lock(mutex);
            if (first != std::string::npos) lastPath = line.substr(first + 1, second - first - 1);
            ++requests;
            canned = response;
        }
        // Both waits use the stopped condition with stopping as their predicate, so stop cuts them
        // short. A delay that stop interrupts sends nothing.
        if (canned.neverAnswer || canned.delaySeconds > 0) {
            std::unique_lock lock(mutex);
            auto done = [this] { return stopping; };
            if (canned.neverAnswer) {
                stopped.wait(lock, done);
                return;
            }
            if (stopped.wait_for(lock, std::chrono::duration<double>(canned.delaySeconds), done)) return;
        }
        // A streamed answer declares streamedBytes as its length; otherwise the body's size is
        // used. With declareLength false no length is sent, and Connection: close lets the client
        // take the closed connection as the body's end.
        const uint64_t length = canned.streamedBytes ? canned.streamedBytes : canned.body.size();
        std::string head = "HTTP/1.1 " + std::to_string(canned.status) + " " + reasonPhrase(canned.status) + "\r\n" +
                           "Content-Type: " + canned.contentType + "\r\n" + "Connection: close\r\n";
        if (canned.declareLength) head += "Content-Length: " + std::to_string(length) + "\r\n";
        for (const auto& header : canned.headers) head += header + "\r\n";
        head += "\r\n";
        if (!writeAll(ssl, head.data(), head.size())) return;
        // Streams spaces in 64 KiB pieces, checking stopping before each piece so stop ends a
        // large transfer between pieces. For example, 200000 bytes go out as three pieces of 65536
        // and one of 3392.
        if (canned.streamedBytes) {
            const std::string chunk(1 << 16, ' ');
            for (uint64_t sent = 0; sent < canned.streamedBytes;) {
                {
                    std::lock_guard lock(mutex);
                    if (stopping) return;
                }
                const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), canned.streamedBytes - sent));
                if (!writeAll(ssl, chunk.data(), n)) return;
                sent += n;
            }
        } else if (!writeAll(ssl, canned.body.data(), canned.body.size())) {
            return;
        }
        // The TLS close notify is sent only after a complete answer. Every early return leaves
        // closing the socket to serve.
        SSL_shutdown(ssl);
    }
};

// The certificate is made at construction, so caFile and keyFile are valid before start, and also
// for a server that is never started.
HttpsTestServer::HttpsTestServer() : impl_(std::make_unique<Impl>()) { impl_->makeCertificate(); }

HttpsTestServer::~HttpsTestServer() { stop(); }

void HttpsTestServer::start() {
    // A client that goes away mid-answer must not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    // A proxy configured in the environment must not carry requests meant for this loopback server.
    for (const char* variable : {"no_proxy", "NO_PROXY"}) {
        const char* current = std::getenv(variable);
        std::string list = current && *current ? std::string(current) + "," : std::string();
        ::setenv(variable, (list + "127.0.0.1,localhost").c_str(), 1);
    }
    Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) throw std::runtime_error("HttpsTestServer: socket");
    const int yes = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 16) != 0)
        throw std::runtime_error("HttpsTestServer: cannot listen on 127.0.0.1");
    socklen_t size = sizeof address;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size);
    // The wake pipe is how stop gets the accept thread out of poll.
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error("HttpsTestServer: pipe");
    impl_->wakeRead = Fd(wake[0]);
    impl_->wakeWrite = Fd(wake[1]);
    impl_->port = ntohs(address.sin_port);
    impl_->listener = std::move(listener);
    // Everything acceptLoop reads is stored before its thread starts.
    impl_->acceptThread = std::thread([this] { impl_->acceptLoop(); });
}

// Sets stopping and shuts down open sockets under the lock, so blocked reads and writes return,
// then wakes waiting answers and the accept loop. It joins the accept thread so no new connection
// thread can appear, then joins the connection threads. Returns at once when start never ran or
// stop already ran, because the joined accept thread is no longer joinable.
void HttpsTestServer::stop() {
    if (!impl_->acceptThread.joinable()) return;
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        // Unblocks reads and writes of connections that are still open.
        for (int socket : impl_->openSockets) ::shutdown(socket, SHUT_RDWR);
    }
    impl_->stopped.notify_all();
    const char byte = 0;
    [[maybe_unused]] auto ignored = ::write(impl_->wakeWrite.get(), &byte, 1);
    impl_->acceptThread.join();
    {
        std::lock_guard lock(impl_->mutex);
        // The threads are swapped out under the lock but joined without it, because each
        // connection thread takes the lock as it ends.
        connections.swap(impl_->connections);
    }
    for (auto& thread : connections) thread.join();
    impl_->listener.reset();
}

uint16_t HttpsTestServer::port() const { return impl_->port; }

std::string HttpsTestServer::hostAndPort() const { return "127.0.0.1:" + std::to_string(impl_->port); }

std::filesystem::path HttpsTestServer::caFile() const { return impl_->certificateFile; }

std::filesystem::path HttpsTestServer::keyFile() const { return impl_->keyFile; }

// Each answer copies the response once its request has been read, so this affects requests read
// after the call.
void HttpsTestServer::setResponse(Response response) {
    std::lock_guard lock(impl_->mutex);
    impl_->response = std::move(response);
}

std::optional<std::string> HttpsTestServer::lastRequestPath() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lastPath;
}

size_t HttpsTestServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

} // namespace testsupport
