#pragma once
// What a host learns about a filter module without running it: its
// resources (ELF sections ".pipl" and ".aete") and its exported symbols; and
// what a process has loaded.

#include <optional>
#include <string>
#include <vector>

namespace didora::testhost {

/// The bytes of the named section of a 64-bit ELF file; empty optional when
/// the file cannot be read, is not such a file, or has no such section.
std::optional<std::vector<unsigned char>> ReadElfSection(const std::string& path, const std::string& name);

/// Names of the symbols the file exports: defined functions and objects of
/// global or weak binding in its dynamic symbol table. Empty optional when
/// the file cannot be read.
std::optional<std::vector<std::string>> ExportedSymbols(const std::string& path);

/// Paths of the files this process has mapped (from /proc/self/maps), once each.
std::vector<std::string> LoadedFiles();

} // namespace didora::testhost
