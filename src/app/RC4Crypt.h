#pragma once
#include <string>
#include <string_view>

namespace bw {

// The RC4 stream cipher over single-byte character codes, keyed by the text key (repeated to 256
// bytes). Symmetric: the same call encrypts and decrypts. The result has the length of the input
// and may hold any byte 0..255. An empty key acts as a key of zero bytes.
std::string RC4Crypt(std::string_view text, std::string_view key);

} // namespace bw
