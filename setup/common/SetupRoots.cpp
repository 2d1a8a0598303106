/*
 * Builds the set of root folders by plain string joining and derives the product's own paths from
 * them. System() is Under() with an empty prefix, so a real and a redirected layout come from the
 * same code.
 */
#include "setup/common/SetupRoots.h"

namespace didora::setup {

SetupRoots SetupRoots::System()
{
    return Under(QString());
}

SetupRoots SetupRoots::Under(const QString& prefix)
{
    QString base = prefix;
    // Each suffix below brings its own slash, so closing ones go first: "/a/b//" becomes "/a/b"
    // and gives "/a/b/opt". A prefix of "/" shrinks to nothing and gives the same roots as
    // System().
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    SetupRoots roots;
    roots.programFiles = base + QStringLiteral("/opt");
    roots.systemConfig = base + QStringLiteral("/etc/xdg");
    roots.commonData = base + QStringLiteral("/usr/local/share");
    roots.machineStore = base + QStringLiteral("/var/lib/dodedida");
    roots.processes = base + QStringLiteral("/proc");
    roots.temporary = base + QStringLiteral("/tmp");
    return roots;
}

QList<QPair<QString, QString>> SetupRoots::All() const
{
    // The pairs are written out by hand, so a new field needs an entry here too.
    return {{QStringLiteral("programFiles"), programFiles}, {QStringLiteral("systemConfig"), systemConfig},
            {QStringLiteral("commonData"), commonData},     {QStringLiteral("machineStore"), machineStore},
            {QStringLiteral("processes"), processes},       {QStringLiteral("temporary"), temporary}};
}

QString SetupRoots::ProductProgramFolder() const
{
    return programFiles + QStringLiteral("/dodedida/didora7");
}

QString SetupRoots::ProductDataFolder() const
{
    return commonData + QStringLiteral("/Dodedida/Didora 7");
}

QString SetupRoots::ServerConfigurationFile() const
{
    return systemConfig + QStringLiteral("/Dodedida/Didora 7.conf");
}

} // namespace didora::setup
