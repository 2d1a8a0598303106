// The program itself, driven from inside as a user would drive it: the same
// start as `didora` (render server, window, panels, effects), and once the
// effect dialog shows, a driver that presses the effect switch, clicks the
// effect in the chooser, clicks "Factory Default" in the factory presets,
// waits for the preview, checks that the window's setting holds the preset's
// values, saves a picture of the whole window and presses OK.
// The program then renders and saves the photos as it always does.
//
//   dialog-run [didora arguments...]          with DIDORA_DIALOG_EFFECT=<code>
//   dialog-run --list                           "code name offered" per panel
//   dialog-run --small-copy in.jpg out.jpg width
//
// With DIDORA_DIALOG_STEP the driver instead readies one key step for a
// script that presses the real key (see RunStep and keys-e2e.sh) and writes
// how far it got to the file DIDORA_DIALOG_MARK.
//
// Environment: DIDORA_DIALOG_EFFECT the effect to choose (four characters);
// DIDORA_DIALOG_SHOT where to save the window's picture (PNG, optional);
// DIDORA_DIALOG_PRESET_OUT a file that receives the applied preset's path.
// An effect the switch does not offer is not chosen there (start the program
// with one of its presets instead); its factory default is still applied
// from the presets. A step that cannot be done ends the program with
// status 3 and says which.

#include "app/ApplicationMain.h"
#include "app/remote/RemoteServerInstall.h"
#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "ui/controls/FilterSwitchControl.h"
#include "ui/controls/FilterSwitchPopup.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/mainwindow/MainWindowInstall.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/presets/PresetCodes.h"
#include "ui/presets/SettingsTreeWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/TileRenderer.h"
#include "ui/preview/ZoomLineEdit.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace didora {
namespace {

const char* const kFactoryDefault = "Factory Default";

[[noreturn]] void Fail(const QString& what)
{
    std::fprintf(stderr, "dialog-run: %s\n", qPrintable(what));
    std::fflush(stderr);
    _exit(3);
}

/// Lets the program work until `done` holds; false after `ms` milliseconds.
bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    return QTest::qWaitFor(done, ms);
}

int32_t CurrentEffect()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    return bridge ? ParameterValueAsInt(bridge->currentParameters, kFilterModeCode) : 0;
}

bool Offered(int32_t code)
{
    return ShapeEffectCodes().contains(code) || TextureEffectCodes().contains(code);
}

void ClickItem(QListWidget* list, QListWidgetItem* item)
{
    list->scrollToItem(item);
    QCoreApplication::processEvents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
}

/// Clicks the item at once: the tree may fill itself anew (and drop its
/// items) whenever events run.
void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item)
{
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(item).center());
}

void ChooseInSwitch(DidoraUI* window, int32_t effect)
{
    FilterSwitchControl* chooser = window->EffectChooser();
    if (!chooser)
        Fail(QStringLiteral("the window has no effect switch"));
    FilterSwitchPopup* popup = chooser->Popup();
    if (!popup || !WaitFor([popup] { return popup->MayOpen(); }))
        Fail(QStringLiteral("the effect switch does not open"));
    QTest::mouseClick(chooser->Button(), Qt::LeftButton);
    if (!WaitFor([popup] { return popup->IsShown() && popup->isVisible(); }, 5000))
        Fail(QStringLiteral("pressing the effect switch shows no chooser"));
    for (QListWidget* list : popup->Lists()) {
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->data(Qt::UserRole).toInt() != effect)
                continue;
            ClickItem(list, list->item(i));
            if (!WaitFor([effect] { return CurrentEffect() == effect; }, 5000))
                Fail(QStringLiteral("clicking the effect in the chooser did not choose it"));
            WaitFor([popup] { return !popup->isVisible(); }, 2000);
            return;
        }
    }
    Fail(QStringLiteral("the chooser does not show the effect"));
}

/// Shows the tab that holds the factory presets, by clicking it.
void ShowFactoryPresets(SettingsTreeWidget* tree)
{
    for (QWidget* w = tree->parentWidget(); w; w = w->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(w);
        if (!tabs)
            continue;
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(tree) && tabs->currentIndex() != i)
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(i).center());
        }
    }
}

/// The shown uncategorised "Factory Default" of the effect (the tree holds
/// every effect's presets and hides those of the others).
QTreeWidgetItem* FactoryDefaultItem(SettingsTreeWidget* tree, int32_t effect)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->childCount() == 0 && !item->isHidden() && item->text(0) == QLatin1String(kFactoryDefault) &&
            item->data(0, kFilterModeRole).toInt() == effect)
            return item;
    }
    return nullptr;
}

QString ApplyFactoryDefault(DidoraUI* window, int32_t effect)
{
    SettingsTreeWidget* tree = window->Presets().FactoryTree();
    if (!tree)
        Fail(QStringLiteral("the window has no factory presets"));
    ShowFactoryPresets(tree);
    // The list as the user sees it once it has settled.
    const bool listed = WaitFor([&] {
        return tree->ModeFilter() == effect && !tree->RunningCacheWriter() && tree->isVisible() &&
               FactoryDefaultItem(tree, effect);
    });
    if (!listed)
        Fail(QStringLiteral("the factory presets show no \"Factory Default\" for the effect"));
    QTreeWidgetItem* item = FactoryDefaultItem(tree, effect);
    const QString path = item->data(0, kPathRole).toString();
    ClickItem(tree, item);
    const bool chosen = WaitFor(
        [tree, &path] {
            QTreeWidgetItem* selected = tree->LastSelectedItem();
            return selected && selected->data(0, kPathRole).toString() == path;
        },
        5000);
    if (!chosen)
        Fail(QStringLiteral("clicking \"Factory Default\" did not choose it"));
    if (CurrentEffect() != effect)
        Fail(QStringLiteral("the preset chose another effect"));
    return path;
}

/// Every value of the effect that the preset holds is the window's own now:
/// what OK renders. (Shape effects leave a photo without a selection as it
/// was, so their pixels alone would not show a lost value.)
void ExpectPresetInSetting(const QString& preset, int32_t effect)
{
    ParameterMap stored = NewParameterMap();
    if (!ReadPresetFile(preset, stored))
        Fail(QStringLiteral("cannot read ") + preset);
    const ParameterMap& current = GeneralFilter::Instance()->currentParameters;
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        if (entry.code != effect || !entry.declarations)
            continue;
        for (const EffectParameterDeclaration& row : entry.declarations()) {
            if (!stored.contains(row.code))
                continue;
            const QString want = ParameterValueAsString(stored, row.code);
            const QString have = ParameterValueAsString(current, row.code);
            if (want != have) {
                Fail(QStringLiteral("%1 reads \"%2\" in the window, \"%3\" in the preset")
                         .arg(QString::fromStdString(FourCCToString(row.code)), have, want));
            }
        }
    }
}

/// Until the preview has drawn at full resolution (at most 20 s) and what
/// its completion queued has run.
void WaitForPreview(DidoraUI* window, bool& full)
{
    if (window->PreviewScene())
        WaitFor([&full] { return full; });
    QCoreApplication::processEvents();
}

/// Appends a line to the marker file the driving script waits on.
void Mark(const QString& line)
{
    QFile file(QString::fromLocal8Bit(qgetenv("DIDORA_DIALOG_MARK")));
    if (!file.open(QIODevice::Append) || file.write((line + QLatin1Char('\n')).toUtf8()) < 0)
        Fail(QStringLiteral("cannot write the marker file"));
}

/// The window once it shows and has the keyboard (the script gives it the
/// focus as a window manager would).
DidoraUI* ActiveWindow()
{
    DidoraUI* window = nullptr;
    const bool shown = WaitFor([&window] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* ui = qobject_cast<DidoraUI*>(w); ui && ui->isVisible())
                window = ui;
        }
        return window != nullptr && QApplication::activeWindow() == window;
    });
    if (!shown)
        Fail(QStringLiteral("the effect dialog did not show or never had the keyboard"));
    return window;
}

/// After the script's Return in `field`: "done" once `committed` holds with
/// the window still open; a failure when the key did not commit or closed it.
void ExpectCommitted(DidoraUI* window, const QString& field, const std::function<bool()>& committed)
{
    if (!WaitFor(committed, 30000))
        Fail(QStringLiteral("Return in the %1 did not commit it").arg(field));
    if (!window->isVisible() || window->Cancelled() != 1)
        Fail(QStringLiteral("Return in the %1 closed the window").arg(field));
    Mark(QStringLiteral("done"));
}

/// Key steps the script finishes with real keys: the field is given typing
/// here, the script presses Return (or Escape), the driver reports what the
/// key did.
///   zoom    types 75 into the zoom field; "done" once the preview shows 75 %
///   slider  types a new number into the first slider box of the pane;
///           "done" once the setting holds it
///   plus    presses the button that saves a user preset; "dialog" while its
///           box is up, "ready" once the preset is saved and the box gone
void RunStep(const QByteArray& step)
{
    DidoraUI* window = ActiveWindow();
    bool full = false;
    QObject::connect(&window->PreviewScene()->Renderer(), &TileRenderer::FullResCompleted, window,
                     [&full] { full = true; });
    WaitFor([&full] { return full; });
    if (step == "zoom") {
        ZoomLineEdit* field = window->ZoomField();
        if (!field)
            Fail(QStringLiteral("the window has no zoom field"));
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("75"));
        Mark(QStringLiteral("ready ") + field->text());
        ExpectCommitted(window, QStringLiteral("zoom field"),
                        [window] { return std::abs(window->PreviewScene()->Zoom() - 0.75) < 1e-9; });
        return;
    }
    if (step == "slider") {
        SliderEditBox* box = nullptr;
        for (SliderEditBox* b : window->SettingsPane()->findChildren<SliderEditBox*>()) {
            if (b->isVisible() && b->IsInteger() && b->Top() - b->Bottom() >= 4) {
                box = b;
                break;
            }
        }
        if (!box)
            Fail(QStringLiteral("the pane shows no whole-number slider box"));
        const int value = box->IntValue() == static_cast<int>(box->Bottom()) + 2 ? static_cast<int>(box->Bottom()) + 3
                                                                                 : static_cast<int>(box->Bottom()) + 2;
        const ParameterMap before = GeneralFilter::Instance()->currentParameters;
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        QTest::keyClicks(box, QString::number(value));
        if (GeneralFilter::Instance()->currentParameters != before)
            Fail(QStringLiteral("typing alone changed the setting"));
        Mark(QStringLiteral("ready %1").arg(value));
        ExpectCommitted(window, QStringLiteral("slider box"), [box, value, &before] {
            return box->IntValue() == value && GeneralFilter::Instance()->currentParameters != before;
        });
        return;
    }
    if (step == "plus") {
        QToolButton* plus = nullptr;
        for (QToolButton* b : window->findChildren<QToolButton*>()) {
            if (b->defaultAction() && b->defaultAction()->text() == QLatin1String("Save Preset") && b->isVisible())
                plus = b;
        }
        if (!plus)
            Fail(QStringLiteral("the window shows no button that saves a preset"));
        QTimer::singleShot(0, plus, [] {
            if (!WaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000))
                Fail(QStringLiteral("saving a preset shows no box"));
            Mark(QStringLiteral("dialog"));
        });
        QTest::mouseClick(plus, Qt::LeftButton);
        if (!WaitFor([] { return QApplication::activeModalWidget() == nullptr; }))
            Fail(QStringLiteral("the preset box stayed"));
        if (!WaitFor([window] {
                return window->Presets().UserTree() && window->Presets().UserTree()->topLevelItemCount() > 0;
            }))
            Fail(QStringLiteral("no user preset was saved"));
        Mark(QStringLiteral("ready"));
        return;
    }
    Fail(QStringLiteral("unknown step ") + QString::fromLatin1(step));
}

void Drive()
{
    const QByteArray step = qgetenv("DIDORA_DIALOG_STEP");
    if (!step.isEmpty()) {
        RunStep(step);
        return;
    }
    const QByteArray effectText = qgetenv("DIDORA_DIALOG_EFFECT");
    if (effectText.size() != 4)
        Fail(QStringLiteral("DIDORA_DIALOG_EFFECT names no effect"));
    const char code[5] = {effectText[0], effectText[1], effectText[2], effectText[3], 0};
    const int32_t effect = FourCC(code);

    DidoraUI* window = nullptr;
    const bool shown = WaitFor([&window] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* ui = qobject_cast<DidoraUI*>(w); ui && ui->isVisible())
                window = ui;
        }
        return window != nullptr;
    });
    if (!shown || !QTest::qWaitForWindowExposed(window))
        Fail(QStringLiteral("the effect dialog did not show"));
    QApplication::setActiveWindow(window);

    if (Offered(effect))
        ChooseInSwitch(window, effect);
    else if (CurrentEffect() != effect)
        Fail(QStringLiteral("the switch does not offer the effect and the program started on another"));

    bool full = false;
    if (window->PreviewScene()) {
        QObject::connect(&window->PreviewScene()->Renderer(), &TileRenderer::FullResCompleted, window,
                         [&full] { full = true; });
    }
    const QString preset = ApplyFactoryDefault(window, effect);
    WaitForPreview(window, full);
    ExpectPresetInSetting(preset, effect);

    const QString shot = QString::fromLocal8Bit(qgetenv("DIDORA_DIALOG_SHOT"));
    if (!shot.isEmpty() && !window->grab().save(shot, "PNG"))
        Fail(QStringLiteral("cannot save the picture ") + shot);
    const QString presetOut = QString::fromLocal8Bit(qgetenv("DIDORA_DIALOG_PRESET_OUT"));
    if (!presetOut.isEmpty()) {
        QFile file(presetOut);
        if (!file.open(QIODevice::WriteOnly) || file.write(preset.toUtf8()) < 0)
            Fail(QStringLiteral("cannot write ") + presetOut);
    }
    if (!window->OkButton())
        Fail(QStringLiteral("the window has no OK button"));
    QTest::mouseClick(window->OkButton(), Qt::LeftButton);
}

void StartDriver()
{
    QTimer::singleShot(0, QCoreApplication::instance(), &Drive);
}

/// "code name offered" for every installed panel; the name in lower case
/// without blanks.
int List()
{
    InstallDidoraEffects();
    InstallEffectPanels();
    const QList<int32_t> panels = RegisteredEffectPanels();
    for (const EffectCatalogEntry& entry : DidoraEffectCatalog()) {
        if (!panels.contains(entry.code))
            continue;
        const QString name = QString::fromLatin1(entry.displayName).toLower().remove(QLatin1Char(' '));
        std::printf("%s %s %d\n", FourCCToString(entry.code).c_str(), qPrintable(name), Offered(entry.code) ? 1 : 0);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int SmallCopy(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QImage image(QString::fromLocal8Bit(argv[2]));
    if (image.isNull())
        return 1;
    const int width = std::atoi(argv[4]);
    const QImage small = image.scaledToWidth(width > 0 ? width : image.width(), Qt::SmoothTransformation);
    return small.save(QString::fromLocal8Bit(argv[3]), "JPEG", 95) ? 0 : 1;
}

} // namespace
} // namespace didora

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--list") == 0)
        return didora::List();
    if (argc > 1 && std::strcmp(argv[1], "--small-copy") == 0)
        return didora::SmallCopy(argc, argv);
    didora::InstallRemoteHostAdapter();
    didora::InstallMainWindow();
    didora::InstallEffectPanels();
    // The driver starts with the application's event loop.
    qAddPreRoutine(&didora::StartDriver);
    return didora::DidoraMain(argc, argv);
}
