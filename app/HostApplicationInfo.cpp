/*
 * Finds the executable behind a process and reads a version out of its ELF notes to form a short
 * host name. A process id becomes a path through /proc, and HostNameForExecutable takes such a
 * path and has the version read. That reading goes from the ELF header to the program headers,
 * then if needed the section headers, and from each note entry to the JSON text of a package note.
 * Offsets and sizes come from the file itself, so they are checked against its length or the
 * block's before use, and a failure ends in false or empty text.
 */
#include "app/HostApplicationInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <climits>
#include <cstring>
#include <unistd.h>

namespace didora {

namespace {

constexpr uint32_t kPackageNoteType = 0xcafe1a7e;
constexpr int kMaxHeaders = 4096;
constexpr int64_t kMaxNoteBytes = 64 * 1024;

template <typename T>
bool ReadAt(QFile& file, int64_t offset, T& value)
{
    // The size is subtracted on the right because offset + sizeof(T) could overflow. For a file
    // shorter than T the right side is negative, so every offset is refused.
    if (offset < 0 || offset > file.size() - static_cast<int64_t>(sizeof(T)))
        return false;
    return file.seek(offset) && file.read(reinterpret_cast<char*>(&value), sizeof(T)) == sizeof(T);
}

QByteArray ReadBlock(QFile& file, int64_t offset, int64_t size)
{
    // An empty result is enough to signal failure: VersionFromNotes finds no room for a header in
    // it and returns false.
    if (offset < 0 || size <= 0 || size > kMaxNoteBytes || offset > file.size() - size || !file.seek(offset))
        return QByteArray();
    return file.read(size);
}

bool ParseVersion(const QString& text, uint32_t& major, uint32_t& minor)
{
    QString v = text.trimmed();
    // For "1:2.10-3" the part up to the colon is dropped, then major becomes 2 and minor 10; the
    // rest is ignored.
    const int colon = v.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        v = v.mid(colon + 1); // a package epoch
    int i = 0;
    auto number = [&](uint32_t& out) {
        const int start = i;
        uint64_t n = 0;
        // Nine digits at most keep the value within 32 bits (999999999 is below 4294967295).
        while (i < v.size() && v.at(i).isDigit() && i - start < 9)
            n = n * 10 + static_cast<uint64_t>(v.at(i++).digitValue());
        out = static_cast<uint32_t>(n);
        return i > start;
    };
    if (!number(major))
        return false;
    minor = 0;
    if (i < v.size() && v.at(i) == QLatin1Char('.')) {
        ++i;
        // The result is ignored on purpose: with no digit after the full stop, as in "7.", minor
        // is 0 and the version still counts.
        number(minor);
    }
    return true;
}

/// Notes in `block` (entries aligned to `align` bytes): the version of the
/// first package note that has one.
bool VersionFromNotes(const QByteArray& block, int64_t align, uint32_t& major, uint32_t& minor)
{
    auto aligned = [align](int64_t n) { return (n + align - 1) / align * align; };
    int64_t pos = 0;
    const int64_t size = block.size();
    // A note starts with three 4-byte words: name size, descriptor size and type. Fewer than 12
    // bytes left cannot hold another one.
    while (pos + 12 <= size) {
        uint32_t nameSize = 0;
        uint32_t descSize = 0;
        uint32_t type = 0;
        std::memcpy(&nameSize, block.constData() + pos, 4);
        std::memcpy(&descSize, block.constData() + pos + 4, 4);
        std::memcpy(&type, block.constData() + pos + 8, 4);
        const int64_t nameAt = pos + 12;
        // With 4-byte alignment, a note at 0 with name size 4 and descriptor size 10 has its
        // descriptor at 16 and the next note at 16 + 12 = 28. The sums are 64-bit, so 32-bit sizes
        // from the file cannot wrap them.
        const int64_t descAt = nameAt + aligned(nameSize);
        const int64_t next = descAt + aligned(descSize);
        // Must come before the name and descriptor are read. Only the unpadded descriptor has to
        // fit, so a last note without its padding is accepted.
        if (descAt > size || descAt + static_cast<int64_t>(descSize) > size)
            return false;
        // The name size of 4 includes the terminating zero of "FDO", which memcmp compares as
        // well.
        if (type == kPackageNoteType && nameSize == 4 && std::memcmp(block.constData() + nameAt, "FDO", 4) == 0) {
            QByteArray json = block.mid(static_cast<int>(descAt), static_cast<int>(descSize));
            // Zero bytes may pad the text, and the JSON parser rejects anything but white space
            // after the document.
            while (json.endsWith('\0'))
                json.chop(1);
            const QJsonDocument doc = QJsonDocument::fromJson(json);
            if (doc.isObject() && ParseVersion(doc.object().value(QStringLiteral("version")).toString(), major, minor))
                return true;
        }
        // Moves on by at least the 12 header bytes, so the loop ends even when both sizes are 0.
        pos = next;
    }
    return false;
}

struct ElfLayout {
    bool is64 = false;
    int64_t phoff = 0, shoff = 0;
    int phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
};

bool ReadLayout(QFile& file, ElfLayout& l)
{
    unsigned char ident[16] = {};
    // Byte 5 gives the byte order. The later fields are copied into integers without swapping, so
    // big-endian files are refused.
    if (!ReadAt(file, 0, ident) || std::memcmp(ident, "\x7f" "ELF", 4) != 0 || ident[5] != 1 /* LSB */)
        return false;
    // Byte 4 is the ELF class: 2 for 64-bit files, 1 for 32-bit ones, whose narrower offset fields
    // shift the positions of all that follows.
    if (ident[4] == 2) {
        l.is64 = true;
        uint64_t phoff = 0, shoff = 0;
        uint16_t phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
        if (!ReadAt(file, 32, phoff) || !ReadAt(file, 40, shoff) || !ReadAt(file, 54, phentsize) ||
            !ReadAt(file, 56, phnum) || !ReadAt(file, 58, shentsize) || !ReadAt(file, 60, shnum))
            return false;
        // Offsets are kept signed for the range checks in ReadAt, so values that would turn
        // negative are refused here.
        if (phoff > static_cast<uint64_t>(INT64_MAX) || shoff > static_cast<uint64_t>(INT64_MAX))
            return false;
        l.phoff = static_cast<int64_t>(phoff);
        l.shoff = static_cast<int64_t>(shoff);
        l.phentsize = phentsize, l.phnum = phnum, l.shentsize = shentsize, l.shnum = shnum;
    } else if (ident[4] == 1) {
        uint32_t phoff = 0, shoff = 0;
        uint16_t phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
        if (!ReadAt(file, 28, phoff) || !ReadAt(file, 32, shoff) || !ReadAt(file, 42, phentsize) ||
            !ReadAt(file, 44, phnum) || !ReadAt(file, 46, shentsize) || !ReadAt(file, 48, shnum))
            return false;
        l.phoff = phoff, l.shoff = shoff;
        l.phentsize = phentsize, l.phnum = phnum, l.shentsize = shentsize, l.shnum = shnum;
    } else {
        return false;
    }
    // Limits the work a file can cause: a longer table is searched only in its first 4096 entries.
    l.phnum = std::min(l.phnum, kMaxHeaders);
    l.shnum = std::min(l.shnum, kMaxHeaders);
    return true;
}

/// Where the note entries of a header table (program or section headers)
/// keep their fields; -1 for a field the class does not have.
struct NoteTable {
    int64_t start;
    int count;
    int entrySize;
    int minimumEntrySize;
    int typeAt;
    uint32_t noteType;
    int offsetAt;
    int sizeAt;
    int alignAt;
};

template <typename Word>
bool ReadWord(QFile& file, int64_t at, int64_t& value)
{
    Word w = 0;
    if (!ReadAt(file, at, w) || static_cast<uint64_t>(w) > static_cast<uint64_t>(INT64_MAX))
        return false;
    value = static_cast<int64_t>(w);
    return true;
}

bool VersionFromTable(QFile& file, bool is64, const NoteTable& t, uint32_t& major, uint32_t& minor)
{
    // A smaller entry would let its fields run into the next one, and a size of 0 would read the
    // same entry again and again.
    if (t.entrySize < t.minimumEntrySize)
        return false;
    for (int i = 0; i < t.count; ++i) {
        const int64_t at = t.start + static_cast<int64_t>(i) * t.entrySize;
        uint32_t type = 0;
        // Later entries lie further on in the file, so once one is out of reach the search ends.
        if (!ReadAt(file, at + t.typeAt, type))
            return false;
        if (type != t.noteType)
            continue;
        int64_t offset = 0;
        int64_t size = 0;
        int64_t align = 4;
        // alignAt is used only for 64-bit files; 32-bit ones have -1 there and keep the default of
        // 4.
        const bool read = is64 ? ReadWord<uint64_t>(file, at + t.offsetAt, offset) &&
                                     ReadWord<uint64_t>(file, at + t.sizeAt, size) &&
                                     ReadWord<uint64_t>(file, at + t.alignAt, align)
                               : ReadWord<uint32_t>(file, at + t.offsetAt, offset) &&
                                     ReadWord<uint32_t>(file, at + t.sizeAt, size);
        // An entry that cannot be read or has no version does not end the search; the next one is
        // tried.
        if (read && VersionFromNotes(ReadBlock(file, offset, size), align == 8 ? 8 : 4, major, minor))
            return true;
    }
    return false;
}

} // namespace

QString DevicePathToDosPath(const char* path)
{
    if (!path)
        return QString();
    const size_t length = std::strlen(path);
    // The length limit also keeps the conversion to int below in range.
    if (length == 0 || length >= PATH_MAX)
        return QString();
    QString p = QFile::decodeName(QByteArray(path, static_cast<int>(length)));
    const QString deleted = QStringLiteral(" (deleted)");
    if (p.endsWith(deleted))
        p.chop(deleted.size());
    if (!QDir::isAbsolutePath(p))
        return QString();
    return QDir::cleanPath(p);
}

QString ProcessExecutablePath(int64_t pid)
{
    if (pid <= 0)
        return QString();
    const QByteArray link = "/proc/" + QByteArray::number(static_cast<qlonglong>(pid)) + "/exe";
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof(buffer) - 1);
    // readlink adds no terminating zero, so one byte is kept back for it. A result that fills the
    // rest may have been cut short and is refused.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof(buffer) - 1))
        return QString();
    buffer[n] = '\0';
    return DevicePathToDosPath(buffer);
}

int64_t ParentProcessId()
{
    // Linux gives 0 when the parent lies outside this process's PID namespace, which becomes -1.
    const pid_t parent = ::getppid();
    return parent > 0 ? static_cast<int64_t>(parent) : -1;
}

bool ReadExecutableVersion(const QString& path, uint32_t& major, uint32_t& minor)
{
    QFile file(path);
    // The type is checked before opening, since opening a FIFO for reading could block.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    ElfLayout l;
    if (!ReadLayout(file, l))
        return false;

    // Notes of the loaded image first (program headers), then note sections.
    const NoteTable segments {l.phoff, l.phnum, l.phentsize, l.is64 ? 56 : 32, 0, 4 /* PT_NOTE */,
                              l.is64 ? 8 : 4,  l.is64 ? 32 : 16, l.is64 ? 48 : -1};
    const NoteTable sections {l.shoff, l.shnum, l.shentsize, l.is64 ? 64 : 40, 4, 7 /* SHT_NOTE */,
                              l.is64 ? 24 : 16, l.is64 ? 32 : 20, l.is64 ? 48 : -1};
    // The sections are searched only when no segment gave a version.
    return VersionFromTable(file, l.is64, segments, major, minor) ||
           VersionFromTable(file, l.is64, sections, major, minor);
}

QString HostNameForExecutable(const QString& path)
{
    uint32_t major = 0;
    uint32_t minor = 0;
    if (path.isEmpty() || !ReadExecutableVersion(path, major, minor))
        return QString();
    QString name = QFileInfo(path).fileName();
    // "gimp-2.10" is cut to "gimp-2", so with version 2.10 the result is "gimp-2 2.10".
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.toLower().contains(QLatin1String("lightroom")))
        name = QStringLiteral("LR");
    return QStringLiteral("%1 %2.%3").arg(name).arg(major).arg(minor);
}

} // namespace didora
