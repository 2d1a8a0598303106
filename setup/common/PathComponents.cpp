/*
 * Turns path text into a component list with two flags, and back again. The constructor goes
 * through Append, so both read text by the same rules.
 */
#include "setup/common/PathComponents.h"

namespace didora::setup {

namespace {

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

} // namespace

PathComponents::PathComponents(const QString& text)
{
    Append(text);
}

PathComponents& PathComponents::Append(const QString& text)
{
    // Once a component or a flag exists, a leading separator only separates: "/a" and then "/b"
    // give "/a/b".
    if (m_components.isEmpty() && !m_absolute && !m_network) {
        int leading = 0;
        while (leading < text.size() && IsSeparator(text[leading]))
            ++leading;
        m_network = leading == 2;
        m_absolute = leading > 0 && !m_network;
    }
    int start = -1;
    // Runs one step past the end, so a component that reaches the end is closed like the others.
    // In "a//b" start is -1 at the second separator and nothing is appended.
    for (int i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size() || IsSeparator(text[i]);
        if (end) {
            if (start >= 0)
                m_components.append(text.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return *this;
}

void PathComponents::RemoveLast()
{
    if (!m_components.isEmpty())
        m_components.removeLast();
}

QString PathComponents::Leaf() const
{
    return m_components.isEmpty() ? QString() : m_components.last();
}

QString PathComponents::ToString() const
{
    if (m_components.isEmpty())
        return IsAbsolute() ? QStringLiteral("/") : QString();
    const QString joined = m_components.join(QLatin1Char('/'));
    if (m_network)
        return QStringLiteral("//") + joined;
    return m_absolute ? QLatin1Char('/') + joined : joined;
}

} // namespace didora::setup
