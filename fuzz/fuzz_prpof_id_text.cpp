// The stored partial-reconfiguration identifier texts over any bytes: a
// 32-bit identifier reads only from "0x" (either case) and 8 hexadecimal
// digits and writes back to the same value; a digest reads only from empty
// text or 64 hexadecimal digits, into 32 bytes that write back to the same
// digits.
#include "fuzz_support.h"

#include "fitter/gande/gande_pr_pof_utility.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    const std::string text = fuzz_text(data, size);
    std::uint32_t id = 0;
    if (GANDE_PR_POF_UTILITY::parse_prpof_id_text(text, &id) == nullptr) {
        char again[16];
        std::snprintf(again, sizeof again, "0x%08x", id);
        std::uint32_t reread = ~id;
        if (GANDE_PR_POF_UTILITY::parse_prpof_id_text(again, &reread) != nullptr || reread != id) std::abort();
        const std::size_t digits = text.size() >= 2 && (text[1] == 'x' || text[1] == 'X') ? text.size() - 2 : text.size();
        if (digits != 8) std::abort();
    }
    std::string bytes;
    if (GANDE_PR_POF_UTILITY::parse_digest_text(text, &bytes)) {
        if (bytes.size() != (text.empty() ? 0u : 32u)) std::abort();
        std::string hex;
        for (char b : bytes) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(b));
            hex += two;
        }
        for (std::size_t i = 0; i < text.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text[i])) != hex[i]) std::abort();
    }
    return 0;
}
