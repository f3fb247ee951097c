/*
 * Builds a 256-entry byte permutation from the key, then walks two indices through it to make one
 * keystream byte per input byte and XORs that byte into the output.
 */
#include "app/RC4Crypt.h"

#include <array>
#include <cstdint>
#include <utility>

namespace bw {

std::string RC4Crypt(std::string_view text, std::string_view key) {
    std::array<std::uint8_t, 256> S{};
    for (std::size_t i = 0; i < S.size(); ++i)
        S[i] = static_cast<std::uint8_t>(i);
    unsigned a = 0;
    for (size_t j = 0; j < 256; ++j) {
        std::uint8_t k = key.empty() ? 0 : static_cast<std::uint8_t>(key[j % key.size()]);
        a = (a + S[j] + k) & 0xff;
        std::swap(S[j], S[a]);
    }
    std::string out(text.size(), '\0');
    unsigned k = 0, b = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        k = (k + 1) & 0xff;
        b = (b + S[k]) & 0xff;
        std::swap(S[k], S[b]);
        // The sum wraps mod 256, and the swap above changes S for every later byte, so each
        // position gets a different pad.
        std::uint8_t pad = S[(S[k] + S[b]) & 0xff];
        out[i] = static_cast<char>(static_cast<std::uint8_t>(text[i]) ^ pad);
    }
    return out;
}

} // namespace bw
