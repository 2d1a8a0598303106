/*
 * Answers questions about an ELF module from its bytes on disk, and lists what the current process
 * has mapped. Both ELF queries go through ParseSections, which loads the whole file and hands back
 * the section headers together with the bytes, so header offsets index straight into that buffer.
 * A file that cannot be opened or parsed gives an empty optional, while a readable file without a
 * dynamic symbol table gives an empty list of symbols.
 */
#include "plugin/host/ModuleFile.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace didora::testhost {

namespace {

std::optional<std::vector<unsigned char>> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Compares against the bytes left after `offset` instead of adding to it, so a huge offset cannot
// wrap around. With 100 bytes and offset 40, a 64-byte header fails because 60 are left. The
// memcpy allows unaligned offsets; T must be trivially copyable.
template <typename T>
bool At(const std::vector<unsigned char>& file, uint64_t offset, T& out)
{
    if (offset > file.size() || file.size() - offset < sizeof out)
        return false;
    std::memcpy(&out, file.data() + offset, sizeof out);
    return true;
}

// The last entry of `headers` is an extra copy of the section name table, so loops over the real
// sections stop one short.
struct Sections {
    std::vector<Elf64_Shdr> headers;
    std::vector<unsigned char> file;
};

std::optional<Sections> ParseSections(const std::string& path)
{
    auto file = ReadFile(path);
    if (!file)
        return std::nullopt;
    Elf64_Ehdr eh;
    if (!At(*file, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(Elf64_Shdr))
        return std::nullopt;
    Sections s;
    for (uint16_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        if (!At(*file, eh.e_shoff + uint64_t(i) * sizeof sh, sh))
            return std::nullopt;
        s.headers.push_back(sh);
    }
    // Also rejects a file with no sections, since index 0 is then already out of range.
    if (eh.e_shstrndx >= s.headers.size())
        return std::nullopt;
    // Section names are resolved against the header string table below.
    s.headers.push_back(s.headers[eh.e_shstrndx]);
    s.file = std::move(*file);
    return s;
}

// Strings end at a NUL or at the end of the table, whichever comes first; an offset outside the
// table gives an empty string.
std::string StringAt(const std::vector<unsigned char>& file, const Elf64_Shdr& table, uint32_t offset)
{
    if (offset >= table.sh_size || table.sh_offset + table.sh_size > file.size())
        return {};
    const char* begin = reinterpret_cast<const char*>(file.data() + table.sh_offset + offset);
    const size_t max = table.sh_size - offset;
    return std::string(begin, strnlen(begin, max));
}

} // namespace

std::optional<std::vector<unsigned char>> ReadElfSection(const std::string& path, const std::string& name)
{
    auto s = ParseSections(path);
    if (!s)
        return std::nullopt;
    const Elf64_Shdr names = s->headers.back();
    for (size_t i = 0; i + 1 < s->headers.size(); ++i) {
        const Elf64_Shdr& sh = s->headers[i];
        if (StringAt(s->file, names, sh.sh_name) != name)
            continue;
        // A NOBITS section, such as .bss, has a size but no bytes in the file.
        if (sh.sh_type == SHT_NOBITS || sh.sh_offset + sh.sh_size > s->file.size())
            return std::nullopt;
        return std::vector<unsigned char>(s->file.begin() + long(sh.sh_offset),
                                          s->file.begin() + long(sh.sh_offset + sh.sh_size));
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> ExportedSymbols(const std::string& path)
{
    auto s = ParseSections(path);
    if (!s)
        return std::nullopt;
    std::vector<std::string> names;
    for (size_t i = 0; i + 1 < s->headers.size(); ++i) {
        const Elf64_Shdr& sh = s->headers[i];
        // sh_link is the index of the string table for these symbols; the bound leaves out the
        // appended copy.
        if (sh.sh_type != SHT_DYNSYM || sh.sh_link >= s->headers.size() - 1)
            continue;
        const Elf64_Shdr& strings = s->headers[sh.sh_link];
        for (uint64_t off = sh.sh_offset; off + sizeof(Elf64_Sym) <= sh.sh_offset + sh.sh_size;
             off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            if (!At(s->file, off, sym))
                break;
            const int binding = ELF64_ST_BIND(sym.st_info);
            const int type = ELF64_ST_TYPE(sym.st_info);
            // Undefined entries are imports, and local ones are not visible to other modules.
            if (sym.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
                (type != STT_FUNC && type != STT_OBJECT && type != STT_GNU_IFUNC))
                continue;
            names.push_back(StringAt(s->file, strings, sym.st_name));
        }
    }
    return names;
}

std::vector<std::string> LoadedFiles()
{
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> files;
    std::string line;
    while (std::getline(maps, line)) {
        // The path is the last field of a maps line and the first with a slash; anonymous mappings
        // and names like [heap] have none. A library has several mappings, hence the duplicate
        // check below.
        const size_t slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        if (std::find(files.begin(), files.end(), path) == files.end())
            files.push_back(path);
    }
    return files;
}

} // namespace didora::testhost
