/*
 * Keeps the shared colour list in a function-local static together with a count of live controls.
 * Acquire fills the list from the settings, Add shifts it and writes it back, and Entry reads from
 * it. Between the last Release and the next Acquire no list exists, so Add does nothing then.
 */
#include "ui/controls/ColorHistory.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <array>
#include <memory>

namespace didora {

namespace {

const QString kGroup = QStringLiteral("ColorHistory");

struct SharedHistory {
    std::unique_ptr<std::array<KWColor, ColorHistory::kSize>> colors;
    int liveControls = 0;
};

SharedHistory& Shared()
{
    static SharedHistory shared;
    return shared;
}

} // namespace

void ColorHistory::Acquire()
{
    SharedHistory& shared = Shared();
    ++shared.liveControls;
    if (shared.colors)
        return;
    shared.colors = std::make_unique<std::array<KWColor, kSize>>();
    QSettings settings;
    settings.beginGroup(kGroup);
    for (int i = 0; i < kSize; ++i) {
        KWColor& entry = (*shared.colors)[i];
        entry.FromString(settings.value(QString::number(i), QString()).toString());
        entry.Clamp();
    }
}

void ColorHistory::Release()
{
    SharedHistory& shared = Shared();
    // The count stops at zero, so a surplus Release changes nothing and cannot upset a later
    // Acquire.
    if (shared.liveControls > 0 && --shared.liveControls == 0)
        shared.colors.reset();
}

bool ColorHistory::IsLoaded()
{
    return Shared().colors != nullptr;
}

KWColor ColorHistory::Entry(int index)
{
    const SharedHistory& shared = Shared();
    if (!shared.colors || index < 0 || index >= kSize)
        return KWColor();
    return (*shared.colors)[index];
}

void ColorHistory::Add(const KWColor& color)
{
    SharedHistory& shared = Shared();
    if (!shared.colors)
        return;
    std::array<KWColor, kSize>& colors = *shared.colors;
    // Runs from the oldest end so each colour is copied before its slot is overwritten: A B C D E
    // F plus X becomes X A B C D E.
    for (int i = kSize - 1; i > 0; --i)
        colors[i] = colors[i - 1];
    colors[0] = color;
    QSettings settings;
    settings.beginGroup(kGroup);
    for (int i = 0; i < kSize; ++i)
        settings.setValue(QString::number(i), colors[i].ToString());
}

} // namespace didora
