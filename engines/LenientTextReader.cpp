/*
 * Parses a text from left to right through one cursor, m_pos, which the read methods share. The
 * number readers scan with a local position and store it in m_pos once a number is found, so a
 * failed read consumes white space at most. ReadWord and ReadRestOfLine move m_pos directly and
 * return the span they passed. A loop that reads numbers until AtEnd must therefore step over
 * unreadable text with ReadWord, or it would not end.
 */
#include "engines/LenientTextReader.h"

#include <cmath>
#include <limits>

namespace didora {

namespace {

// Limited to ASCII because ReadInteger subtracts '0' from the code; QChar::isDigit also accepts
// the digits of other scripts.
bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

LenientTextReader::LenientTextReader(const QString& text) : m_text(text) {}

void LenientTextReader::SkipSpace()
{
    while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
        ++m_pos;
}

int64_t LenientTextReader::ReadInteger()
{
    SkipSpace();
    int pos = m_pos;
    bool negative = false;
    if (pos < m_text.size() && (m_text.at(pos) == QLatin1Char('-') || m_text.at(pos) == QLatin1Char('+'))) {
        negative = m_text.at(pos) == QLatin1Char('-');
        ++pos;
    }
    // m_pos has not moved past the sign yet, so a lone "-" stays unread.
    if (pos >= m_text.size() || !IsAsciiDigit(m_text.at(pos)))
        return 0;

    // Accumulate the magnitude with saturation; the negative range is one
    // larger, so INT64_MIN is reachable.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1u
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t magnitude = 0;
    while (pos < m_text.size() && IsAsciiDigit(m_text.at(pos))) {
        const uint64_t digit = uint64_t(m_text.at(pos).unicode() - '0');
        // Tests for overflow before multiplying. For a positive number ending in digit 7 the bound
        // is 922337203685477580, which still gives exactly INT64_MAX; with digit 8 the bound is
        // one lower and the value saturates. Once at the limit it stays there.
        if (magnitude > (limit - digit) / 10u)
            magnitude = limit;
        else
            magnitude = magnitude * 10u + digit;
        ++pos;
    }
    m_pos = pos;
    if (!negative)
        return int64_t(magnitude);
    // This magnitude does not fit int64_t, so it cannot be negated like the others.
    if (magnitude == uint64_t(std::numeric_limits<int64_t>::max()) + 1u)
        return std::numeric_limits<int64_t>::min();
    return -int64_t(magnitude);
}

int32_t LenientTextReader::ReadInt32()
{
    // Saturation to 64 bits comes first: 4294967297 gives 1, but a number beyond the int64 maximum
    // gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ReadInteger())));
}

uint16_t LenientTextReader::ReadUInt16()
{
    return static_cast<uint16_t>(static_cast<uint64_t>(ReadInteger()));
}

double LenientTextReader::ReadDouble()
{
    SkipSpace();
    int pos = m_pos;
    const int start = pos;
    if (pos < m_text.size() && (m_text.at(pos) == QLatin1Char('-') || m_text.at(pos) == QLatin1Char('+')))
        ++pos;
    int mantissaDigits = 0;
    while (pos < m_text.size() && IsAsciiDigit(m_text.at(pos))) {
        ++pos;
        ++mantissaDigits;
    }
    if (pos < m_text.size() && m_text.at(pos) == QLatin1Char('.')) {
        int fractionEnd = pos + 1;
        int fractionDigits = 0;
        while (fractionEnd < m_text.size() && IsAsciiDigit(m_text.at(fractionEnd))) {
            ++fractionEnd;
            ++fractionDigits;
        }
        // "5." is a number; a lone "." is not.
        if (mantissaDigits > 0 || fractionDigits > 0) {
            pos = fractionEnd;
            mantissaDigits += fractionDigits;
        }
    }
    if (mantissaDigits == 0)
        return 0.0;
    // An exponent counts only when it has digits: "2e" reads 2 and stops at "e".
    if (pos < m_text.size() && (m_text.at(pos) == QLatin1Char('e') || m_text.at(pos) == QLatin1Char('E'))) {
        int expPos = pos + 1;
        if (expPos < m_text.size() && (m_text.at(expPos) == QLatin1Char('-') || m_text.at(expPos) == QLatin1Char('+')))
            ++expPos;
        if (expPos < m_text.size() && IsAsciiDigit(m_text.at(expPos))) {
            while (expPos < m_text.size() && IsAsciiDigit(m_text.at(expPos)))
                ++expPos;
            pos = expPos;
        }
    }
    // The position moves before the conversion, so a number out of range such as 1e999 is consumed
    // although it reads as 0.0.
    m_pos = pos;
    // QString::toDouble always converts in the C locale.
    bool ok = false;
    const double value = m_text.mid(start, pos - start).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0.0;
    return value;
}

QString LenientTextReader::ReadWord()
{
    SkipSpace();
    const int start = m_pos;
    while (m_pos < m_text.size() && !m_text.at(m_pos).isSpace())
        ++m_pos;
    return m_text.mid(start, m_pos - start);
}

// Leading space is kept: after a number, the separator is still part of the line.
QString LenientTextReader::ReadRestOfLine()
{
    const int start = m_pos;
    while (m_pos < m_text.size() && m_text.at(m_pos) != QLatin1Char('\n') && m_text.at(m_pos) != QLatin1Char('\r'))
        ++m_pos;
    const QString line = m_text.mid(start, m_pos - start);
    // Takes "\r\n", "\r" or "\n" as one break.
    if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('\r'))
        ++m_pos;
    if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('\n'))
        ++m_pos;
    return line;
}

} // namespace didora
