#include "Unit_DESCrypt.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Splits the input at its first 0xFF byte into a hex text and a key text. Whatever they hold, DesDecryptHex
// must return normally with a result that holds no zero byte; a well-formed hex text of whole blocks must
// also survive a round trip through DesEncryptHex.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\xFF');
    const std::string hex = input.substr(0, split);
    const std::string key = split == std::string::npos ? std::string("9081726") : input.substr(split + 1);

    std::string result = "sentinel";
    DesDecryptHex(hex, key, result);
    if (result.find('\0') != std::string::npos)
        std::abort();
    if (!result.empty()) {
        std::string again;
        DesDecryptHex(DesEncryptHex(result, key), key, again);
        if (again != result)
            std::abort();
    }
    return 0;
}
