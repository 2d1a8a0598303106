// The pointer behaviour of the preset trees: the context menu, hovering, and
// drag and drop of presets. A preset is dragged out of either tree and dropped
// only onto the user tree: a factory preset is copied into the user presets,
// a user preset moves to another category.
//
// A drop names files (the payload's path) and may delete one, so it is taken
// only from a drag that one of this process's trees is running: the source
// tree is the drop's source, never the payload's word for it, and the path
// must resolve inside that tree's folder. The new file is written before the
// old one goes, and a file is never deleted when it is the one just written.

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "ui/presets/PresetCodes.h"
#include "ui/presets/PresetTreeDialogs.h"
#include "ui/presets/SettingFiles.h"
#include "ui/presets/SettingsTreeWidget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <QVariantMap>

namespace didora {

namespace {

const QString kSeparator = QStringLiteral("*!*");

// The payload's fields; a text cut at its first NUL when `toFirstNul`.
QStringList PayloadFields(const QMimeData* mime, bool toFirstNul)
{
    if (!mime || !mime->hasFormat(SettingsTreeWidget::PresetMimeType()))
        return QStringList();
    QByteArray bytes = mime->data(SettingsTreeWidget::PresetMimeType());
    if (toFirstNul) {
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
    }
    QStringList fields = QString::fromUtf8(bytes).split(kSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (fields.size() > 1 && fields.at(1) == QLatin1String(" "))
        fields[1] = QString();
    return fields;
}

} // namespace

struct SettingsTreeWidget::DroppedPreset {
    SettingsTreeWidget* source = nullptr;
    bool fromUser = false;
    QString category;
    QString name;
    QString path; ///< canonical, inside the source tree's folder
};

QString SettingsTreeWidget::PresetMimeType()
{
    return QStringLiteral("dodedida/setting");
}

QByteArray SettingsTreeWidget::DragPayload(const QTreeWidgetItem* item) const
{
    const QString category = item->parent() ? item->parent()->text(0) : QStringLiteral(" ");
    const QStringList fields{isUserTree == 0 ? QStringLiteral("Factory") : QStringLiteral("User"), category,
                             item->text(0), item->data(0, kPathRole).toString()};
    return fields.join(kSeparator).toUtf8();
}

void SettingsTreeWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressPosition = event->localPos().toPoint();
        pressArmed = true;
    } else if (event->button() == Qt::RightButton) {
        // A right click opens the menu and neither selects nor moves.
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void SettingsTreeWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressArmed = false;
    QTreeWidget::mouseReleaseEvent(event);
}

void SettingsTreeWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->localPos().toPoint();
    if (pressArmed && (event->buttons() & Qt::LeftButton)) {
        QTreeWidgetItem* item = itemAt(pressPosition);
        if ((position - pressPosition).manhattanLength() > QApplication::startDragDistance() && !dragInProgress &&
            item && item->childCount() == 0 && !IsInRecentlyUsed(item)) {
            auto* drag = new QDrag(this);
            auto* mime = new QMimeData;
            mime->setData(PresetMimeType(), DragPayload(item));
            drag->setMimeData(mime);
            dragInProgress = true;
            Dialogs().RunDrag(*drag);
            dragInProgress = false;
            drag->deleteLater();
        }
    } else {
        const QTreeWidgetItem* item = itemAt(position);
        if (!item)
            emit HoveringOverSetting(QString());
        if (!item || item->data(0, Qt::ToolTipRole).toString().isEmpty())
            QToolTip::showText(QPoint(0, 0), QString());
    }
    QTreeWidget::mouseMoveEvent(event);
}

void SettingsTreeWidget::leaveEvent(QEvent* event)
{
    emit HoveringOverSetting(QString());
    QTreeWidget::leaveEvent(event);
}

void SettingsTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
    contextItem = itemAt(event->pos());
    if (!contextItem)
        return;
    if (contextItem->childCount() == 0) {
        QMenu menu(this);
        if (isUserTree != 0) {
            const bool recent = IsInRecentlyUsed(contextItem);
            if (!recent)
                connect(menu.addAction(tr("Delete")), &QAction::triggered, this, &SettingsTreeWidget::onDeleteSetting);
            connect(menu.addAction(tr("Export")), &QAction::triggered, this, &SettingsTreeWidget::onExportSetting);
            if (!recent) {
                menu.addSeparator();
                connect(menu.addAction(tr("Edit Name, Category, or Comment")), &QAction::triggered, this,
                        &SettingsTreeWidget::onEditSetting);
            }
        } else {
            connect(menu.addAction(tr("Save to User Presets")), &QAction::triggered, this,
                    &SettingsTreeWidget::onSaveAFactorySetting);
        }
        Dialogs().RunMenu(menu, viewport()->mapToGlobal(event->pos()));
    }
    contextItem = nullptr;
}

bool SettingsTreeWidget::ReadDrop(const QDropEvent& event, DroppedPreset& dropped)
{
    // Only a drag that one of this process's preset trees runs is taken.
    auto* source = qobject_cast<SettingsTreeWidget*>(Dialogs().DropSource(event));
    if (!source || (source != UserTree() && source != FactoryTree()))
        return false;
    const QStringList fields = PayloadFields(event.mimeData(), event.type() == QEvent::DragMove);
    if (fields.size() < 2)
        return false;
    dropped.source = source;
    dropped.fromUser = source->isUserTree != 0;
    // The payload must agree with the tree it comes from.
    if (fields.at(0) != (dropped.fromUser ? QLatin1String("User") : QLatin1String("Factory")))
        return false;
    dropped.category = fields.at(1);
    if (event.type() == QEvent::DragMove)
        return true;
    if (fields.size() != 4)
        return false;
    dropped.name = fields.at(2);
    const QString folder = source->folderPath;
    if (folder.isEmpty() || !QDir::isAbsolutePath(fields.at(3)))
        return false;
    dropped.path = ResolvePathInside(folder, QDir(folder).relativeFilePath(fields.at(3)));
    return !dropped.path.isEmpty() && QFileInfo(dropped.path).isFile();
}

QString SettingsTreeWidget::DropCategory(const QPoint& position, const DroppedPreset& dropped) const
{
    const QTreeWidgetItem* item = itemAt(position);
    if (!item)
        return dropped.fromUser ? QString() : dropped.category;
    if (item->childCount() > 0)
        return item->text(0);
    return item->parent() ? item->parent()->text(0) : QString();
}

void SettingsTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    QObject* source = Dialogs().DropSource(*event);
    if (isUserTree != 0 && event->mimeData()->hasFormat(PresetMimeType()) && source &&
        (source == UserTree() || source == FactoryTree()))
        event->accept();
    else
        event->ignore();
}

bool SettingsTreeWidget::TakeDrop(QDropEvent& event, DroppedPreset& dropped, QString& targetCategory)
{
    bool taken = isUserTree != 0 && ReadDrop(event, dropped);
    if (taken) {
        // Not into its own category, never into the history.
        targetCategory = DropCategory(event.pos(), dropped);
        taken = !(dropped.fromUser && targetCategory == dropped.category) && targetCategory != recentlyUsedTitle;
    }
    event.setAccepted(taken);
    return taken;
}

void SettingsTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    DroppedPreset dropped;
    QString target;
    TakeDrop(*event, dropped, target);
}

void SettingsTreeWidget::dropEvent(QDropEvent* event)
{
    // The drop checks everything again: it does not depend on the last move
    // the platform reported.
    DroppedPreset dropped;
    QString target;
    if (TakeDrop(*event, dropped, target))
        DropPreset(dropped, target);
}

void SettingsTreeWidget::DropPreset(const DroppedPreset& dropped, const QString& targetCategory)
{
    ParameterMap map = NewParameterMap();
    if (!ReadPresetFile(dropped.path, map))
        return;
    const QString language = ProductIdentity::UiLanguageTag();
    const QString name = ParameterValueAsString(map, kSettingNameCode);
    GeneralFilter* bridge = GeneralFilter::Instance();
    QString effectFolder =
        bridge ? EffectFolderOf(ParameterValueAsInt(bridge->currentParameters, kFilterModeCode)) : QString();
    if (effectFolder.isEmpty())
        effectFolder = EffectFolderOf(ParameterValueAsInt(map, kFilterModeCode));
    const QString newPath = name.trimmed().isEmpty() || effectFolder.isEmpty()
                                ? QString()
                                : SettingFilePath(targetCategory, name, UserRoot(), folderName, effectFolder, false);
    if (newPath.isEmpty()) {
        ShowWriteFailure();
        return;
    }
    // Two names can give one file name ("a:b" and "a-2-b"): then the drop
    // rewrites the preset in place and deletes nothing.
    const bool samePlace = SameFile(newPath, dropped.path);
    if (!samePlace && !ConfirmReplaceExisting(this, newPath, dropped.name))
        return;

    if (map.value(kSettingCategoryCode) != QVariant(targetCategory)) {
        const QString description = map.value(kSettingDescriptionsCode).toMap().value(language).toString();
        map.insert(kSettingNamesCode, QVariantMap{{language, name}});
        map.insert(kSettingCategoriesCode, QVariantMap{{language, targetCategory}});
        map.insert(kSettingCategoryCode, targetCategory);
        map.insert(kSettingDescriptionsCode, QVariantMap{{language, description}});
    }
    ProductIdentity::MakePath(QFileInfo(newPath).absolutePath());
    if (!WritePresetFile(newPath, map, folderName)) {
        // The dragged preset is where it was.
        ShowWriteFailure();
        return;
    }
    RemoveSettingItem(targetCategory, dropped.name);
    if (dropped.fromUser && !samePlace && !SameFile(newPath, dropped.path)) {
        if (!DeleteSettingFile(this, folderPath, dropped.path)) {
            // Told already; both files exist and both will be listed.
            QTimer::singleShot(110, this, &SettingsTreeWidget::rebuildSettingCache);
            return;
        }
    }
    if (dropped.fromUser)
        RemoveSettingItem(dropped.category, dropped.name);
    InsertSettingItem(dropped.name, targetCategory, newPath,
                      map.value(kSettingDescriptionsCode).toMap().value(language).toString());
    setCurrentItem(nullptr);
    SelectSetting(targetCategory, dropped.name, true, false, true);
    QTimer::singleShot(110, this, &SettingsTreeWidget::rebuildSettingCache);
    emit SettingsChanged(QStringList() << newPath);
}

} // namespace didora
