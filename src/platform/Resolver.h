#pragma once
#include <string>

namespace bw {

// IPv4 forward and reverse name look-up.
class Resolver {
public:
    virtual ~Resolver() = default;
    // Dotted IPv4 address of a host name; empty when it does not resolve.
    virtual std::string addrByName(const std::string& host) = 0;
    // Host name of a dotted address; empty when there is none.
    virtual std::string nameByAddr(const std::string& addr) = 0;
};

} // namespace bw
