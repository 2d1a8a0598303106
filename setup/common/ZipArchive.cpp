/*
 * Reads a ZIP archive from a caller's memory block and writes its entries to disk one at a time.
 * OpenFromMemory gives minizip stream callbacks over that block, walks the central directory once
 * and keeps for each entry a checked description and its directory position, under the same index
 * in two lists. UnzipEntry works from that description: it stops at a recorded refusal, gets the
 * parent folder from FolderBeneath, jumps to the position and copies the data into a new file.
 * Both use one minizip handle with a single current entry, so unzips cannot overlap. The base
 * folder has to be set before the first unzip.
 */
#include "setup/common/ZipArchive.h"

#include "setup/common/SetupText.h"

#include <minizip/unzip.h>

#include <QSet>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora::setup {

namespace {

// 1,048,576 entries. The count in the archive's end record is held against this before the entries
// are walked.
constexpr int kMaxEntries = 1 << 20;
constexpr size_t kPieceSize = 16 * 1024;

// Archive bytes read in place through minizip's file functions.
struct MemoryStream {
    const unsigned char* data = nullptr;
    uint64_t size = 0;
    // Stays at or below size: SeekStream rejects a target past the end and ReadStream moves by no
    // more than what is left. ReadStream's subtraction would wrap around without this.
    uint64_t position = 0;
};

// minizip passes on whatever pointer unzOpen2_64 got as its path. Here that is the address of
// Impl::stream, so it comes back unchanged as the stream handle.
voidpf OpenStream(voidpf, const void* stream, int)
{
    return const_cast<void*>(stream);
}

uLong ReadStream(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* s = static_cast<MemoryStream*>(stream);
    // A read past the end is cut short, not failed: with 10 bytes left, a request for 100 returns
    // 10, and the next one returns 0.
    const uint64_t n = std::min<uint64_t>(size, s->size - s->position);
    std::memcpy(buffer, s->data + s->position, size_t(n));
    s->position += n;
    return uLong(n);
}

uLong WriteStream(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T TellStream(voidpf, voidpf stream)
{
    return static_cast<MemoryStream*>(stream)->position;
}

long SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* s = static_cast<MemoryStream*>(stream);
    uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = s->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = s->size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    // minizip moves back with an offset that wrapped below zero, as the
    // C library's signed offsets would.
    const uint64_t target = base + offset;
    // A move to before the start wraps to a huge number and is caught here too: position 4 with an
    // offset of minus 10 gives 2^64 - 6. A target equal to size is allowed, as the end is a valid
    // place to stand.
    if (target > s->size)
        return -1;
    s->position = target;
    return 0;
}

int CloseStream(voidpf, voidpf)
{
    // Nothing to release: the bytes belong to the caller and the MemoryStream to Impl.
    return 0;
}

int StreamError(voidpf, voidpf)
{
    return 0;
}

bool IsUnsafeByte(char c)
{
    // Without the cast, a platform with signed char would see UTF-8 bytes from 0x80 up as
    // negative, thus below 0x20, and refuse names with accents.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// The safe relative name of a stored name, or empty (with the refusal).
QString SafeName(const QByteArray& stored, bool& endsWithSeparator, int& refusal)
{
    // Set to the refusal first, so that each early return below reports it; it becomes 0 once the
    // whole name has passed.
    refusal = kZipUnsafeName;
    // Noted now because the split below drops the trailing separator, which is what marks a folder
    // entry.
    endsWithSeparator = stored.endsWith('/') || stored.endsWith('\\');
    for (const char c : stored) {
        if (IsUnsafeByte(c))
            return QString();
    }
    const QString text = FromUtf8(stored);
    if (text.isEmpty())
        return QString();
    if (text[0] == QLatin1Char('/') || text[0] == QLatin1Char('\\'))
        return QString(); // absolute
    if (text.size() >= 2 && text[1] == QLatin1Char(':') && text[0].isLetter())
        return QString(); // a drive
    // Rebuilds the name from its useful components: "a\.\b//c/" becomes "a/b/c". A ".." is refused
    // wherever it stands, even in "a/../b", which would not leave the folder. A name such as "./"
    // leaves no component and is refused as well.
    QStringList parts;
    QString slashes = text;
    slashes.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& part : slashes.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return QString();
        parts.append(part);
    }
    if (parts.isEmpty())
        return QString();
    refusal = 0;
    return parts.join(QLatin1Char('/'));
}

int64_t LocalTime(const tm_unz& date)
{
    struct tm t = {};
    t.tm_sec = int(date.tm_sec);
    t.tm_min = int(date.tm_min);
    t.tm_hour = int(date.tm_hour);
    t.tm_mday = int(date.tm_mday);
    t.tm_mon = int(date.tm_mon);
    // minizip gives the full year while struct tm counts from 1900, so 2024 becomes 124. The month
    // counts from 0 in both.
    t.tm_year = int(date.tm_year) - 1900;
    // A negative value lets mktime work out whether daylight saving time applied on that date.
    t.tm_isdst = -1;
    const time_t seconds = mktime(&t);
    return seconds == time_t(-1) ? 0 : int64_t(seconds);
}

// The modification time of an "UT" (extended time stamp) extra field.
bool UnixTimeStamp(const QByteArray& extra, int64_t& seconds)
{
    int at = 0;
    // Walks blocks of a 2-byte id, a 2-byte length and the data, low byte first. The loop
    // condition guarantees the four header bytes, and the check on data + size keeps a false
    // length from reading past the field. On a false return `seconds` is left as it was.
    while (at + 4 <= extra.size()) {
        const auto u = [&](int i) { return uint32_t(static_cast<unsigned char>(extra[i])); };
        const uint32_t id = u(at) | u(at + 1) << 8;
        const int size = int(u(at + 2) | u(at + 3) << 8);
        const int data = at + 4;
        if (data + size > extra.size())
            return false;
        // Five bytes are needed: one of flags, whose lowest bit says that a modification time is
        // present, and four of time. The int32_t conversion keeps times before 1970 negative.
        if (id == 0x5455 && size >= 5 && (u(data) & 1)) {
            seconds = int32_t(u(data + 1) | u(data + 2) << 8 | u(data + 3) << 16 | u(data + 4) << 24);
            return true;
        }
        at = data + size;
    }
    return false;
}

// Derives attributes, mode and folder state from the host in the high byte of "version made by",
// since the external attributes are laid out differently by host. The first branch uses their low
// MS-DOS bits; other hosts are taken to hold a Unix mode in the high 16 bits.
void ReadAttributes(const unz_file_info64& info, bool endsWithSeparator, ZipEntryInfo& entry)
{
    const unsigned host = unsigned(info.version >> 8);
    if (host == 0 || host == 7 || host == 11 || host == 14) {
        entry.attributes =
            uint32_t(info.external_fa) & (kZipReadOnly | kZipHidden | kZipSystem | kZipFolder | kZipArchiveBit);
        entry.isFolder = endsWithSeparator || (entry.attributes & kZipFolder);
        entry.mode = (entry.attributes & kZipReadOnly) ? 0444 : 0644;
    } else {
        const mode_t unixMode = mode_t(info.external_fa >> 16);
        const mode_t type = unixMode & S_IFMT;
        entry.isFolder = endsWithSeparator || type == S_IFDIR;
        // Type 0 means that the archive recorded none, and such an entry passes as a file. This
        // may replace a name refusal set just before, but the entry stays refused either way.
        if (type != 0 && type != S_IFREG && type != S_IFDIR)
            entry.refusal = kZipSpecialEntry;
        const mode_t permissions = unixMode & 0777;
        // The mask drops write access for group and others: 0664 becomes 0644 and 0777 becomes
        // 0755.
        entry.mode = permissions == 0 ? 0644 : (permissions & 0755);
        entry.attributes = kZipArchiveBit;
        if (permissions != 0 && !(permissions & S_IWUSR))
            entry.attributes |= kZipReadOnly;
    }
    // Runs last so that a folder gets the folder bit and the fixed mode whatever its host or
    // stored permissions said.
    if (entry.isFolder) {
        entry.attributes |= kZipFolder;
        entry.mode = kSetupFolderMode;
    }
}

int ResultOfErrno(int error)
{
    // Opening a link without following it gives ELOOP, and a non-folder in the middle of a path
    // gives ENOTDIR. Other errors count as a failure to create.
    return error == ELOOP || error == ENOTDIR ? kZipLinkOnTheWay : kZipCreateFailed;
}

// 0, or the errno of the write that failed (EIO when one wrote nothing).
int WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // write may take less than it was given, so the loop goes on with the rest; an interrupted
        // call is repeated with nothing lost.
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data += n;
        size -= size_t(n);
    }
    return 0;
}

// An archive of no entries is its end record alone, at offset 0, where
// minizip does not look for it.
bool IsEmptyArchive(const unsigned char* data, uint64_t size)
{
    // The size test comes first, which also covers a null `data`, for which the caller passes size
    // 0. The record has 22 fixed bytes, with entry counts at 8 and 10 and the comment length at
    // 20. A 5-byte comment therefore needs exactly 27 bytes.
    if (size < 22 || std::memcmp(data, "PK\x05\x06", 4) != 0)
        return false;
    const auto u16 = [&](int i) { return unsigned(data[i] | data[i + 1] << 8); };
    return u16(8) == 0 && u16(10) == 0 && 22 + u16(20) == size;
}

} // namespace

// minizip keeps a pointer to `stream`, so an Impl must stay at its address while `zip` is open.
// `zip` stays null for an archive recognised by IsEmptyArchive. `positions` runs parallel to
// m_entries.
struct ZipArchive::Impl {
    MemoryStream stream;
    unzFile zip = nullptr;
    QVector<unz64_file_pos> positions;
};

QString ZipResultText(int code)
{
    switch (code) {
    case kZipSuccess:
        return QStringLiteral("Success");
    case kZipDuplicateHandle:
        return QStringLiteral("Culdn't duplicate handle");
    case kZipCreateFailed:
        return QStringLiteral("Couldn't create/open file");
    case kZipNoMemory:
        return QStringLiteral("Failed to allocate memory");
    case kZipWriteFailed:
        return QStringLiteral("Error writing to file");
    case kZipNotFound:
        return QStringLiteral("File not found in the zipfile");
    case kZipMoreData:
        return QStringLiteral("Still more data to unzip");
    case kZipCorrupt:
        return QStringLiteral("Zipfile is corrupt or not a zipfile");
    case kZipReadFailed:
        return QStringLiteral("Error reading file");
    case kZipUnsafeName:
        return QStringLiteral("Refused: the name is absolute, leaves the target folder or holds control characters");
    case kZipSpecialEntry:
        return QStringLiteral("Refused: links and special files are not unpacked");
    case kZipTooLarge:
        return QStringLiteral("Refused: the entry is larger than an installer entry may be");
    case kZipRepeatedName:
        return QStringLiteral("Refused: the archive holds this name twice");
    case kZipLinkOnTheWay:
        return QStringLiteral("Refused: a folder on the way is a link or not a folder");
    case kZipOldFileRemains:
        return QStringLiteral("The file it replaces did not go away");
    case kZipPassword:
        return QStringLiteral("Correct password required");
    case kZipFaultyArguments:
        return QStringLiteral("Caller: faulty arguments");
    case kZipNotMemoryZip:
        return QStringLiteral("Caller: can only get memory of a memory zipfile");
    case kZipMemorySize:
        return QStringLiteral("Caller: not enough space allocated for memory zipfile");
    case kZipPreviousError:
        return QStringLiteral("Caller: there was a previous error");
    case kZipEnded:
        return QStringLiteral("Caller: additions to the zip have already been ended");
    case kZipSizeWrong:
        return QStringLiteral("Zip-bug: the anticipated size turned out wrong");
    case kZipPartlyUnzipped:
        return QStringLiteral("Caller: the file had already been partially unzipped");
    case kZipMixedUse:
        return QStringLiteral("Caller: mixing creation and opening of zip");
    case kZipNotInitialised:
        return QStringLiteral("Zip-bug: internal initialisation not completed");
    case kZipSeekUnseekable:
        return QStringLiteral("Zip-bug: trying to seek the unseekable");
    case kZipChangedMind:
        return QStringLiteral("Zip-bug: tried to change mind, but not allowed");
    case kZipFlation:
        return QStringLiteral("Zip-bug: an internal error during flation");
    default:
        return QStringLiteral("unknown zip result code");
    }
}

QList<QByteArray> NameComponents(const QString& name)
{
    // Expects a name that SafeName accepted, which has no empty components. The empty name of a
    // refused entry would give one empty component, so UnzipEntry checks the refusal first.
    return name.toUtf8().split('/');
}

std::unique_ptr<ZipArchive> ZipArchive::OpenFromMemory(const unsigned char* data, size_t size, int& result)
{
    // Stands for each failure below; the paths that return an archive change it. On a failed
    // return the destructor closes the minizip handle if one was opened.
    result = kZipCorrupt;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<ZipArchive> archive(new ZipArchive);
    archive->m_impl = std::make_unique<Impl>();
    Impl& impl = *archive->m_impl;
    impl.stream.data = data;
    impl.stream.size = data ? size : 0;
    if (IsEmptyArchive(data, impl.stream.size)) {
        result = kZipSuccess;
        return archive;
    }
    zlib_filefunc64_def functions;
    functions.zopen64_file = OpenStream;
    functions.zread_file = ReadStream;
    functions.zwrite_file = WriteStream;
    functions.ztell64_file = TellStream;
    functions.zseek64_file = SeekStream;
    functions.zclose_file = CloseStream;
    functions.zerror_file = StreamError;
    functions.opaque = nullptr;
    impl.zip = unzOpen2_64(&impl.stream, &functions);
    if (!impl.zip)
        return nullptr;

    unz_global_info64 global;
    if (unzGetGlobalInfo64(impl.zip, &global) != UNZ_OK || global.number_entry > uint64_t(kMaxEntries))
        return nullptr;
    if (global.number_entry == 0) {
        result = kZipSuccess; // an end record only: there is no first entry to go to
        return archive;
    }
    // Name and extra field lengths are 16-bit in the format, at most 65,535, so one buffer of each
    // kind fits every entry and the lengths used below stay inside it.
    QByteArray name(65536, '\0');
    QByteArray extra(65536, '\0');
    QSet<QString> seen;
    int step = unzGoToFirstFile(impl.zip);
    while (step == UNZ_OK) {
        unz64_file_pos position;
        unz_file_info64 info;
        if (unzGetFilePos64(impl.zip, &position) != UNZ_OK ||
            unzGetCurrentFileInfo64(impl.zip, &info, name.data(), uLong(name.size()), extra.data(), uLong(extra.size()),
                                    nullptr, 0) != UNZ_OK)
            return nullptr;
        const QByteArray stored(name.constData(), int(info.size_filename));
        ZipEntryInfo entry;
        entry.storedName = FromUtf8(stored);
        if (entry.storedName.isEmpty())
            entry.storedName = QString::fromLatin1(stored);
        bool endsWithSeparator = false;
        entry.name = SafeName(stored, endsWithSeparator, entry.refusal);
        ReadAttributes(info, endsWithSeparator, entry);
        entry.encrypted = (info.flag & 1) != 0;
        entry.size = info.uncompressed_size;
        if (!entry.isFolder && entry.size > kMaxEntrySize && entry.refusal == 0)
            entry.refusal = kZipTooLarge;
        // Compares cleaned names, so "a/b" and "a\b" collide and the later one is refused. `seen`
        // holds accepted names alone: a refused entry does not block a later one. The comparison
        // is case-sensitive.
        if (entry.refusal == 0 && seen.contains(entry.name))
            entry.refusal = kZipRepeatedName;
        if (entry.refusal != 0)
            entry.name.clear();
        else
            seen.insert(entry.name);
        if (!UnixTimeStamp(QByteArray(extra.constData(), int(info.size_file_extra)), entry.modificationTime))
            entry.modificationTime = LocalTime(info.tmu_date);
        archive->m_entries.append(entry);
        impl.positions.append(position);
        step = unzGoToNextFile(impl.zip);
    }
    // The walk must end at the regular end of the list and have met as many entries as the end
    // record claims; otherwise the archive is rejected as a whole.
    if (step != UNZ_END_OF_LIST_OF_FILE || uint64_t(archive->m_entries.size()) != global.number_entry)
        return nullptr;
    result = kZipSuccess;
    return archive;
}

ZipArchive::~ZipArchive()
{
    // Runs before m_impl is destroyed, while the stream that minizip still points to exists.
    if (m_impl && m_impl->zip)
        unzClose(m_impl->zip);
}

void ZipArchive::SetBaseFolder(const QString& folder)
{
    m_baseFolder = folder;
    // Replaces the walker, so a reference obtained earlier from Folders() is no longer valid after
    // this call.
    m_folders = std::make_unique<FolderBeneath>(folder.toUtf8());
}

const ZipEntryInfo& ZipArchive::Entry(int index) const
{
    // The index is not checked here. The reference stays good for the archive's lifetime, as
    // entries are added only while it is opened.
    return m_entries[index];
}

FolderBeneath& ZipArchive::Folders()
{
    if (!m_folders)
        SetBaseFolder(m_baseFolder);
    return *m_folders;
}

// Sets the last result ahead of each check, so that an early return and LastResult() agree. The
// checks on index, refusal and encryption come before the first access to the disk.
int ZipArchive::UnzipEntry(int index, const QByteArray& asName)
{
    m_lastSystemError = 0;
    m_lastResult = kZipFaultyArguments;
    if (index < 0 || index >= m_entries.size())
        return m_lastResult;
    const ZipEntryInfo& entry = m_entries[index];
    m_lastResult = entry.refusal;
    if (m_lastResult != 0)
        return m_lastResult;
    m_lastResult = kZipPassword;
    if (entry.encrypted)
        return m_lastResult;

    const QList<QByteArray> parts = NameComponents(entry.name);
    // For the file "a/b/c.txt" the depth is 2, which leaves out the leaf; for a folder entry it is
    // the full count. The result is a folder descriptor, or a negated errno when below zero.
    const int folder = Folders().Folder(parts, entry.isFolder ? parts.size() : parts.size() - 1, true);
    if (folder < 0) {
        m_lastResult = ResultOfErrno(-folder);
        // A refused folder needs no reason; one that could not be made has one.
        m_lastSystemError = m_lastResult == kZipCreateFailed ? -folder : 0;
        return m_lastResult;
    }
    if (entry.isFolder)
        return m_lastResult = kZipSuccess;

    unzFile zip = m_impl->zip;
    // The entry is opened before the target is created, so a damaged local header leaves no file
    // behind.
    if (unzGoToFilePos64(zip, &m_impl->positions[index]) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
        return m_lastResult = kZipCorrupt;
    const QByteArray leaf = asName.isEmpty() ? parts.last() : asName;
    // With O_EXCL an existing name fails with EEXIST, reported as kZipCreateFailed. Mode 0600
    // keeps the partial file private until fchmod sets the final mode.
    UniqueFd file(openat(folder, leaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.IsOpen()) {
        // Saved before the next call, which could overwrite errno.
        m_lastSystemError = errno;
        unzCloseCurrentFile(zip);
        return m_lastResult = kZipCreateFailed;
    }

    int result = kZipSuccess;
    uint64_t written = 0;
    char piece[kPieceSize];
    for (;;) {
        const int n = unzReadCurrentFile(zip, piece, unsigned(sizeof piece));
        if (n < 0) {
            result = n == UNZ_ERRNO ? kZipReadFailed : kZipFlation;
            break;
        }
        if (n == 0)
            break;
        m_lastSystemError = WriteAll(file.Get(), piece, size_t(n));
        if (m_lastSystemError != 0) {
            result = kZipWriteFailed;
            break;
        }
        written += uint64_t(n);
    }
    // The checksum is tested only once all declared data was read.
    const int closed = unzCloseCurrentFile(zip);
    // An earlier read or write error keeps its own code. Data that ended cleanly still fails here
    // if its length differs from the declared size or the close reports a bad checksum.
    if (result == kZipSuccess && (written != entry.size || closed != UNZ_OK))
        result = kZipFlation;
    if (result == kZipSuccess) {
        const struct timespec times[2] = {{time_t(entry.modificationTime), 0}, {time_t(entry.modificationTime), 0}};
        // The times are set after the last write, which would otherwise move them. The close is
        // checked because a delayed write error can surface there, and Release() gives up the
        // descriptor so that it is not closed twice.
        if (fchmod(file.Get(), entry.mode) != 0 || futimens(file.Get(), times) != 0 || close(file.Release()) != 0) {
            m_lastSystemError = errno;
            result = kZipWriteFailed;
        }
    }
    if (result != kZipSuccess) {
        file.Reset();
        // O_EXCL means this call created the name, so no file that was there before is removed.
        unlinkat(folder, leaf.constData(), 0);
    }
    return m_lastResult = result;
}

} // namespace didora::setup
