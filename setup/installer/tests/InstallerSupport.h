#pragma once
// The installer's window on a temporary root: the model, the page flow and
// the window wired as the program wires them, with a message loop and boxes
// that a test can act through while the install runs.

#include "setup/common/testing/SetupFixture.h"
#include "setup/common/tests/InstallSupport.h"
#include "setup/installer/InstallStates.h"
#include "setup/installer/InstallerWindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPushButton>

#include <functional>
#include <memory>

namespace didora::setup::testing {

/// A message loop that runs an action at each pump (while the install runs).
class TestLoop : public MessageLoop {
public:
    void PumpPending() override
    {
        ++pumps;
        if (onPump)
            onPump(pumps);
        MessageLoop::PumpPending();
    }
    int pumps = 0;
    std::function<void(int)> onPump;
};

/// Boxes answered by a function that may act on the window first.
class ActingBoxes : public ISetupMessageBoxes {
public:
    SetupAnswer Show(const SetupMessage& message) override
    {
        shown.append(message);
        return answer ? answer(message) : DefaultAnswer(message);
    }
    QList<SetupMessage> shown;
    std::function<SetupAnswer(const SetupMessage&)> answer;
};

/// The resources of the test root, less those a test hides.
class HidingResources : public IResourceSource {
public:
    explicit HidingResources(std::shared_ptr<const IResourceSource> all) : m_all(std::move(all)) {}
    bool Find(const QString& name, const QString& type, ResourceBytes& bytes) const override
    {
        return !hidden.contains(name) && m_all->Find(name, type, bytes);
    }
    QStringList hidden;

private:
    std::shared_ptr<const IResourceSource> m_all;
};

/// The installer as the program builds it, on `root` (made before the
/// model, so hosts registered before are found).
struct Installer {
    explicit Installer(SetupTestRoot& r, const QString& program = QStringLiteral("/media/alice/didora7-installer"))
        : root(r), boxes(std::make_shared<ActingBoxes>()),
          resources(std::make_shared<HidingResources>(SetupLayer::Current().resources)), layer(Layer(boxes, resources)),
          modelController(model, controller)
    {
        model.AddObserver(&modelController);
        controller.AddObserver(&modelController);
        window = std::make_unique<CMainWnd>(loop, model, controller, program);
        QObject::connect(window.get(), &CMainWnd::QuitRequested, [this] { ++quits; });
    }

    static SetupLayer Layer(const std::shared_ptr<ActingBoxes>& boxes,
                            const std::shared_ptr<HidingResources>& resources)
    {
        SetupLayer layer = SetupLayer::Current();
        layer.messages = boxes;
        layer.resources = resources;
        return layer;
    }

    int State() const { return controller.CurrentState(); }
    void Next() { window->NextButton()->click(); }
    void Back() { window->BackButton()->click(); }
    template <class Page>
    Page* PageOf(int state) const
    {
        return dynamic_cast<Page*>(window->Page(state));
    }

    SetupTestRoot& root;
    std::shared_ptr<ActingBoxes> boxes;
    std::shared_ptr<HidingResources> resources;
    ScopedSetupLayer layer;
    InstallModel model;
    InstallStateController controller;
    InstallModelController modelController;
    TestLoop loop;
    std::unique_ptr<CMainWnd> window;
    int quits = 0;
};

/// Regular files below `folder` (absolute paths), sorted.
inline QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

} // namespace didora::setup::testing
