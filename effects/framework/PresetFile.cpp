/*
 * Turns a parameter map into an XML preset document and back, for files and for text in memory.
 * Writing goes through WritePresetXml, which puts out the language entries first and then the
 * typed values. Reading steps from element start to element start with NextStartElement, gathers
 * values with ReadFollowingText and lets SelectSettingLanguage choose the texts to show. Preset
 * values are typed by the parameter registry, those of the legacy form by what the caller's map
 * already holds. A loop that calls ReadFollowingText must set `pending` afterwards, or the token
 * it stopped on is lost.
 */
#include "effects/framework/PresetFile.h"

#include "effects/framework/AtomicFileWriter.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/ValueText.h"
#include "image/core/FourCC.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace didora {

namespace {

// ReadPresetBytes folds these into success plus a `beyond` flag, so Missing and Failed look alike
// to its callers and only Beyond is told apart.
enum class FileRead {
    Done,
    Missing, ///< cannot be opened (missing, no permission)
    Beyond,  ///< not a regular file, or larger than allowed
    Failed,  ///< a read failed
};

/// Reads a whole regular file of at most `maxBytes`. Opening never blocks
/// (a FIFO or device put in place of a preset is refused).
FileRead ReadRegularFile(const QString& path, int64_t maxBytes, QByteArray& out)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return FileRead::Missing;
    // O_NONBLOCK makes opening a FIFO without a writer return at once instead of waiting; O_NOCTTY
    // keeps a terminal device from becoming the controlling terminal. Neither affects reading a
    // regular file.
    const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == EISDIR ? FileRead::Beyond : FileRead::Missing;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return FileRead::Failed;
    }
    // Checked on the open descriptor rather than on the path, so the file judged is the one read
    // even if the path is replaced meanwhile. The size limit also keeps the cast to int below in
    // range.
    if (!S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        close(fd);
        return FileRead::Beyond;
    }
    QByteArray data;
    data.resize(static_cast<int>(st.st_size));
    int64_t got = 0;
    bool ok = true;
    // read() may deliver less than asked for, so it is repeated until the size taken above is
    // reached. Bytes appended after the fstat are not read, which keeps the result within
    // `maxBytes`.
    while (got < static_cast<int64_t>(data.size())) {
        const ssize_t n = read(fd, data.data() + got, static_cast<size_t>(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break; // the file shrank meanwhile: take what is there
        got += n;
    }
    close(fd);
    if (!ok)
        return FileRead::Failed;
    // Cuts off the tail that was sized but not filled when the file shrank. `out` is assigned only
    // on this path, so a failed read leaves the caller's array alone.
    data.truncate(static_cast<int>(got));
    out = data;
    return FileRead::Done;
}

/// Reads a preset file's bytes; `beyond` tells whether it was refused for
/// being no regular file or too large.
bool ReadPresetBytes(const QString& path, QByteArray& out, bool& beyond)
{
    const FileRead result = ReadRegularFile(path, kMaxPresetDocumentSize, out);
    beyond = result == FileRead::Beyond;
    return result == FileRead::Done;
}

/// Drops what XML 1.0 cannot carry (control characters other than tab, line
/// feed and carriage return, lone surrogates, U+FFFE and U+FFFF), so that a
/// written document always reads back.
QString XmlSafe(const QString& text)
{
    // The first pass only looks for something that may need work, so ordinary text is returned
    // without building a copy. A valid surrogate pair also counts here, as this test sees single
    // units; the second pass keeps such pairs.
    bool clean = true;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u >= 0xFFFE || c.isSurrogate()) {
            clean = false;
            break;
        }
    }
    if (clean)
        return text;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        // A high surrogate followed by a low one is a character beyond U+FFFF and is copied as a
        // pair. This must come before the test below, which would drop both halves.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u >= 0xFFFE || c.isSurrogate())
            continue;
        out.append(c);
    }
    return out;
}

/// A comment may not hold "--" nor end with "-".
QString CommentSafe(const QString& text)
{
    QString s = XmlSafe(text);
    // One pass is not enough for an odd run of dashes: "---" becomes "- --" and only the second
    // pass gives "- - -".
    while (s.contains(QLatin1String("--")))
        s.replace(QLatin1String("--"), QLatin1String("- -"));
    // Comes after the loop, since a text such as "a-" holds no "--" yet would run into the closing
    // "-->" of the comment.
    if (s.endsWith(QLatin1Char('-')))
        s.append(QLatin1Char(' '));
    return s;
}

// Gives the text that StoreTypedValue reads back for the same type; for a bool that reader takes
// exactly "true" as true. WritePresetXml leaves out map-typed codes before calling this.
QString PresetValueText(int32_t typeId, const QVariant& value)
{
    switch (typeId) {
    case kTypeBool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case kTypeInt:
        return QString::number(VariantToInt(value));
    case kTypeDouble:
        return ShortestNumberText(value.toDouble());
    default:
        return VariantToString(value);
    }
}

/// Truncates toward zero into the 32-bit range (clamped at its ends).
int32_t TruncateToInt32(double d)
{
    // Fractions go toward zero on both sides: 2.9 gives 2 and -2.9 gives -2. A number such as
    // 3000000000 ends at 2147483647.
    return ClampToInt32(std::trunc(d));
}

QString Attribute(const QXmlStreamReader& reader, const char* name)
{
    return reader.attributes().value(QLatin1String(name)).toString();
}

/// After a start element: gathers the character data that follows as one
/// piece. Leaves the reader on the first token after it, which the caller must
/// still handle. False when no character data follows.
bool ReadFollowingText(QXmlStreamReader& reader, QString& text)
{
    // One value can arrive as several character tokens, for instance around a CDATA section, hence
    // the appending. Any other token ends it, a comment included: `12<!--x-->34` yields "12".
    text.clear();
    bool any = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isCharacters())
            break;
        text += reader.text();
        any = true;
    }
    return any;
}

/// Moves to the next element start, first handling a token that
/// ReadFollowingText left pending. False at the end or on an XML error; only
/// element starts matter to the readers.
bool NextStartElement(QXmlStreamReader& reader, bool& pending)
{
    // A pending token is looked at even when the reader is already at its end, and no new token is
    // read for it. Without this, in `<param ...>5<param ...>` the second start element, already
    // reached while gathering "5", would be skipped.
    while (pending || !reader.atEnd()) {
        if (!pending)
            reader.readNext();
        pending = false;
        if (reader.hasError())
            return false;
        if (reader.isStartElement())
            return true;
    }
    return false;
}

// Keeps the three language maps keyed by the same tag; SelectSettingLanguage looks the tag up in
// the names and then takes the other two texts by it. toMap() gives copies, so the changed maps
// have to be inserted again. A repeated tag replaces the earlier entry.
void StoreLanguageEntry(ParameterMap& map, const QString& tag, const QString& name, const QString& category,
                        const QString& description)
{
    QVariantMap names = map.value(kSettingNamesCode).toMap();
    QVariantMap categories = map.value(kSettingCategoriesCode).toMap();
    QVariantMap descriptions = map.value(kSettingDescriptionsCode).toMap();
    names.insert(tag, name);
    categories.insert(tag, category);
    descriptions.insert(tag, description);
    map.insert(kSettingNamesCode, names);
    map.insert(kSettingCategoriesCode, categories);
    map.insert(kSettingDescriptionsCode, descriptions);
}

/// The longest locale a language entry may name.
constexpr int kMaxLocaleLength = 64;

/// The `lang` element of the current document form: the tag is the locale in
/// lower case with "-" between language and region. False when the entry, or
/// the number of entries with it, is beyond the bounds (nothing is stored).
bool ReadLangElement(const QXmlStreamReader& reader, ParameterMap& map)
{
    // The local copy keeps the attributes alive for the references taken from it. Lengths are
    // checked on those references, before strings are made of them.
    const QXmlStreamAttributes attributes = reader.attributes();
    const QStringRef locale = attributes.value(QLatin1String("locale"));
    const QStringRef name = attributes.value(QLatin1String("name"));
    const QStringRef category = attributes.value(QLatin1String("category"));
    const QStringRef description = attributes.value(QLatin1String("desc"));
    if (locale.size() > kMaxLocaleLength || name.size() > kMaxPresetNameLength ||
        category.size() > kMaxPresetNameLength || description.size() > kMaxPresetDescriptionLength)
        return false;
    const QString tag = ProductIdentity::ToLanguageTag(locale.toString());
    // An entry without a usable tag or name is passed over, not treated as a refusal, so the rest
    // of the document still counts.
    if (tag.isEmpty() || name.isEmpty())
        return true;
    // Only a new tag counts against the limit: with 256 names held, a further entry for one of
    // them still replaces it, while a 257th tag is refused. Names the map held before the read
    // count too.
    const QVariantMap names = map.value(kSettingNamesCode).toMap();
    if (!names.contains(tag) && names.size() >= kMaxPresetLanguages)
        return false;
    StoreLanguageEntry(map, tag, name.toString(), category.toString(), description.toString());
    return true;
}

// Compares as a number, so "1" and "1.0" both pass; a missing attribute gives empty text, which is
// no number and fails.
bool VersionIsOne(const QXmlStreamReader& reader)
{
    double version = 0.0;
    return ParseFiniteNumber(Attribute(reader, "kwxml_version"), version) && version == 1.0;
}

// Codes are written as unsigned decimals and held as signed 32-bit values, so "4294967295" becomes
// -1. Text with a minus sign or a number above 4294967295 is refused. WritePresetXml makes the
// opposite cast.
bool ParseKeyId(const QString& text, int32_t& code)
{
    bool ok = false;
    const uint u = text.toUInt(&ok, 10);
    if (!ok)
        return false;
    code = static_cast<int32_t>(u);
    return true;
}

/// Stores a `param` text typed by the registry; unknown codes, map-typed codes
/// and numbers that do not parse leave the map as it is.
void StoreTypedValue(ParameterMap& map, int32_t code, const QString& text)
{
    switch (ParameterType(code)) {
    case kTypeBool:
        // Only this exact spelling is true; "TRUE" and "1" store false. The legacy reader is more
        // lenient.
        map.insert(code, text == QLatin1String("true"));
        break;
    case kTypeInt: {
        double d = 0.0;
        // Parsed as a double so that a fraction is accepted: "2.9" stores 2. Out-of-range numbers
        // are clamped here, whereas ParseEffectCode refuses them, because a clamped code would
        // name a different effect.
        if (ParseFiniteNumber(text, d))
            map.insert(code, TruncateToInt32(d));
        break;
    }
    case kTypeDouble: {
        double d = 0.0;
        if (ParseFiniteNumber(text, d))
            map.insert(code, d);
        break;
    }
    case kTypeString:
        map.insert(code, text);
        break;
    default:
        break;
    }
}

/// An effect code as a preset carries it: a number whose integer part lies in
/// the 32-bit range (a fraction is cut off, as for every integer value).
/// Anything else (no text, NaN, infinities, words, numbers out of range)
/// names no effect.
bool ParseEffectCode(const QString& text, int32_t& code)
{
    double d = 0.0;
    if (!ParseFiniteNumber(text, d))
        return false;
    d = std::trunc(d);
    // The range must be tested before the cast, as converting a double outside the target range is
    // undefined. Testing after the truncation lets "2147483647.5" pass as 2147483647 and refuses
    // "2147483648".
    if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
        return false;
    code = static_cast<int32_t>(d);
    return true;
}

} // namespace

// The `lang` elements and the `param` elements each follow the key order of their map, so equal
// input gives the same order in the document.
bool WritePresetXml(QXmlStreamWriter& writer, const ParameterMap& map, const QString& filterName, bool forFile)
{
    writer.setCodec("UTF-8");
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument();

    writer.writeStartElement(QStringLiteral("setting"));
    writer.writeAttribute(QStringLiteral("set"), ProductIdentity::ProductFolderName());
    writer.writeAttribute(QStringLiteral("filter"), XmlSafe(filterName));
    writer.writeAttribute(QStringLiteral("kwxml_version"), GeneralNumberText(1.0));

    writer.writeStartElement(QStringLiteral("languages"));
    const QVariantMap names = map.value(kSettingNamesCode).toMap();
    const QVariantMap categories = map.value(kSettingCategoriesCode).toMap();
    const QVariantMap descriptions = map.value(kSettingDescriptionsCode).toMap();
    // Texts and entries are cut to what the readers take.
    int entries = 0;
    for (auto it = names.constBegin(); it != names.constEnd() && entries < kMaxPresetLanguages; ++it) {
        const QString& tag = it.key();
        // An overlong tag would make ReadLangElement refuse the whole document, so its entry is
        // left out. It is skipped before the count goes up and takes no place from a later entry.
        if (tag.size() > kMaxLocaleLength)
            continue;
        ++entries;
        writer.writeEmptyElement(QStringLiteral("lang"));
        // Turns the tag "en-us" into the locale "en_us", which ReadLangElement maps back through
        // ToLanguageTag. The replacement works on a copy, since the key belongs to the map.
        writer.writeAttribute(QStringLiteral("locale"), XmlSafe(QString(tag).replace(QLatin1Char('-'), QLatin1Char('_'))));
        // The cut comes before XmlSafe on purpose: it can split a surrogate pair at the limit, and
        // XmlSafe then drops the lone half. XmlSafe only removes characters, so the text stays
        // within the limit. The same holds for category and description.
        writer.writeAttribute(QStringLiteral("name"), XmlSafe(VariantToString(it.value()).left(kMaxPresetNameLength)));
        writer.writeAttribute(QStringLiteral("category"),
                              XmlSafe(VariantToString(categories.value(tag)).left(kMaxPresetNameLength)));
        writer.writeAttribute(QStringLiteral("desc"),
                              XmlSafe(VariantToString(descriptions.value(tag)).left(kMaxPresetDescriptionLength)));
    }
    writer.writeEndElement();

    writer.writeStartElement(QStringLiteral("parameters"));
    // Whether a code is saved is decided together with the setting's effect, which is looked up
    // once for the whole loop.
    const std::optional<int32_t> effect = SettingEffectCode(map);
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const int32_t code = it.key();
        if (!IsSavedParameter(code, effect))
            continue;
        // The `lang` elements already carry these texts, and SelectSettingLanguage derives the
        // single name and category from them again after a read.
        if (code == kSettingCategoryCode || code == kSettingCategoriesCode || code == kSettingDescriptionsCode ||
            code == kSettingNamesCode || code == kSettingNameCode)
            continue;
        if (forFile && (code == kSettingModifiedCode || code == kUserSettingCode))
            continue;
        const int32_t typeId = ParameterType(code);
        // Map values have no form as the text of a `param`, and StoreTypedValue ignores such codes
        // as well.
        if (typeId == kTypeMap)
            continue;
        // The name is there for people reading the document; the readers skip comments. It has to
        // stand before the `param`, because a comment inside it would end the value text in
        // ReadFollowingText.
        const QString displayName = ParameterDisplayName(code);
        if (!displayName.isEmpty())
            writer.writeComment(CommentSafe(displayName));
        writer.writeStartElement(QStringLiteral("param"));
        // The unsigned cast matches ParseKeyId: code -1 is written as 4294967295, while a negative
        // number would be refused on reading.
        writer.writeAttribute(QStringLiteral("keyid"), QString::number(static_cast<uint32_t>(code)));
        writer.writeCharacters(XmlSafe(PresetValueText(typeId, it.value())));
        writer.writeEndElement();
    }
    writer.writeEndElement();

    writer.writeEndElement();
    writer.writeEndDocument();
    return !writer.hasError();
}

bool WritePresetFile(const QString& path, const ParameterMap& map, const QString& filterName)
{
    if (path.isEmpty())
        return false;
    // Both the folder and the target are taken as absolute paths from the same object, so the
    // folder created is the one the file goes into.
    const QFileInfo info(path);
    if (!ProductIdentity::MakePathIn(QDir(), info.absolutePath()))
        return false;
    // The writer's result is passed on as the callback's result, so a device error met while
    // writing the XML reaches WriteFileAtomically.
    return WriteFileAtomically(info.absoluteFilePath(), [&](QIODevice& device) {
        QXmlStreamWriter writer(&device);
        return WritePresetXml(writer, map, filterName, true);
    });
}

bool WritePresetString(QString& out, const ParameterMap& map, const QString& filterName)
{
    // Declared before the buffer and the writer, as the buffer writes into this array through a
    // pointer and the writer into the buffer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    WritePresetXml(writer, map, filterName, false);
    buffer.close();
    out = QString::fromUtf8(bytes);
    return true;
}

bool WritePresetString(QString& out, const ParameterMap& map)
{
    return WritePresetString(out, map, QStringLiteral("Didora"));
}

QString WritePresetString(const ParameterMap& map)
{
    QString out;
    WritePresetString(out, map);
    return out;
}

namespace {

/// The body of ReadPresetXml; `beyond` tells whether the document was refused
/// for entries beyond the bounds.
bool ReadPresetDocument(QXmlStreamReader& reader, ParameterMap& map, bool& beyond)
{
    beyond = false;
    // Set instead of returning at once, so that the refusal passes through the common exit below,
    // which empties the map. The version test returns directly and leaves the map as it was.
    bool badKey = false;
    bool pending = false; // the reader stands on a token not handled yet
    while (NextStartElement(reader, pending)) {
        const QStringRef element = reader.name();
        if (element == QLatin1String("setting")) {
            if (!VersionIsOne(reader))
                return false;
        } else if (element == QLatin1String("lang")) {
            if (!ReadLangElement(reader, map)) {
                beyond = true;
                break;
            }
        } else if (element == QLatin1String("param")) {
            int32_t code = 0;
            if (!ParseKeyId(Attribute(reader, "keyid"), code)) {
                badKey = true;
                break;
            }
            QString text;
            const bool hasText = ReadFollowingText(reader, text);
            // The reader now stands on the token after the text, which may itself be the next
            // element start. Set whether or not there was text, since the reader has moved on in
            // both cases.
            pending = true;
            if (code == kFilterModeCode) {
                // The setting's effect: one that cannot be read must not
                // leave the default effect to render the rest.
                int32_t effect = 0;
                // `hasText` is not consulted for this code: an empty element gives empty text,
                // which does not parse, and so refuses the document too.
                if (!ParseEffectCode(text, effect)) {
                    badKey = true;
                    break;
                }
                map.insert(code, effect);
            } else if (hasText) {
                // For other codes a `param` without text stores nothing, so a value the map
                // already held stays, also for a string.
                StoreTypedValue(map, code, text);
            }
        }
    }
    // NextStartElement returns false both at the end and on an XML error, so the error has to be
    // asked for here. Emptying the map keeps half a document from being used as a setting.
    if (reader.hasError() || badKey || beyond) {
        map = ParameterMap();
        return false;
    }
    return SelectSettingLanguage(map);
}

} // namespace

bool ReadPresetXml(QXmlStreamReader& reader, ParameterMap& map)
{
    bool beyond = false;
    return ReadPresetDocument(reader, map, beyond);
}

bool ReadPresetString(const QString& text, ParameterMap& map)
{
    if (text.size() > kMaxPresetDocumentSize)
        return false;
    QXmlStreamReader reader(text);
    return ReadPresetXml(reader, map);
}

bool ReadPresetFile(const QString& path, ParameterMap& map, bool* beyondBounds)
{
    // Serves both steps: ReadPresetBytes sets it for the file as such, and ReadPresetDocument, run
    // only after a successful read, sets it anew for the language entries.
    bool beyond = false;
    QByteArray data;
    bool read = ReadPresetBytes(path, data, beyond);
    if (read) {
        // Given bytes instead of a string, the reader works out the encoding from the document
        // itself.
        QXmlStreamReader reader(data);
        read = ReadPresetDocument(reader, map, beyond);
    }
    if (beyondBounds)
        *beyondBounds = beyond;
    return read;
}

bool ReadPresetHeader(const QString& path, const QString& filterName, QString& name, QString& category,
                      QString& description, int32_t* effectCode, bool* beyondBounds)
{
    bool beyond = false;
    // Captures `beyond` by reference and so reports its value at the moment of the call; whoever
    // refuses for a bound must set it first. `description` and `*effectCode` are not reset.
    auto fail = [&]() {
        name.clear();
        category.clear();
        if (beyondBounds)
            *beyondBounds = beyond;
        return false;
    };
    // Needed because the success path and the last two failure returns do not go through `fail`.
    if (beyondBounds)
        *beyondBounds = false;
    QByteArray data;
    if (!ReadPresetBytes(path, data, beyond))
        return fail();
    // Entries are collected in a map of its own, so the caller's strings receive only the texts of
    // the language chosen at the end.
    ParameterMap local = NewParameterMap();
    QXmlStreamReader reader(data);
    bool pending = false;
    while (NextStartElement(reader, pending)) {
        const QStringRef element = reader.name();
        if (element == QLatin1String("setting")) {
            if (!VersionIsOne(reader))
                return fail();
            if (Attribute(reader, "set") != ProductIdentity::ProductFolderName())
                return fail();
            if (!filterName.isEmpty() && Attribute(reader, "filter") != filterName)
                return fail();
        } else if (element == QLatin1String("lang")) {
            if (!ReadLangElement(reader, local)) {
                beyond = true;
                return fail();
            }
        } else if (element == QLatin1String("param") && effectCode) {
            int32_t code = 0;
            if (!ParseKeyId(Attribute(reader, "keyid"), code))
                return fail();
            // Codes other than this one are not read further; their text is skipped on the way to
            // the next start element. If the code occurs twice, the later value stands.
            if (code == kFilterModeCode) {
                QString text;
                ReadFollowingText(reader, text);
                pending = true;
                if (!ParseEffectCode(text, *effectCode))
                    return fail();
            }
        }
    }
    name.clear();
    category.clear();
    // The loop runs through the whole document, not just its head, so malformed XML after the
    // texts also refuses the file.
    if (reader.hasError())
        return false;
    if (!SelectSettingLanguage(local))
        return false;
    name = VariantToString(local.value(kSettingNameCode));
    category = VariantToString(local.value(kSettingCategoryCode));
    description = VariantToString(local.value(kSettingDescriptionCode));
    return true;
}

bool SelectSettingLanguage(ParameterMap& map, const QString& uiLanguageTag)
{
    // Emptied before the lookup, so that the early return for a map without names leaves no texts
    // of an earlier choice.
    map.insert(kSettingNameCode, QString());
    map.insert(kSettingCategoryCode, QString());
    const QVariantMap names = map.value(kSettingNamesCode).toMap();
    // The names alone decide the tag. With entries "de" and "fr" and the UI language "ja", there
    // is no match and no "en-us", so "de" is taken: the map is sorted by key, and the emptiness
    // test before firstKey() guarantees there is one.
    QString tag;
    if (names.contains(uiLanguageTag))
        tag = uiLanguageTag;
    else if (names.contains(QStringLiteral("en-us")))
        tag = QStringLiteral("en-us");
    else if (names.isEmpty())
        return false;
    else
        tag = names.firstKey();
    map.insert(kSettingNameCode, VariantToString(names.value(tag)));
    map.insert(kSettingCategoryCode, VariantToString(map.value(kSettingCategoriesCode).toMap().value(tag)));
    map.insert(kSettingDescriptionCode, VariantToString(map.value(kSettingDescriptionsCode).toMap().value(tag)));
    return true;
}

bool SelectSettingLanguage(ParameterMap& map)
{
    return SelectSettingLanguage(map, ProductIdentity::UiLanguageTag());
}

// The caller's map acts both as the list of accepted codes and as the type table, through the type
// of the value each code holds. Values are stored as they are read, so a failure midway leaves the
// earlier ones in place.
bool ReadLegacySettingsXml(const QString& xml, ParameterMap& map, QString& log)
{
    const QString readError = QStringLiteral("Error found while trying to read setting\n");
    if (xml.size() > kMaxPresetDocumentSize) {
        log += readError;
        return false;
    }
    QXmlStreamReader reader(xml);
    bool pending = false;
    while (NextStartElement(reader, pending)) {
        const QStringRef element = reader.name();
        if (element == QLatin1String("setting")) {
            // The oldest documents carry no version and keep the name and
            // category on the root element, in the UI language.
            if (Attribute(reader, "kwxml_version").toDouble() == 0.0) {
                const QString tag = ProductIdentity::UiLanguageTag();
                QVariantMap names = map.value(kSettingNamesCode).toMap();
                QVariantMap categories = map.value(kSettingCategoriesCode).toMap();
                names.insert(tag, Attribute(reader, "name"));
                categories.insert(tag, Attribute(reader, "category"));
                map.insert(kSettingNamesCode, names);
                map.insert(kSettingCategoriesCode, categories);
            }
        } else if (element == QLatin1String("param")) {
            const QString keyText = Attribute(reader, "keyid");
            int32_t code = 0;
            if (!ParseKeyId(keyText, code)) {
                log += QStringLiteral("keyid \"%1\" was not a number\n").arg(keyText);
                return false;
            }
            // Going on without touching `pending` is right here, as the text has not been read yet
            // and NextStartElement steps over it. The message shows the signed code: keyid
            // "4294967295" is logged as -1.
            if (!map.contains(code)) {
                log += QStringLiteral("keyid %1 does not exist in the new settings\n").arg(code);
                continue;
            }
            QString text;
            const bool hasText = ReadFollowingText(reader, text);
            pending = true;
            // Unlike the preset reader, which leaves the value alone, this form ends the read at a
            // known code without text.
            if (!hasText) {
                log += QStringLiteral("There were no characters for keyid \"%1\" \n").arg(keyText);
                return false;
            }
            switch (map.value(code).userType()) {
            case QMetaType::Int: {
                bool ok = false;
                // Whole numbers in range are taken directly. Other text goes through the double:
                // "2.5" gives 2, and "3000000000", too large for int, is clamped to 2147483647.
                // Only text that is no finite number fails.
                int v = text.toInt(&ok, 10);
                if (!ok) {
                    double d = 0.0;
                    if (!ParseFiniteNumber(text, d)) {
                        log += QStringLiteral("could not convert \"%1\" to int for key %2\n").arg(text, QString::number(code));
                        return false;
                    }
                    v = TruncateToInt32(d);
                }
                map.insert(code, v);
                break;
            }
            case QMetaType::Double: {
                double d = 0.0;
                if (!ParseFiniteNumber(text, d)) {
                    log += QStringLiteral("could not convert \"%1\" to double for key %2\n").arg(text, QString::number(code));
                    return false;
                }
                map.insert(code, d);
                break;
            }
            case QMetaType::QString:
                map.insert(code, text);
                break;
            case QMetaType::Bool:
                // False for empty text, "0" and "false" in any case; anything else, such as "1" or
                // "yes", is true.
                map.insert(code, !(text.isEmpty() || text == QLatin1String("0") ||
                                   text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0));
                break;
            // A value of another type keeps what the map holds, and the read goes on without a log
            // line.
            default:
                break;
            }
        } else {
            // Any other element start is read as a language entry, its locale
            // kept exactly as written.
            const QString locale = Attribute(reader, "locale");
            // Containers such as `languages` and `parameters` arrive here too; they are passed
            // over when they lack a locale or a name.
            const QString name = Attribute(reader, "name");
            if (!locale.isEmpty() && !name.isEmpty())
                StoreLanguageEntry(map, locale, name, Attribute(reader, "category"), Attribute(reader, "desc"));
        }
    }
    // The loop also ends on malformed XML, which only this test tells from a normal end.
    if (reader.hasError()) {
        log += readError;
        return false;
    }
    return true;
}

} // namespace didora
