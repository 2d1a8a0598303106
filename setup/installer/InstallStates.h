#pragma once
// The installer's page flow: the state numbers of its pages, the two
// transition functions that turn Next and Back into a new state, the
// controller that checks and performs a change and tells its observers
// before and after, the observer that keeps the install model in step with
// the pages, and the captions and enabled states of each state.

#include "setup/common/InstallModel.h"

#include <QList>
#include <QString>

namespace didora::setup {

/// The state numbers (1 and 3 are not used).
enum InstallState : int {
    StateStart = 0,          ///< before the first request; no page
    StateLicense = 2,        ///< the licence
    StateCustomInstall = 4,  ///< a plug-in folder the user chooses
    StateInstalling = 5,     ///< the install runs
    StateComplete = 6,       ///< the install is done
    StateChooseHost = 7,     ///< the hosts found
    StateQuit = 8,           ///< entering it ends the program; no page
    StateInstallError = 9,   ///< the install failed
    StateNotAdmin = 10,      ///< the program does not run as root
    StateShortcuts = 11,     ///< shortcut choices (products of the product list only)
    StateHostRunning = 12,   ///< a chosen host program runs
    StateUnsupportedOs = 13, ///< the machine cannot take the programs
};

/// The state Next leads to from `state`; a state without a next is returned.
int NextInstallState(int state, const InstallModel& model);
/// The state Back leads to from `state`; a state without one is returned.
int PreviousInstallState(int state, const InstallModel& model);

class IStateChangeNotify {
public:
    virtual ~IStateChangeNotify() = default;
    virtual void OnStateChanging(int oldState, int newState) = 0;
    virtual void OnStateChanged(int oldState, int newState) = 0;
};

class IInstallStateController {
public:
    virtual ~IInstallStateController() = default;
    /// Requests NextInstallState of the current state; returns the state afterwards.
    virtual int Next(InstallModel& model) = 0;
    /// Requests PreviousInstallState of the current state; returns the state afterwards.
    virtual int Back(InstallModel& model) = 0;
    virtual int CurrentState() const = 0;
    /// Adds an observer unless it is listed; observers hear of changes in the order added.
    virtual void AddObserver(IStateChangeNotify* observer) = 0;
};

/// Whether `requested` may be entered from `current`.
struct InstallAllowStateChangePolicy {
    static bool Allow(int current, int requested, const InstallModel& model);
};

/// Performs an allowed change: every observer hears OnStateChanging, the
/// state changes, every observer hears OnStateChanged. An observer may
/// request a further change meanwhile; it runs to its end first.
struct InstallPerformStateChangePolicyFull {
    static void Perform(int& current, int requested, const QList<IStateChangeNotify*>& observers);
};

template <class PerformPolicy, class AllowPolicy>
class InstallStateControllerImpl : public IInstallStateController {
public:
    int Next(InstallModel& model) override { return ChangeState(NextInstallState(m_state, model), model); }
    int Back(InstallModel& model) override { return ChangeState(PreviousInstallState(m_state, model), model); }
    int CurrentState() const override { return m_state; }
    void AddObserver(IStateChangeNotify* observer) override
    {
        if (!m_observers.contains(observer))
            m_observers.append(observer);
    }

private:
    int ChangeState(int requested, const InstallModel& model)
    {
        if (AllowPolicy::Allow(m_state, requested, model))
            PerformPolicy::Perform(m_state, requested, m_observers);
        return m_state;
    }

    QList<IStateChangeNotify*> m_observers;
    int m_state = StateStart;
};

using InstallStateController =
    InstallStateControllerImpl<InstallPerformStateChangePolicyFull, InstallAllowStateChangePolicy>;

/// Keeps the model in step with the pages (the first observer of both the
/// model and the state controller): remembers custom folders, clears the
/// selection and the flags where a page is left or entered, and moves the
/// flow on when the install reports its end.
class InstallModelController : public IInstallModelChangedNotify, public IStateChangeNotify {
public:
    InstallModelController(InstallModel& model, IInstallStateController& controller)
        : m_model(model), m_controller(controller)
    {
    }

    void OnInstallFinishedChanged() override;
    void OnStateChanging(int oldState, int newState) override;
    void OnStateChanged(int oldState, int newState) override;

private:
    InstallModel& m_model;
    IInstallStateController& m_controller;
};

/// Where the custom-install page's folders are remembered (the store's
/// user records).
extern const char* const kInstallerKey;

/// The captions, title and enabled states of the window for the current state.
class NavigationLogic {
public:
    NavigationLogic(const InstallModel& model, const IInstallStateController& controller)
        : m_model(model), m_controller(controller)
    {
    }

    QString NextText() const;
    QString BackText() const;
    QString CustomText() const;
    QString TitleText() const;
    bool IsNextEnabled() const;
    bool IsCustomEnabled() const;
    /// Back is enabled in every state but the install and the not-administrator page.
    bool IsBackEnabled() const;

private:
    const InstallModel& m_model;
    const IInstallStateController& m_controller;
};

} // namespace didora::setup
