#pragma once
// The installer's bill of materials: an optional resource ("BOM_FILE" of
// type "BOM_FILE_TYPE") that names payload files with their versions, so
// that an installed file is never replaced by an older version of itself.
//
// The resource is UTF-16 (little-endian) text, ending at a NUL character or
// at its end; each line, ended by a line feed, reads
//
//   <file name>:<most significant version word> <least significant word>
//
// with the name spelled as in the payload (exact letter case) and the words
// as unsigned decimal numbers (major << 16 | minor, build << 16 | revision).

#include <QList>
#include <QString>

#include <cstdint>

namespace didora::setup {

struct ZipEntryInfo;

struct BomEntry {
    QString name;
    uint32_t versionMS = 0;
    uint32_t versionLS = 0;
};

using BillOfMaterials = QList<BomEntry>;

extern const char* const kBomResourceName;
extern const char* const kBomResourceType;

/// The bill of the current resources: one entry per line longer than four
/// characters, except a last line without a line feed. The name is the text
/// before the first colon (the whole line without one); a missing number
/// reads as 0, one beyond 32 bits as 4294967295. No resource: an empty bill.
BillOfMaterials LoadBillOfMaterials();

/// One line per entry, "<name> version <a>.<b>.<c>.<d>\n", each at most
/// 1,023 characters.
QString FormatBillOfMaterials(const BillOfMaterials& bill);

/// Whether the archive entry may be written over the file at `path`:
/// - no bill: yes;
/// - the bill names the file (a line that starts with its whole file name
///   followed by ":"; the first such line decides): yes unless the installed
///   file carries a version newer than the bill's; a file without a version
///   is replaced;
/// - otherwise: yes unless the installed file was modified later than the
///   entry (a file that cannot be opened is replaced).
bool ShouldReplaceFile(const QString& path, const ZipEntryInfo& entry);

} // namespace didora::setup
