#pragma once
// A path as a list of components, for joining folders and names without
// doubled or missing separators.
//
// A text is split at every "/" and "\"; runs of separators count as one and
// separators at the start and the end make no component. A text that starts
// with a separator is absolute; one that starts with exactly two is a
// network path (both flags only from the first text, when there were no
// components yet). ToString joins with "/", after "/" for an absolute path
// and "//" for a network path:
//
//   "/opt/dodedida/"  and "/opt//dodedida"   -> "/opt/dodedida"
//   "//server/share"                          -> "//server/share" (network)
//   "///server"                               -> "/server" (absolute only)
//   "/" and ""                                -> "/" and "" (no components)

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace didora::setup {

class PathComponents {
public:
    PathComponents() = default;
    explicit PathComponents(const QString& text);

    /// Appends the components of `text`; an empty text changes nothing.
    PathComponents& Append(const QString& text);
    /// Drops the last component; nothing when there is none.
    void RemoveLast();
    /// The last component, or an empty text.
    QString Leaf() const;
    QString ToString() const;
    int Length() const { return ToString().size(); }
    QByteArray ToUtf8() const { return ToString().toUtf8(); }

    const QStringList& Components() const { return m_components; }
    bool IsAbsolute() const { return m_absolute || m_network; }
    bool IsNetworkPath() const { return m_network; }

private:
    QStringList m_components;
    bool m_absolute = false;
    bool m_network = false;
};

} // namespace didora::setup
