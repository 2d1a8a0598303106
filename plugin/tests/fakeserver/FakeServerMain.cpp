// A stand-in for the render server in the plug-in's tests: started by the
// plug-in like the real server (-server:<channel> -clientpid:<pid>), it
// answers pings, writes what it receives to a trace file and acts on a
// script, so the plug-in's side of the link can be tested before and beside
// the real server.
//
// Environment:
//   DIDORA_FAKE_SERVER_TRACE   file that gets "argv <arg>" lines, then one
//                              "recv <selector>" line per message received
//   DIDORA_FAKE_SERVER_SCRIPT  rules "WHEN=ACTION,ACTION;..." where WHEN is
//                              "start" or a received selector and each
//                              ACTION is one of
//                                post:N      post a selector-only record N
//                                finish:R    post msgRenderFinished {24, 1, R}
//                                progress:D  post msgProgress {36, D, 1000}
//                                sleep:MS    sleep
//                                exit        end with status 0
//                                die         end at once with status 3
// The server ends on msgExit (25) and when the plug-in's process has gone.

#include "ipc/ClientProxy.h"
#include "ipc/Messages.h"
#include "ipc/WireFormat.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace didora;

namespace {

std::ofstream trace;
std::map<std::string, std::vector<std::string>> rules;

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, sep))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

void Post(ClientProxy& proxy, const std::vector<int32_t>& fields)
{
    std::vector<uint8_t> bytes(fields.size() * 4);
    for (size_t i = 0; i < fields.size(); ++i)
        wire::PutInt32(bytes.data() + i * 4, fields[i]);
    proxy.sendMessageBytes(bytes.data(), bytes.size());
}

void Run(ClientProxy& proxy, const std::string& when)
{
    const auto it = rules.find(when);
    if (it == rules.end())
        return;
    for (const std::string& action : it->second) {
        const size_t colon = action.find(':');
        const std::string verb = action.substr(0, colon);
        const int32_t value = colon == std::string::npos ? 0 : std::atoi(action.c_str() + colon + 1);
        if (verb == "post")
            Post(proxy, {value});
        else if (verb == "finish")
            Post(proxy, {24, 1, value});
        else if (verb == "progress")
            Post(proxy, {36, value, 1000, 0});
        else if (verb == "sleep")
            std::this_thread::sleep_for(std::chrono::milliseconds(value));
        else if (verb == "exit")
            std::exit(0);
        else if (verb == "die")
            _exit(3);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string channel;
    int32_t client = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("-server:", 0) == 0)
            channel = a.substr(8);
        else if (a.rfind("-clientpid:", 0) == 0)
            client = std::atoi(a.c_str() + 11);
    }
    if (const char* path = std::getenv("DIDORA_FAKE_SERVER_TRACE")) {
        trace.open(path, std::ios::app);
        for (int i = 1; i < argc; ++i)
            trace << "argv " << argv[i] << std::endl;
    }
    if (const char* script = std::getenv("DIDORA_FAKE_SERVER_SCRIPT")) {
        for (const std::string& rule : Split(script, ';')) {
            const size_t eq = rule.find('=');
            if (eq != std::string::npos)
                rules[rule.substr(0, eq)] = Split(rule.substr(eq + 1), ',');
        }
    }
    try {
        ClientProxy proxy(channel, client);
        bool running = true;
        for (int32_t selector = 2; selector <= 36; ++selector) {
            proxy.registerHandler(selector, [&, selector](const MessageSlot&) {
                if (trace.is_open())
                    trace << "recv " << selector << std::endl;
                if (selector == 25)
                    running = false;
                Run(proxy, std::to_string(selector));
            });
        }
        Run(proxy, "start");
        while (running) {
            if (!proxy.processRequest(10) && !proxy.isPeerAlive())
                return 4;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake server: %s\n", e.what());
        return 2;
    }
}
