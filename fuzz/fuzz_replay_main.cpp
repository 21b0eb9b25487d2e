// Feeds files to a fuzz target without libFuzzer, so that the normal build
// replays every saved input (corpus, seeds, past crashes) as a test: a crash
// once found stays fixed. Arguments are files or folders (every file in a
// folder, in name order); a folder that does not exist is skipped.
#include "fuzz_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        fs::path given(argv[i]);
        std::error_code ec;
        if (fs::is_directory(given, ec)) {
            std::vector<fs::path> inside;
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(given, ec))
                if (entry.is_regular_file()) inside.push_back(entry.path());
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        } else if (fs::is_regular_file(given, ec)) {
            files.push_back(given);
        }
    }
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::cout << "replayed " << files.size() << " inputs\n";
    return files.empty() ? 1 : 0;
}
