#include "plugin/PluginRun.h"

#include "image/core/DebugSupport.h"
#include "image/core/FourCC.h"
#include "image/core/KWResult.h"
#include "ipc/ChannelName.h"
#include "plugin/ActionDescriptor.h"
#include "plugin/FilterGlobals.h"
#include "plugin/HostRecord.h"
#include "plugin/PluginModule.h"
#include "plugin/ServerLaunch.h"
#include "plugin/ShapeMask.h"

#include <new>

namespace didora::plugin {

namespace {

const int32_t kNLrt = FourCC("NLrt");
const int32_t kNLri = FourCC("NLri");
const int32_t kNLln = FourCC("NLln");
const int32_t kNLnl = FourCC("NLnl");

const char* const kEditableTransparency =
    "This filter requires editable transparency.  Please turn off Lock Transparent Pixels in the Layers palette.";

const int32_t* IntegerIn(const PluginParameterMap& map, int32_t key)
{
    const auto it = map.find(key);
    if (it == map.end())
        return nullptr;
    const auto* v = std::get_if<PluginInteger>(&it->second);
    return v ? &v->value : nullptr;
}

// A kept server named by the host's stored settings, when those name one of
// ours: a channel name of the library's form, a process id above 0, and the
// configured server of this user behind it. Anything else means a fresh server.
bool TryReconnect(FilterGlobals& g, const PluginParameterMap& map)
{
    std::string channel;
    int32_t pid = 0;
    if (const auto it = map.find(kNLrt); it != map.end())
        if (const auto* text = std::get_if<std::string>(&it->second))
            channel = *text;
    if (const int32_t* p = IntegerIn(map, kNLri))
        pid = *p;
    if (channel.empty() || pid == 0)
        return false;
    if (!IsValidChannelName(channel) || pid < 0 || !IsOurServerProcess(pid)) {
        DebugLog("The stored render server is not ours; a new one is started.\n");
        return false;
    }
    g.Reconnect(channel, pid);
    return true;
}

// Runs an exchange with the server whose failure is this step's result.
template <typename F>
int32_t ResultOf(F&& f)
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        DebugLogString(std::string(e.what()) + "\n");
        return KWResult::Failed;
    } catch (...) {
        return KWResult::Failed;
    }
}

} // namespace

void ShowPluginMessage(const std::string& title, const std::string& text)
{
    DebugLogString(title + ": " + text + "\n");
}

void SendDocumentImage(const PluginParameterMap& map, int32_t selector)
{
    Rect image = ImageRect();
    Rect document = WholeImageRect();
    const int32_t* w = IntegerIn(map, FourCC("SSow"));
    const int32_t* h = IntegerIn(map, FourCC("SSoh"));
    if (w && h)
        image = document = Rect(0, 0, *w, *h);
    filterGlobals->SendImage(image, document, selector);
}

int32_t DoStart()
{
    FilterGlobals& g = *filterGlobals;
    if (!HostHasRequiredProcs())
        return KWResult::Cancelled;
    // The module's resource offers it for 8- and 16-bit documents only; a
    // host that calls it on another depth is told the mode is wrong before
    // anything is read or a server is started.
    if (!HostDepthIsOffered())
        return hostBadModeErr;
    const int32_t mask = BuildShapeMask(g.shapeMask, true, g.transparencyIsMask, g.maskCoversAll);
    if (mask != 0)
        return mask;
    filterRecord->autoMask = 0;

    PluginParameterMap map;
    ReadParametersHandle(map);
    ReadActionDescriptor(map);
    if (DropUnsafePresetNames(map))
        DebugLog("A stored preset name that is not a plain name was left out.\n");

    bool reconnected = false;
    if (g.runningFromLayrix && TryReconnect(g, map)) {
        reconnected = true;
        g.SendSessionInfo();
        if (!g.skipImageOnReconnect)
            SendDocumentImage(map, 4);
        g.SendApplyFlag();
    }
    map.erase(kNLrt);
    map.erase(kNLri);
    map.erase(kNLln);

    showDialog = ShouldShowDialog() && !g.runningFromLayrix;

    if (!reconnected) {
        g.Connect();
        g.SendSessionInfo();
        if (g.runningFromLayrix)
            g.SendApplyFlag();
        runResult = KWResult::Cancelled;
        SendDocumentImage(map, 3);
        g.SetParameters(map);
    }

    const int16_t filterCase = filterRecord->filterCase;
    if (filterCase == filterCaseProtectedTransparencyNoSelection ||
        filterCase == filterCaseProtectedTransparencyWithSelection ||
        InputHasTransparency() != OutputHasTransparency()) {
        if (showDialog)
            ShowPluginMessage("Error", kEditableTransparency);
        return KWResult::Cancelled;
    }

    int32_t result = KWResult::Done;
    if (showDialog) {
        SetWatchSuspension(false);
        result = ResultOf([&] {
            g.SendShowUI();
            g.ShowWaitDialog(g.HostWindow());
            return runResult;
        });
        g.dialogAccepted = result == KWResult::Done;
    }
    if (result != KWResult::Done) {
        ClearHostRequests();
        return result;
    }

    const PluginParameterMap chosen = g.GetParameters();
    const int32_t* newLayer = IntegerIn(chosen, kNLnl);
    g.outputToNewLayer = newLayer && *newLayer > 0 && CanOutputToNewLayer();
    RequestMinimalInput();
    return KWResult::Done;
}

int32_t DoContinue()
{
    FilterGlobals& g = *filterGlobals;
    ClearHostRequests();
    int32_t result = KWResult::Done;
    if (!g.outputToNewLayer && !g.suppressFinalRender) {
        result = ResultOf([&] {
            g.SendRender();
            g.RunRequestLoop();
            return runResult;
        });
    }
    if (result == KWResult::OutOfMemory && g.runningFromLayrix) {
        ShowPluginMessage("Error", "The filter ran out of available memory while rendering the effect.");
        ClearHostRequests();
        return KWResult::Cancelled;
    }
    if (result == KWResult::Failed && g.runningFromLayrix) {
        ShowPluginMessage("Error", "A general error occurred while rendering the effect.");
        ClearHostRequests();
        return KWResult::Failed;
    }
    ClearHostRequests();
    return result;
}

int16_t DoFinish()
{
    FilterGlobals* g = filterGlobals;
    // A run that never reached the server (missing procedures, a failed
    // shape mask) has nothing to ask it and no one to say goodbye to; nor has
    // a render the host's user cancelled while the server had stopped
    // answering (the tear-down's goodbye does not wait for it).
    if (g && storedResult != KWResult::Failed && g->IsConnected() && !g->StoppedAnswering()) {
        try {
            if (g->dialogAccepted) {
                PluginParameterMap map = g->GetParameters();
                if (g->outputToNewLayer && ShouldShowDialog()) {
                    map[kNLrt] = g->name();
                    map[kNLri] = PluginInteger{g->ServerProcessId(), false};
                }
                WriteActionDescriptor(map, [g] { return g->GetNewLayerParameters(); });
                try {
                    WriteParametersHandle(map);
                } catch (const std::bad_alloc&) {
                    throw;
                } catch (...) {
                    // The descriptor written above stays.
                }
            }
            if (g->outputToNewLayer && ShouldShowDialog())
                g->SendRelease();
            else
                g->SendExit();
        } catch (const std::bad_alloc&) {
            storedResult = static_cast<int16_t>(KWResult::OutOfMemory);
        } catch (const std::exception& e) {
            // The host's pixels are as Continue left them (its result is the
            // run's): a server that can no longer be asked for its setting or
            // told goodbye does not turn a written render into a failure.
            // The host keeps the setting it had.
            DebugLogString(std::string("The setting was not written back: ") + e.what() + "\n");
        }
    }
    // Tear-down; the FilterGlobals says a best-effort goodbye to a connected
    // server that got none (a run that ended in an error).
    DestroyFilterGlobals();
    filterRecord = nullptr;
    ReleaseSuites();
    return storedResult;
}

} // namespace didora::plugin
