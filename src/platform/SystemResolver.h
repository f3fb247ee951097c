#pragma once
#include "platform/Resolver.h"

namespace bw {

// The operating system's resolver (getaddrinfo/getnameinfo), IPv4 only.
class SystemResolver : public Resolver {
  public:
    std::string addrByName(const std::string& host) override;
    std::string nameByAddr(const std::string& addr) override;
};

} // namespace bw
