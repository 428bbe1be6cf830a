// Line numbers of the test plug-ins' marked lines ("// FAULT-LINE"), read
// from their sources so the expectations follow the code.
#ifndef VELDRAKE_TESTS_LAB_DEBUG_SOURCE_MARKERS_H
#define VELDRAKE_TESTS_LAB_DEBUG_SOURCE_MARKERS_H

#include <fstream>
#include <string>
#include <vector>

// Every line of `path` that ends in "// marker", 1-based.
inline std::vector<int> MarkedLines(const std::string& path, const std::string& marker) {
    std::ifstream in(path);
    std::vector<int> lines;
    const std::string comment = "// " + marker;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (text.size() >= comment.size() &&
            text.compare(text.size() - comment.size(), comment.size(), comment) == 0)
            lines.push_back(number);
    }
    return lines;
}

#endif
