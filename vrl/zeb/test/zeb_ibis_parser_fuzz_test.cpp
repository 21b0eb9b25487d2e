// Broken board descriptions made from the samples (truncated, bytes changed,
// lines doubled or dropped, overlong texts) and nested or circular include
// chains of the scanner base: every case ends in success or in an error
// naming the file and a line of it, and a failed read leaves the library as
// it was.
#include "zeb_ebd_test_support.h"

#include "vrl/zeb/zeb_scanner_base.h"
#include "zeb_text_mutants.h"

#include <algorithm>
#include <random>
#include <sstream>

namespace {

using ZebEbdFuzz = ZebEbdTest;

TEST_F(ZebEbdFuzz, MutatedSamplesEndInSuccessOrAnErrorWithFileAndLine)
{
    std::mt19937 random(20261214);
    int failures = 0;
    int cases = 0;
    for (const char* sample : {"board_a.ebd", "board_b.ebd"}) {
        for (const auto& [name, text] : zeb_text_mutants(zeb_read_file(zeb_ebd_sample(sample)), random)) {
            ++cases;
            const std::string file = write(text);
            const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
            WERBO_WAVSIM_LIBRARY library;
            ASSERT_NE(werbo_wavsim_create_sub_circuit(&library, "OLD"), nullptr);
            ZEB_IBIS_PARSER parser(&library);
            std::ostringstream out;
            parser.set_output_stream(&out);
            if (parser.parse(file)) {
                EXPECT_NE(library.get_sub_circuit("OLD"), nullptr) << sample << ": " << name;
                continue;
            }
            ++failures;
            EXPECT_EQ(parser.get_error_file(), file) << sample << ": " << name;
            EXPECT_GE(parser.get_error_line(), 1) << sample << ": " << name;
            EXPECT_LE(parser.get_error_line(), lines) << sample << ": " << name;
            EXPECT_FALSE(parser.get_error_text().empty()) << sample << ": " << name;
            EXPECT_EQ(zeb_ebd_describe(library), std::vector<std::string>{"OLD ports"}) << sample << ": " << name;
            std::filesystem::remove(file);
        }
    }
    // The mutants are no mere noise: many of them break the files.
    EXPECT_GT(failures, cases / 4);
    EXPECT_LT(failures, cases);
}

// A scanner of words in which "include NAME" reads the named file; used to
// test the include stack every scanner shares.
class WORD_SCANNER : public ZEB_SCANNER_BASE {
public:
    using ZEB_SCANNER_BASE::ZEB_SCANNER_BASE;
    t_token next_token(ZEB_TOKEN_DATA* data) override
    {
        for (;;) {
            begin_token();
            if (end_of_input()) return TOKEN_EOF;
            const int c = look(0);
            if (c == ' ' || c == '\n') {
                take(1);
                continue;
            }
            while (look(0) > ' ') take(1);
            if (text() == "include") {
                begin_token();
                while (look(0) == ' ') take(1);
                begin_token();
                while (look(0) > ' ') take(1);
                push_include(text());
                continue;
            }
            copy_text(data);
            return TOKEN_NAME;
        }
    }
};

// Words of FILE and its includes, or the fatal error as "file:line: what".
std::string scan(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    WORD_SCANNER scanner(&in, file);
    ZEB_TOKEN_DATA data;
    std::string words;
    try {
        while (scanner.next_token(&data) == TOKEN_NAME) words += std::string(data.sval) + " ";
    } catch (const ZEB_SCAN_ERROR& e) {
        return std::filesystem::path(e.file()).filename().string() + ":" + std::to_string(e.line()) + ": " + e.what();
    }
    return words;
}

TEST_F(ZebEbdFuzz, IncludesNestBoundedAndNeverRepeatAFile)
{
    const std::filesystem::path dir(folder());
    std::filesystem::create_directories(dir / "sub");
    const auto put = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    // A chain of files each including the next, relative to its own folder.
    for (int i = 0; i < 10; ++i)
        put("sub/d" + std::to_string(i), "a" + std::to_string(i) + " include d" + std::to_string(i + 1) + "\nz" +
                                            std::to_string(i) + "\n");
    put("sub/d10", "a10 end10\n");
    put("top", "t0 include sub/d0\nt1\n");
    put("self", "s0\ninclude self\n");
    put("ring_a", "ra include ring_b\n");
    put("ring_b", "rb\n\ninclude ring_a\n");
    put("missing", "m0\ninclude nowhere\n");

    const struct {
        const char* file;
        std::string result;
    } cases[] = {
        // Ten files below the first; each including file goes on after the
        // included one.
        {"sub/d0", "a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 end10 z9 z8 z7 z6 z5 z4 z3 z2 z1 z0 "},
        {"top", "d9:1: include files nest deeper than 10 files at 'd10'"},
        {"self", "self:2: include file 'self' is already being read"},
        {"ring_a", "ring_b:3: include file 'ring_a' is already being read"},
        {"missing", "missing:2: Unable to open include file nowhere"},
    };
    for (const auto& c : cases) EXPECT_EQ(scan((dir / c.file).string()), c.result) << c.file;
}

} // namespace
