#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Text as the tests read it: a file whole, its lines and words, and counts of
// lines or passages in it.
namespace kztest {

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& p);

// The lines of text, without their line ends; a last line without one counts.
std::vector<std::string> linesOf(const std::string& text);
// The lines of a file; none when it cannot be read.
std::vector<std::string> fileLines(const std::filesystem::path& p);

// The words of a line, split at white space.
std::vector<std::string> words(const std::string& line);

// The lines of text that start with prefix, in order.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix);
// How many of lines start with prefix.
int countStartingWith(const std::vector<std::string>& lines, const std::string& prefix);

// How often part occurs in text, overlapping occurrences included.
int countOccurrences(const std::string& text, const std::string& part);

}  // namespace kztest
