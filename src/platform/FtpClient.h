#pragma once
#include <atomic>
#include <functional>
#include <string>

namespace bw {

// An FTP session: log in, change directory, put files, log out.
class FtpClient {
public:
    virtual ~FtpClient() = default;
    struct Reply {
        bool ok = false;
        int code = 0;          // last FTP reply code, 0 when none (e.g. connection failed)
        std::string text;      // server reply or error text
    };
    // Server replies and errors as they happen.
    std::function<void(const std::string&)> onReply;
    virtual Reply login(const std::string& host, int port, const std::string& user, const std::string& password) = 0;
    virtual Reply changeDir(const std::string& remoteDir) = 0;
    virtual Reply put(const std::string& localPath, const std::string& remoteName,
                      const std::atomic<bool>* cancel = nullptr) = 0;
    virtual Reply logout() = 0;
    virtual void abort() = 0;
};

} // namespace bw
