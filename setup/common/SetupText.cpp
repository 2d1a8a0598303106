/*
 * Stateless conversions between text, bytes, flags and error codes, plus a bounded reader of text
 * files. The readers and converters signal failure through an empty result. Both error wordings
 * ask SystemMessage() first and fall back to the bare number when it returns nothing.
 */
#include "setup/common/SetupText.h"

#include <QTextCodec>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora::setup {

namespace {

// The limit also keeps the file size within an int, which the buffer size is cast to.
constexpr off_t kMaxTextFileSize = 64 << 20;

QString Hex8(int code)
{
    // The cast to uint shows a negative code as its 32-bit pattern: -1 gives 0xffffffff.
    return QStringLiteral("0x%1").arg(uint(code), 8, 16, QLatin1Char('0'));
}

} // namespace

bool ToBool(const QString& text)
{
    return !(text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("false") ||
             text == QLatin1String("FALSE"));
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QByteArray ToUtf8(const QString& text)
{
    return text.toUtf8();
}

QString FromUtf8(const QByteArray& bytes)
{
    QTextCodec* codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // remainingChars catches a sequence cut off at the end of the bytes, which does not count as
    // invalid. An empty input gives an empty text as well, so a caller cannot tell the two cases
    // apart from the result.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return {};
    return text;
}

QString TrimText(const QString& text)
{
    int end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    // NUL is not white space, so the loop above stops at it. White space in front of closing NULs
    // therefore stays: "a" + space + NUL becomes "a" + space.
    while (end > 0 && text[end - 1] == QChar(0))
        --end;
    int start = 0;
    while (start < end && text[start].isSpace())
        ++start;
    return text.mid(start, end - start);
}

QList<QByteArray> ReadTextFileLines(const QString& path)
{
    QList<QByteArray> lines;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. Type and size
    // are then checked on the open descriptor, so they belong to the very file that is read.
    const int fd = open(path.toUtf8().constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return lines;
    struct stat st;
    QByteArray content;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxTextFileSize) {
        content.resize(int(st.st_size));
        int done = 0;
        // A read may return less than asked for, so it repeats until the buffer is full. An error
        // or an early end stops it, and the truncation below keeps just the bytes that arrived.
        while (done < content.size()) {
            const ssize_t n = read(fd, content.data() + done, size_t(content.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        content.truncate(int(done));
    }
    close(fd);
    int start = 0;
    // "ab\r\nc\nde" gives "ab" and "de": the carriage return is cut off, "c" is too short, and the
    // last line ends with the content.
    while (start < content.size()) {
        int end = content.indexOf('\n', start);
        const int next = end < 0 ? content.size() : end + 1;
        if (end < 0)
            end = content.size();
        else if (end > start && content[end - 1] == '\r')
            --end;
        if (end - start > 1)
            lines.append(content.mid(start, end - start));
        start = next;
    }
    return lines;
}

namespace {

// The system's message for an errno value, or empty when it has none.
QString SystemMessage(int code)
{
    char buffer[256];
    // This is the GNU form of strerror_r: the returned pointer is the message and need not point
    // into buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    if (!message || !*message || QByteArray(message).startsWith("Unknown error"))
        return QString();
    return QString::fromLocal8Bit(message);
}

} // namespace

QString Win32ErrorText(int code)
{
    const QString decimal = QString::number(uint(code));
    const QString message = SystemMessage(code);
    if (message.isEmpty())
        return QStringLiteral("Error # ") + decimal + QStringLiteral(" (") + Hex8(code) + QLatin1Char(')');
    return message + QStringLiteral(" (Error # ") + decimal + QStringLiteral(" = ") + Hex8(code) + QLatin1Char(')');
}

QString WithSystemReason(const QString& text, int code)
{
    if (code == 0)
        return text;
    const QString message = SystemMessage(code);
    return text + QStringLiteral(" (") +
           (message.isEmpty() ? QStringLiteral("Error # ") + QString::number(code) : message) + QLatin1Char(')');
}

} // namespace didora::setup
