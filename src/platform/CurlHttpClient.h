#pragma once
#include <cstdint>
#include <string>

#include "platform/HttpClient.h"

namespace bw {

// HttpClient over libcurl. Certificates are verified, redirects followed up to a limit, and a
// transfer that stalls is given up rather than blocking for ever.
class CurlHttpClient : public HttpClient {
  public:
    struct Options {
        long connectTimeoutSeconds = 30;
        // A transfer slower than lowSpeedBytes per second for lowSpeedSeconds is abandoned.
        long lowSpeedBytes = 1;
        long lowSpeedSeconds = 60;
        long maxRedirects = 5;
        // Bodies larger than this are refused; rule sets are a few megabytes.
        std::int64_t maxBodyBytes = std::int64_t(512) * 1024 * 1024;
        // A CA bundle (PEM) used in place of the system's default bundle file; empty for the default.
        std::string caBundle;
        std::string userAgent = "Brackwell";
    };

    CurlHttpClient();
    explicit CurlHttpClient(Options options);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    // http, https and ftp answer by URL; file:// reads a local file (its status stays 0).
    // A non-2xx HTTP answer comes back with ok false and its status and body.
    HttpResult get(const std::string& url, const Progress& progress = {},
                   const std::atomic<bool>* cancel = nullptr) override;

  private:
    Options m_options;
};

} // namespace bw
