// Build tool: packs the installer's payload archives and writes the source
// file that compiles them into the installer.
//
//   didora_payload_packer pack <manifest> <archive.zip> <depfile>
//   didora_payload_packer embed <out.cpp> <NAME>[@<TYPE>]=<file>...  (TYPE_ZIP_FILE unless given)
//
// A manifest has one item a line, fields separated by tabs:
//
//   file  <mode>  <source file>    <name in the archive>
//   tree  <mode>  <source folder>  <prefix in the archive>  <pattern>[|<pattern>...]
//
// (mode in octal). A tree takes every file below the folder whose name
// matches one of the patterns ("*.f1s"), in byte order of their paths. Every
// folder above a file gets its own folder entry, before the first entry
// inside it. The depfile names every source file and folder, so the archive
// is made again when one changes, appears or goes.

#include "setup/common/ZipWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using didora::setup::ZipWriter;
using didora::setup::ZipWriterEntry;

namespace {

// One file to be packed. Folders have no Item of their own: Pack derives their entries from the
// slashes in the names.
struct Item {
    std::string name; // in the archive
    fs::path source;
    // Permission bits alone; Pack adds the file type when it writes the entry. Both kinds of
    // manifest line set it from their mode field.
    mode_t mode = 0644;
};

// Ends the program with status 1, so callers need no error path after it. std::exit does not
// unwind the stack: when a write fails, the ".part" file can stay behind, but the real output has
// not been touched.
[[noreturn]] void Fail(const std::string& message)
{
    std::cerr << "didora_payload_packer: " << message << "\n";
    std::exit(1);
}

// Empty fields in the middle are kept, an empty one at the end is not: "a,,b" split at commas
// gives "a", "" and "b", while "a," gives just "a". Empty text gives no parts at all. Pack's field
// counts rest on this.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// Reads the whole file into memory, byte for byte. An empty file gives an empty string and is no
// error.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot read " + path.string());
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

// Whole seconds since the epoch. stat follows symbolic links, so a link gives the time of the file
// it points to.
int64_t ModificationTime(const fs::path& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        Fail("cannot read " + path.string());
    return int64_t(st.st_mtime);
}

std::string DepfileEscaped(const std::string& path)
{
    std::string out;
    for (const char c : path) {
        if (c == ' ' || c == '#' || c == '\\')
            out.push_back('\\');
        if (c == '$')
            out.push_back('$');
        out.push_back(c);
    }
    return out;
}

// Writes beside the target and then renames, so the target holds either its old content or the new
// one. The temporary file shares the target's folder, which keeps the rename within one file
// system.
void WriteAtomically(const fs::path& path, const std::string& bytes)
{
    const fs::path temporary = path.string() + ".part";
    {
        // The inner scope closes the stream, and so flushes it, before the file is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out)
            Fail("cannot write " + temporary.string());
    }
    fs::rename(temporary, path);
}

// Works in two passes: the manifest is first turned into a list of items and dependencies, then
// the items are written in that order. The depfile comes last, after the archive is in place.
int Pack(const fs::path& manifest, const fs::path& archive, const fs::path& depfile)
{
    std::vector<Item> items;
    // The manifest comes first among the dependencies, so editing it also makes the archive again.
    std::vector<std::string> dependencies{fs::absolute(manifest).string()};
    std::istringstream lines(ReadFile(manifest));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        const std::vector<std::string> f = Split(line, '\t');
        // Four fields are enough for "file"; "tree" needs a fifth for its patterns, which is
        // checked further down. A tree line with too few fields ends up in the same error as an
        // unknown keyword.
        if (f.size() < 4)
            Fail("malformed manifest line: " + line);
        // Read as octal with or without a leading zero: "644" and "0644" give the same mode.
        const mode_t mode = mode_t(std::stoul(f[1], nullptr, 8));
        if (f[0] == "file") {
            items.push_back({f[3], f[2], mode});
            dependencies.push_back(f[2]);
        } else if (f[0] == "tree" && f.size() >= 5) {
            const fs::path root(f[2]);
            const std::vector<std::string> patterns = Split(f[4], '|');
            if (!fs::is_directory(root))
                Fail("no folder " + root.string());
            // A folder's own time changes when an entry is added to it or removed, which is how a
            // new file that no depfile has named yet gets noticed.
            dependencies.push_back(root.string());
            std::vector<Item> found;
            for (const auto& e : fs::recursive_directory_iterator(root)) {
                // Each subfolder becomes a dependency, even one without a matching file. It gets
                // no entry in the archive unless a packed file lies below it.
                if (e.is_directory()) {
                    dependencies.push_back(e.path().string());
                    continue;
                }
                if (!e.is_regular_file())
                    continue;
                const std::string leaf = e.path().filename().string();
                // The patterns see the file's own name without its folders, and one match is
                // enough. Files that match none are left out of the dependencies as well.
                if (std::none_of(patterns.begin(), patterns.end(),
                                 [&](const std::string& p) { return fnmatch(p.c_str(), leaf.c_str(), 0) == 0; }))
                    continue;
                // The path below the root is kept behind the prefix: with root /src/presets and
                // prefix share, /src/presets/Glow/a.f1s is stored as share/Glow/a.f1s.
                const std::string relative = fs::relative(e.path(), root).generic_string();
                found.push_back({f[3] + "/" + relative, e.path(), mode});
                dependencies.push_back(e.path().string());
            }
            // The directory iterator gives no fixed order. Sorting makes the same files yield the
            // same bytes, which the comparison with the existing archive relies on. Each tree is
            // sorted by itself, so the manifest's lines keep their order.
            std::sort(found.begin(), found.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
            items.insert(items.end(), found.begin(), found.end());
        } else {
            Fail("malformed manifest line: " + line);
        }
    }

    ZipWriter writer(6);
    // Holds the names of files and folders written so far. Folder names are stored with their
    // closing slash.
    std::set<std::string> names;
    for (const Item& item : items) {
        // Names must be relative and stay below the folder they are unpacked to. The test for ".."
        // is a plain text search, so a harmless name such as "a..b" is refused too.
        if (item.name.empty() || item.name[0] == '/' || item.name.find("..") != std::string::npos)
            Fail("unsafe name in the payload: " + item.name);
        // Two manifest lines can lead to the same name; the build stops rather than let one file
        // overwrite the other when unpacked.
        if (!names.insert(item.name).second)
            Fail("twice in one archive: " + item.name);
        const int64_t time = ModificationTime(item.source);
        // Visits each slash from left to right, so outer folders come before inner ones. For
        // "Dodedida/Didora 7/x.so" this adds "Dodedida/" and then "Dodedida/Didora 7/", skipping
        // those already in names.
        for (size_t slash = item.name.find('/'); slash != std::string::npos; slash = item.name.find('/', slash + 1)) {
            const std::string folder = item.name.substr(0, slash + 1);
            if (!names.insert(folder).second)
                continue;
            ZipWriterEntry entry;
            entry.name = folder;
            entry.deflate = false;
            entry.externalAttributes = ZipWriterEntry::UnixAttributes(S_IFDIR | 0755);
            // A folder takes the time of the first file that brought it in, not of a folder on
            // disk; a prefix from the manifest need not exist there.
            entry.modificationTime = time;
            writer.Add(entry);
        }
        ZipWriterEntry entry;
        entry.name = item.name;
        entry.data = ReadFile(item.source);
        entry.externalAttributes = ZipWriterEntry::UnixAttributes(S_IFREG | item.mode);
        entry.modificationTime = time;
        if (!writer.Add(entry))
            Fail("the archive would be too large: " + item.name);
    }
    const std::string bytes = writer.Finish();
    if (!fs::exists(archive) || ReadFile(archive) != bytes)
        WriteAtomically(archive, bytes); // an unchanged archive keeps its time: nothing after it is made again

    std::string deps = DepfileEscaped(fs::absolute(archive).string()) + ":";
    for (const std::string& d : dependencies)
        deps += " \\\n  " + DepfileEscaped(fs::absolute(d).string());
    // Written on every run, even when the archive was left as it was, because the set of
    // dependencies may have changed without changing the archive's bytes.
    WriteAtomically(depfile, deps + "\n");
    return 0;
}

// Makes a C string literal by escaping quotes and backslashes; other characters pass unchanged.
// Embed uses it for names, types and the check string.
std::string CString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// Writes one assembler block for each archive, then a function that returns a table of them all.
// The rows are gathered in a second stream because they belong inside that function, after the
// symbols they refer to have been declared.
int Embed(const fs::path& output, const std::vector<std::string>& archives)
{
    std::ostringstream cpp;
    cpp << "// Generated by didora_payload_packer: the payload archives, compiled in.\n"
           "#include \"setup/payload/EmbeddedPayload.h\"\n\n";
    std::ostringstream table;
    for (size_t i = 0; i < archives.size(); ++i) {
        // Splits at the first "=", so the path may contain more of them: "A@B=/x/y=z" gives name
        // A, type B and path /x/y=z.
        const size_t eq = archives[i].find('=');
        if (eq == std::string::npos)
            Fail("expected NAME=archive: " + archives[i]);
        std::string name = archives[i].substr(0, eq);
        std::string type = "TYPE_ZIP_FILE";
        if (const size_t at = name.find('@'); at != std::string::npos) {
            // The type must be copied out before resize() cuts it off the name.
            type = name.substr(at + 1);
            name.resize(at);
        }
        // The path ends up in an .incbin line, which the assembler resolves from its own working
        // folder. An absolute path works from any folder.
        const std::string path = fs::absolute(archives[i].substr(eq + 1)).string();
        const std::string bytes = ReadFile(path);
        char check[32];
        // Size in decimal, a colon and the CRC-32 in eight hex digits; an empty file gives
        // "0:00000000". The longest result is 20 + 1 + 8 characters and the closing zero, 30 in
        // all, which fits the buffer.
        std::snprintf(check, sizeof check, "%zu:%08lx", bytes.size(),
                      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
        // Numbered by position, so names with characters that no symbol may have cause no trouble.
        const std::string symbol = "didora_payload_" + std::to_string(i);
        // The bytes come in through the assembler; the check string changes
        // with them, so no compiler cache can hand back an object of older
        // archives.
        cpp << "__asm__(\".pushsection .rodata.didora_payload,\\\"a\\\",@progbits\\n\"\n"
            << "        \".balign 16\\n\"\n"
            << "        \".globl " << symbol << "\\n.hidden " << symbol << "\\n\"\n"
            << "        \".globl " << symbol << "_end\\n.hidden " << symbol << "_end\\n\"\n"
            << "        \"" << symbol << ":\\n\"\n"
            << "        \".incbin \\\"" << path << "\\\"\\n\"\n"
            << "        \"" << symbol << "_end:\\n\"\n"
            << "        \".popsection\\n\");\n"
            << "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char " << symbol << "[];\n"
            << "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char " << symbol << "_end[];\n"
            << "[[maybe_unused]] static const char " << symbol << "_check[] = " << CString(check) << ";\n\n";
        // The size is left to the generated code, as the distance between the start and end
        // symbols.
        table << "        {" << CString(name) << ", " << CString(type) << ", " << symbol << ", size_t(" << symbol
              << "_end - " << symbol << ")},\n";
    }
    // The closing null row keeps the array from being empty when no archive is given, which main
    // allows; the "- 1" leaves it out of the table's count.
    cpp << "namespace didora::setup {\n\n"
           "const IResourceSource& EmbeddedPayload()\n{\n"
           "    static const EmbeddedResource archives[] = {\n"
        << table.str()
        << "        {nullptr, nullptr, nullptr, 0}};\n"
           "    static const EmbeddedResourceTable table(archives, sizeof archives / sizeof archives[0] - 1);\n"
           "    return table;\n}\n\n"
           "} // namespace didora::setup\n";
    const std::string text = cpp.str();
    // A file with the same text is not rewritten, so its time stays and it is not compiled again.
    // Changed archive bytes change the check string, and with it this text.
    if (!fs::exists(output) || ReadFile(output) != text)
        WriteAtomically(output, text);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "pack")
        return Pack(args[1], args[2], args[3]);
    // Accepts an output file without any archives; the generated table is then empty.
    if (args.size() >= 2 && args[0] == "embed")
        return Embed(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    std::cerr << "usage: didora_payload_packer pack <manifest> <archive.zip> <depfile>\n"
                 "       didora_payload_packer embed <out.cpp> <NAME>[@<TYPE>]=<file>...\n";
    return 2;
}
