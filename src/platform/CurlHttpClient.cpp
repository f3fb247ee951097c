/*
 * Implements HttpClient::get with a fresh libcurl easy handle for each call, set up from Options
 * and freed before the result is built. A Transfer record shared by the write and progress
 * callbacks collects the body, enforces the size limit and notes a cancel. get reads those flags
 * afterwards to choose the error text.
 */
#include "platform/CurlHttpClient.h"

#include <curl/curl.h>

#include <utility>

#include "app/Text.h"

namespace bw {

namespace {

struct Transfer {
    std::string* body = nullptr;
    const HttpClient::Progress* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::int64_t maxBytes = 0;
    bool tooLarge = false;
    bool cancelled = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The check counts the body held so far plus this chunk, so an answer that announces no length
    // is stopped too: with a limit of 10, 8 bytes held and 4 arriving gives 12 > 10.
    if (t->maxBytes > 0 && std::int64_t(t->body->size() + n) > t->maxBytes) {
        t->tooLarge = true;
        return 0; // makes curl stop with a write error
    }
    t->body->append(data, n);
    return n;
}

// curl passes the total to download before the bytes received; the Progress callback takes them
// the other way round.
int OnProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->cancel && t->cancel->load()) {
        t->cancelled = true;
        return 1; // aborts the transfer
    }
    if (t->progress && *t->progress) (*t->progress)(received, total);
    return 0;
}

bool IsHttpScheme(const std::string& url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

} // namespace

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options{}) {}

CurlHttpClient::CurlHttpClient(Options options) : m_options(std::move(options)) {
    // Reference-counted by libcurl; paired with the cleanup in the destructor.
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

CurlHttpClient::~CurlHttpClient() {
    curl_global_cleanup();
}

HttpResult CurlHttpClient::get(const std::string& url, const Progress& progress,
                               const std::atomic<bool>* cancel) {
    HttpResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = "Could not start an HTTP transfer";
        return result;
    }
    Transfer t;
    t.body = &result.body;
    t.progress = &progress;
    t.cancel = cancel;
    t.maxBytes = m_options.maxBodyBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // ftp, ftps and file are accepted only for the URL given.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps,file");
    // A redirect may never lead to a local file.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, m_options.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_options.caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, m_options.caBundle.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, m_options.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, m_options.lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, m_options.lowSpeedSeconds);
    // curl refuses up front an answer whose announced length is too large; OnData catches any that
    // announce none.
    if (m_options.maxBodyBytes > 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_options.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, m_options.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    result.status = status;
    // A cancel is checked first, since curl then also fails with its own abort code.
    if (t.cancelled) {
        result.cancelled = true;
        result.error = "Cancelled";
        return result;
    }
    if (rc != CURLE_OK) {
        if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            result.error = "The answer is larger than " + std::to_string(m_options.maxBodyBytes) + " bytes";
        else
            result.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
        return result;
    }
    // Only http and https answers carry a status to judge; an ftp or file transfer that curl
    // finished counts as ok.
    if (IsHttpScheme(url)) {
        result.ok = status >= 200 && status <= 299;
        if (!result.ok) result.error = "HTTP status " + std::to_string(status);
    } else {
        result.ok = true;
    }
    return result;
}

} // namespace bw
