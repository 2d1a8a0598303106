#pragma once
// Reads numbers and words from a parameter-value text the way a text stream
// in the C locale does, but never fails: what cannot be read reads as 0.
//
// Parameter texts come from presets, settings and a peer process, so every
// input is accepted: numbers are decimal only (no octal or hex prefixes, no
// grouping), the decimal point is always ".", whatever the user's locale, and
// nothing read is NaN or infinite.

#include <QString>

#include <cstdint>

namespace didora {

class LenientTextReader {
public:
    explicit LenientTextReader(const QString& text);

    /// Skips white space, then reads an optionally signed decimal integer.
    /// When no digit follows, returns 0 and leaves the position on the
    /// unreadable character (a following read meets it again). Digits beyond
    /// the int64 range saturate.
    int64_t ReadInteger();

    /// ReadInteger cut to 32 bits (two's complement wrap, as a stream does).
    int32_t ReadInt32();

    /// ReadInteger cut to 16 bits: "-1" and "65535" both give 0xffff.
    uint16_t ReadUInt16();

    /// Skips white space, then reads [sign] digits [. digits] [e [sign] digits]
    /// (at least one mantissa digit). An unreadable number, like a result that
    /// is not finite, gives 0.0; the position stays as ReadInteger leaves it.
    double ReadDouble();

    /// Skips white space and returns the next run of non-space characters
    /// (empty at the end of the text).
    QString ReadWord();

    /// The rest of the current line, without its line break; the position
    /// moves past the break. Empty at the end of the text.
    QString ReadRestOfLine();

    bool AtEnd() const { return m_pos >= m_text.size(); }

private:
    void SkipSpace();

    QString m_text;
    int m_pos = 0;
};

} // namespace didora
