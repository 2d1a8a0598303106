#pragma once
// The scripted fake plug-in as the tests drive it, and what the tests share.

#include "effects/framework/parameters/ParameterMap.h"
#include "ipc/tests/support/PeerProcess.h"
#include "ipc/tests/support/SharedObjectsLeft.h"
#include "platform/sharedmemory/SharedObject.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace didora::testing {

/// The fake plug-in program.
class FakePlugIn : public PeerProcess {
public:
    FakePlugIn() : PeerProcess(DIDORA_FAKE_PLUGIN) {}

    /// Makes the plug-in's channel; returns its name.
    std::string Connect()
    {
        std::istringstream answer(Ask("connect"));
        std::string ok;
        answer >> ok >> channel >> pid;
        return channel;
    }
    /// Sends a command and waits for its answer while this process keeps
    /// serving the plug-in (the server under test lives in this process).
    std::string AskServing(const std::string& command, int timeoutMs = 20000)
    {
        Tell(command);
        return ReadServing(timeoutMs);
    }
    std::string ReadServing(int timeoutMs = 20000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 5) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const std::string line = ReadLine(5);
            if (!line.empty())
                return line;
        }
        return std::string();
    }

    std::string channel;
    int pid = 0;
};

/// The whole setting a factory preset gives, as the standalone program's
/// command line applies it (`category` may name the effect: "Bevel/Buttons").
/// Makes a filter bridge of its own: call it while no other bridge exists.
ParameterMap FactorySetting(const QString& category, const QString& name);

/// The words of a line.
inline std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

} // namespace didora::testing
