/*
 * Reads an optional version list from the setup program's resources and decides from it whether a
 * payload file may overwrite an installed one. One path parses the text into entries and prints
 * them; the other searches the raw text for one file name and compares versions, or modification
 * times when the name is not listed. A null text stands for no list and an empty one for a list
 * without lines, and the decision depends on that difference.
 */
#include "setup/common/BillOfMaterials.h"

#include "setup/common/SetupLayer.h"
#include "setup/common/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora::setup {

const char* const kBomResourceName = "BOM_FILE";
const char* const kBomResourceType = "BOM_FILE_TYPE";

namespace {

// The bill's text, or a null text when there is no bill.
QString BillText()
{
    ResourceBytes bytes;
    if (LoadResourceBytes(QLatin1String(kBomResourceName), QLatin1String(kBomResourceType), bytes) != 0)
        return QString();
    QString text;
    text.reserve(int(bytes.size / 2));
    // Two bytes make one character, low byte first: 0x41 0x00 gives 0x0041, "A". An odd byte at
    // the end is left out.
    for (size_t i = 0; i + 1 < bytes.size; i += 2) {
        const ushort unit = ushort(bytes.data[i] | bytes.data[i + 1] << 8);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    // A resource that holds no characters must not come back null, or ShouldReplaceFile would take
    // it for a missing bill and skip the comparison of modification times.
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

// Reads an unsigned decimal number after white space; 0 when there is none,
// 4294967295 for one that does not fit in 32 bits.
uint32_t ReadNumber(const QString& text, int& at)
{
    while (at < text.size() && text[at].isSpace())
        ++at;
    uint64_t value = 0;
    while (at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9')) {
        // Capping at each digit keeps the product well inside 64 bits; once the cap is reached,
        // further digits leave it there.
        value = std::min<uint64_t>(value * 10 + uint64_t(text[at].unicode() - '0'), 0xFFFFFFFFull);
        ++at;
    }
    return uint32_t(value);
}

QString FileNamePart(const QString& path)
{
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

// The line of the bill that starts with `name` followed by ':', or -1.
int FindBillLine(const QString& text, const QString& name)
{
    // The colon is part of the key, so "a.so" does not match the line of "a.so.1".
    const QString key = name + QLatin1Char(':');
    int lineStart = 0;
    while (lineStart < text.size()) {
        if (text.midRef(lineStart, key.size()) == key)
            return lineStart;
        const int feed = text.indexOf(QLatin1Char('\n'), lineStart);
        if (feed < 0)
            break;
        lineStart = feed + 1;
    }
    return -1;
}

} // namespace

BillOfMaterials LoadBillOfMaterials()
{
    BillOfMaterials bill;
    const QString text = BillText();
    int start = 0;
    for (;;) {
        const int feed = text.indexOf(QLatin1Char('\n'), start);
        if (feed < 0)
            break; // a last line without a line feed is not used
        const QString line = text.mid(start, feed - start);
        start = feed + 1;
        if (line.size() <= 4)
            continue;
        BomEntry entry;
        const int colon = line.indexOf(QLatin1Char(':'));
        entry.name = colon < 0 ? line : line.left(colon);
        int at = colon < 0 ? line.size() : colon + 1;
        entry.versionMS = ReadNumber(line, at);
        entry.versionLS = ReadNumber(line, at);
        bill.append(entry);
    }
    return bill;
}

QString FormatBillOfMaterials(const BillOfMaterials& bill)
{
    QString text;
    for (const BomEntry& e : bill) {
        QString line = QStringLiteral("%1 version %2.%3.%4.%5\n")
                           .arg(e.name)
                           .arg(e.versionMS >> 16)
                           .arg(e.versionMS & 0xFFFF)
                           .arg(e.versionLS >> 16)
                           .arg(e.versionLS & 0xFFFF);
        if (line.size() > 1023)
            line.truncate(1023);
        text += line;
    }
    return text;
}

bool ShouldReplaceFile(const QString& path, const ZipEntryInfo& entry)
{
    const QString text = BillText();
    if (text.isNull())
        return true;
    const QString name = FileNamePart(path);
    const int line = name.isEmpty() ? -1 : FindBillLine(text, name);
    if (line < 0) {
        // O_NOFOLLOW makes a symbolic link fail to open, so it counts as replaceable; O_NONBLOCK
        // keeps a named pipe at this path from blocking the installer.
        const int fd = open(path.toUtf8().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return true;
        struct stat st;
        const bool later = fstat(fd, &st) == 0 && int64_t(st.st_mtime) > entry.modificationTime;
        close(fd);
        return !later;
    }
    int at = line + name.size() + 1;
    const int feed = text.indexOf(QLatin1Char('\n'), at);
    // Cut at the line feed, because ReadNumber skips it as white space and could take digits from
    // the next line's name for a missing number.
    const QString numbers = text.mid(at, feed < 0 ? -1 : feed - at);
    at = 0;
    const uint32_t billMS = ReadNumber(numbers, at);
    const uint32_t billLS = ReadNumber(numbers, at);
    const auto installed = SetupLayer::Current().platform->FileVersionOf(path);
    if (!installed)
        return true;
    if (billMS != installed->mostSignificant)
        return billMS > installed->mostSignificant;
    // An equal version is written again. With equal high words, a bill of 65538 (1.2) against an
    // installed 65539 (1.3) keeps the installed file.
    return billLS >= installed->leastSignificant;
}

} // namespace didora::setup
