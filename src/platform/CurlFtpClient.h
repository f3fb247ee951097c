#pragma once
#include <atomic>
#include <string>

#include "platform/FtpClient.h"

namespace bw {

// FtpClient over libcurl. One control connection per session: the handle is kept between
// calls so every put reuses the logged-in connection. Remote directories follow FTP's CWD
// rule: an absolute directory replaces the current one, a relative one is taken from it.
class CurlFtpClient : public FtpClient {
  public:
    struct Options {
        long connectTimeoutSeconds = 30;
        // A transfer slower than 1 byte per second for this long is given up.
        long stallSeconds = 60;
    };
    CurlFtpClient();
    explicit CurlFtpClient(Options options);
    ~CurlFtpClient() override;
    CurlFtpClient(const CurlFtpClient&) = delete;
    CurlFtpClient& operator=(const CurlFtpClient&) = delete;

    Reply login(const std::string& host, int port, const std::string& user,
                const std::string& password) override;
    Reply changeDir(const std::string& remoteDir) override;
    Reply put(const std::string& localPath, const std::string& remoteName,
              const std::atomic<bool>* cancel = nullptr) override;
    Reply logout() override;
    void abort() override;

    const std::string& currentDir() const { return m_dir; }

  private:
    Reply perform(const std::string& url, const std::atomic<bool>* cancel);
    std::string urlFor(const std::string& dir, const std::string& name) const;
    void reset();

    Options m_options;
    void* m_curl = nullptr; // CURL*
    std::string m_base;     // ftp://host:port/
    std::string m_dir;      // current remote directory, "/"-terminated or empty
    std::string m_lastLine;
    std::atomic<bool> m_abort{false};
    const std::atomic<bool>* m_cancel = nullptr;
};

} // namespace bw
