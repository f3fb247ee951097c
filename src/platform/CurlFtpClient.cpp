/*
 * Implements FtpClient on one libcurl easy handle that login creates and reset frees, so the
 * control connection stays open across changeDir and put. Each call sets the options it needs and
 * goes through perform. perform hooks curl's debug output to capture the server's reply lines and
 * its progress callback to honour cancel and abort, then unhooks them. Remote URLs are built from
 * m_base, the remembered directory and the escaped name, and the other calls answer "not logged
 * in" until a login succeeds.
 */
#include "platform/CurlFtpClient.h"

#include <cstdio>
#include <curl/curl.h>
#include <sys/stat.h>

namespace bw {

namespace {

CURL* H(void* p) {
    return static_cast<CURL*>(p);
}

// Only header lines received from the server are wanted; each is stripped of its line ending, kept
// as the last reply line and passed to onReply when that is set.
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_IN) return 0;
    auto* self = static_cast<std::pair<std::function<void(const std::string&)>*, std::string*>*>(user);
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    *self->second = line;
    if (*self->first) (*self->first)(line);
    return 0;
}

struct ProgressCtx {
    const std::atomic<bool>* cancel;
    const std::atomic<bool>* abort;
};

// Nonzero makes curl stop with CURLE_ABORTED_BY_CALLBACK; cancel belongs to one call and may be
// null, abort is the client's own flag.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* c = static_cast<ProgressCtx*>(user);
    return ((c->cancel && c->cancel->load()) || c->abort->load()) ? 1 : 0;
}

// Upload source reading straight from the open file; a return of 0 at end of file ends the upload.
size_t OnRead(char* buf, size_t size, size_t n, void* user) {
    return std::fread(buf, size, n, static_cast<std::FILE*>(user));
}

// Accepts and drops any body bytes rather than letting curl print them.
size_t OnDiscard(char*, size_t size, size_t n, void*) {
    return size * n;
}

// Percent-encodes each "/"-separated piece; an absolute path starts with %2F so the server
// sees it from its root rather than from the login directory.
std::string EncodePath(CURL* curl, const std::string& path) {
    std::string out;
    size_t i = 0;
    if (!path.empty() && path[0] == '/') {
        out = "%2F";
        i = 1;
    }
    // The condition is <= so that the piece after the last "/" is handled too: "/a b/c/" gives
    // "%2F", then "a%20b/", then "c/", and a final empty piece adds nothing.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string piece = path.substr(i, j - i);
        if (!piece.empty()) {
            char* esc = curl_easy_escape(curl, piece.c_str(), static_cast<int>(piece.size()));
            out += esc ? esc : "";
            curl_free(esc);
        }
        if (j < path.size()) out += '/';
        i = j + 1;
    }
    return out;
}

} // namespace

CurlFtpClient::CurlFtpClient() : CurlFtpClient(Options{}) {}
CurlFtpClient::CurlFtpClient(Options options) : m_options(options) {}
CurlFtpClient::~CurlFtpClient() {
    reset();
}

void CurlFtpClient::reset() {
    if (m_curl) curl_easy_cleanup(H(m_curl));
    m_curl = nullptr;
    m_dir.clear();
}

// The trailing "/" marks the directory part for curl, and the escaped name follows it; an empty
// name leaves a bare directory URL.
std::string CurlFtpClient::urlFor(const std::string& dir, const std::string& name) const {
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    std::string url = m_base + EncodePath(H(m_curl), path);
    if (!name.empty()) {
        char* esc = curl_easy_escape(H(m_curl), name.c_str(), static_cast<int>(name.size()));
        url += esc ? esc : "";
        curl_free(esc);
    }
    return url;
}

FtpClient::Reply CurlFtpClient::perform(const std::string& url, const std::atomic<bool>* cancel) {
    CURL* c = H(m_curl);
    Reply r;
    // One pointer carries both onReply and the place for the last reply line to the debug
    // callback.
    std::pair<std::function<void(const std::string&)>*, std::string*> dbg{&onReply, &m_lastLine};
    ProgressCtx pc{cancel, &m_abort};
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Verbose mode is what makes curl call the debug callback with the server's header lines.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &dbg);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &pc);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    m_lastLine.clear();
    CURLcode rc = curl_easy_perform(c);
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    r.code = static_cast<int>(code);
    r.ok = rc == CURLE_OK;
    if (r.ok) {
        r.text = m_lastLine;
    } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
        r.text = "Transfer aborted";
    } else {
        r.text = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        // The server's own words say more than curl's summary of them.
        if (code >= 400 && !m_lastLine.empty()) r.text = m_lastLine;
    }
    // Leave the handle without pointers into this frame.
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    return r;
}

FtpClient::Reply CurlFtpClient::login(const std::string& host, int port, const std::string& user,
                                      const std::string& password) {
    reset();
    m_abort = false;
    m_curl = curl_easy_init();
    if (!m_curl) return {false, 0, "cannot start the FTP client"};
    CURL* c = H(m_curl);
    std::string hostPart = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    m_base = "ftp://" + hostPart + ":" + std::to_string(port) + "/";
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, m_options.connectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, m_options.stallSeconds);
    // SINGLECWD has curl change to the whole directory path in one CWD before acting on the file
    // name.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    // Keep ".." pieces of include paths for the server to resolve.
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnDiscard);
    // With no body the request only connects, logs in and reaches the base path, which tests the
    // credentials.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    Reply r = perform(m_base, nullptr);
    // A failed login leaves no handle behind, so later calls answer "not logged in".
    if (!r.ok) reset();
    return r;
}

FtpClient::Reply CurlFtpClient::changeDir(const std::string& remoteDir) {
    if (!m_curl) return {false, 0, "not logged in"};
    std::string next;
    // An empty or absolute directory replaces the current one, as does any directory before the
    // first successful change; otherwise it is appended, so "out" after "/pub/" gives "/pub/out/".
    if (remoteDir.empty() || remoteDir[0] == '/' || m_dir.empty())
        next = remoteDir;
    else
        next = m_dir + remoteDir;
    if (!next.empty() && next.back() != '/') next += '/';
    m_abort = false;
    curl_easy_setopt(H(m_curl), CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(H(m_curl), CURLOPT_NOBODY, 1L);
    Reply r = perform(urlFor(next, {}), nullptr);
    // The directory is remembered only once the server has accepted it.
    if (r.ok) m_dir = next;
    return r;
}

FtpClient::Reply CurlFtpClient::put(const std::string& localPath, const std::string& remoteName,
                                    const std::atomic<bool>* cancel) {
    if (!m_curl) return {false, 0, "not logged in"};
    std::FILE* f = std::fopen(localPath.c_str(), "rb");
    if (!f) return {false, 0, "cannot open " + localPath};
    struct stat st {};
    // A size that cannot be read is passed to curl as -1, meaning unknown.
    if (::fstat(fileno(f), &st) != 0) st.st_size = -1;
    CURL* c = H(m_curl);
    m_abort = false;
    // NOBODY left on by login or changeDir must be cleared for the upload to send data.
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(c, CURLOPT_READDATA, f);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
    Reply r = perform(urlFor(m_dir, remoteName), cancel);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
    std::fclose(f);
    return r;
}

FtpClient::Reply CurlFtpClient::logout() {
    // Cleaning the handle sends QUIT on the open control connection.
    reset();
    return {true, 221, {}};
}

// Only sets the flag, which the progress callback of a running transfer sees. Every login,
// changeDir and put clears it first, so an abort between calls has no effect.
void CurlFtpClient::abort() {
    m_abort = true;
}

} // namespace bw
