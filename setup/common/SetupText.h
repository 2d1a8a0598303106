#pragma once
// Small text helpers of the setup programs.

#include <QByteArray>
#include <QList>
#include <QString>

namespace didora::setup {

/// False for an empty text, "0", "false" and "FALSE"; true for any other.
bool ToBool(const QString& text);
/// "1" or "0".
QString BoolText(bool value);

QByteArray ToUtf8(const QString& text);
/// The text of UTF-8 bytes; empty when they are not valid UTF-8.
QString FromUtf8(const QByteArray& bytes);

/// The text without white space at its end, then without NUL characters at
/// its end, then without white space at its start.
QString TrimText(const QString& text);

/// The lines of a text file: each up to its line feed, without it and without
/// a carriage return before it; only lines longer than one byte are kept (a
/// last line without a line feed counts as well). An unreadable file, one
/// that is not a regular file, or one larger than 64 MiB gives no lines.
QList<QByteArray> ReadTextFileLines(const QString& path);

/// The text of an errno value: "<message> (Error # 13 = 0x0000000d)", or
/// "Error # 4711 (0x00001267)" for a value the system has no message for.
QString Win32ErrorText(int code);

/// `text` followed by the system's reason for an errno value in
/// parentheses ("Couldn't create/open file (Read-only file system)"); the
/// text alone for 0.
QString WithSystemReason(const QString& text, int code);

} // namespace didora::setup
