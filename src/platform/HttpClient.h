#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace bw {

struct HttpResult {
    bool ok = false;        // transport worked and the status is 2xx
    long status = 0;        // HTTP status, 0 when no answer arrived
    std::string body;       // bytes of the answer
    std::string error;      // transport error text, empty when none
    bool cancelled = false;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // progress(received, total) with total 0 when unknown; cancel is polled during the transfer.
    using Progress = std::function<void(std::int64_t received, std::int64_t total)>;
    virtual HttpResult get(const std::string& url, const Progress& progress = {},
                           const std::atomic<bool>* cancel = nullptr) = 0;
};

} // namespace bw
