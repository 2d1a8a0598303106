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
    if (offset < 0 || offset > file.size() - static_cast<int64_t>(sizeof(T)))
        return false;
    return file.seek(offset) && file.read(reinterpret_cast<char*>(&value), sizeof(T)) == sizeof(T);
}

QByteArray ReadBlock(QFile& file, int64_t offset, int64_t size)
{
    if (offset < 0 || size <= 0 || size > kMaxNoteBytes || offset > file.size() - size || !file.seek(offset))
        return QByteArray();
    return file.read(size);
}

bool ParseVersion(const QString& text, uint32_t& major, uint32_t& minor)
{
    QString v = text.trimmed();
    const int colon = v.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        v = v.mid(colon + 1); // a package epoch
    int i = 0;
    auto number = [&](uint32_t& out) {
        const int start = i;
        uint64_t n = 0;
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
    while (pos + 12 <= size) {
        uint32_t nameSize = 0;
        uint32_t descSize = 0;
        uint32_t type = 0;
        std::memcpy(&nameSize, block.constData() + pos, 4);
        std::memcpy(&descSize, block.constData() + pos + 4, 4);
        std::memcpy(&type, block.constData() + pos + 8, 4);
        const int64_t nameAt = pos + 12;
        const int64_t descAt = nameAt + aligned(nameSize);
        const int64_t next = descAt + aligned(descSize);
        if (descAt > size || descAt + static_cast<int64_t>(descSize) > size)
            return false;
        if (type == kPackageNoteType && nameSize == 4 && std::memcmp(block.constData() + nameAt, "FDO", 4) == 0) {
            QByteArray json = block.mid(static_cast<int>(descAt), static_cast<int>(descSize));
            while (json.endsWith('\0'))
                json.chop(1);
            const QJsonDocument doc = QJsonDocument::fromJson(json);
            if (doc.isObject() && ParseVersion(doc.object().value(QStringLiteral("version")).toString(), major, minor))
                return true;
        }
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
    if (!ReadAt(file, 0, ident) || std::memcmp(ident, "\x7f" "ELF", 4) != 0 || ident[5] != 1 /* LSB */)
        return false;
    if (ident[4] == 2) {
        l.is64 = true;
        uint64_t phoff = 0, shoff = 0;
        uint16_t phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
        if (!ReadAt(file, 32, phoff) || !ReadAt(file, 40, shoff) || !ReadAt(file, 54, phentsize) ||
            !ReadAt(file, 56, phnum) || !ReadAt(file, 58, shentsize) || !ReadAt(file, 60, shnum))
            return false;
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
    l.phnum = std::min(l.phnum, kMaxHeaders);
    l.shnum = std::min(l.shnum, kMaxHeaders);
    return true;
}

} // namespace

QString DevicePathToDosPath(const char* path)
{
    if (!path)
        return QString();
    const size_t length = std::strlen(path);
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
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof(buffer) - 1))
        return QString();
    buffer[n] = '\0';
    return DevicePathToDosPath(buffer);
}

int64_t ParentProcessId()
{
    const pid_t parent = ::getppid();
    return parent > 0 ? static_cast<int64_t>(parent) : -1;
}

bool ReadExecutableVersion(const QString& path, uint32_t& major, uint32_t& minor)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    ElfLayout l;
    if (!ReadLayout(file, l))
        return false;

    // Notes of the loaded image first (program headers), then note sections.
    if (l.phentsize >= (l.is64 ? 56 : 32)) {
        for (int i = 0; i < l.phnum; ++i) {
            const int64_t at = l.phoff + static_cast<int64_t>(i) * l.phentsize;
            uint32_t type = 0;
            if (!ReadAt(file, at, type))
                break;
            if (type != 4 /* PT_NOTE */)
                continue;
            int64_t offset = 0, size = 0, align = 4;
            if (l.is64) {
                uint64_t o = 0, s = 0, a = 0;
                if (!ReadAt(file, at + 8, o) || !ReadAt(file, at + 32, s) || !ReadAt(file, at + 48, a))
                    continue;
                offset = o > uint64_t(INT64_MAX) ? -1 : static_cast<int64_t>(o);
                size = s > uint64_t(kMaxNoteBytes) ? 0 : static_cast<int64_t>(s);
                align = a == 8 ? 8 : 4;
            } else {
                uint32_t o = 0, s = 0;
                if (!ReadAt(file, at + 4, o) || !ReadAt(file, at + 16, s))
                    continue;
                offset = o;
                size = s;
            }
            if (VersionFromNotes(ReadBlock(file, offset, size), align, major, minor))
                return true;
        }
    }
    if (l.shentsize >= (l.is64 ? 64 : 40)) {
        for (int i = 0; i < l.shnum; ++i) {
            const int64_t at = l.shoff + static_cast<int64_t>(i) * l.shentsize;
            uint32_t type = 0;
            if (!ReadAt(file, at + 4, type))
                break;
            if (type != 7 /* SHT_NOTE */)
                continue;
            int64_t offset = 0, size = 0, align = 4;
            if (l.is64) {
                uint64_t o = 0, s = 0, a = 0;
                if (!ReadAt(file, at + 24, o) || !ReadAt(file, at + 32, s) || !ReadAt(file, at + 48, a))
                    continue;
                offset = o > uint64_t(INT64_MAX) ? -1 : static_cast<int64_t>(o);
                size = s > uint64_t(kMaxNoteBytes) ? 0 : static_cast<int64_t>(s);
                align = a == 8 ? 8 : 4;
            } else {
                uint32_t o = 0, s = 0;
                if (!ReadAt(file, at + 16, o) || !ReadAt(file, at + 20, s))
                    continue;
                offset = o;
                size = s;
            }
            if (VersionFromNotes(ReadBlock(file, offset, size), align, major, minor))
                return true;
        }
    }
    return false;
}

QString HostNameForExecutable(const QString& path)
{
    uint32_t major = 0;
    uint32_t minor = 0;
    if (path.isEmpty() || !ReadExecutableVersion(path, major, minor))
        return QString();
    QString name = QFileInfo(path).fileName();
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.toLower().contains(QLatin1String("lightroom")))
        name = QStringLiteral("LR");
    return QStringLiteral("%1 %2.%3").arg(name).arg(major).arg(minor);
}

} // namespace didora
