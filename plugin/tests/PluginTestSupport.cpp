#include "plugin/tests/PluginTestSupport.h"

#include "plugin/HostRecord.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace didora::plugin::testing {

RecordScope::RecordScope(testhost::HostDocument doc, testhost::HostOptions options)
{
    ResetModuleStateForTesting();
    m_host = std::make_unique<testhost::TestHost>(std::move(doc), std::move(options));
    filterRecord = &m_host->Record();
    basicSuite = filterRecord->sSPBasic;
    AcquireSuites();
    UseBigDocumentCoordinates();
}

RecordScope::~RecordScope()
{
    ReleaseSuites();
    ResetModuleStateForTesting();
}

HostScope::HostScope(testhost::HostDocument doc, testhost::HostOptions options)
{
    ResetModuleStateForTesting();
    m_host = std::make_unique<testhost::TestHost>(std::move(doc), std::move(options));
}

HostScope::~HostScope()
{
    ResetModuleStateForTesting();
}

std::vector<std::string> ProgramRun::With(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& l : lines)
        if (l.compare(0, prefix.size() + 1, prefix + " ") == 0)
            found.push_back(l.substr(prefix.size() + 1));
    return found;
}

ProgramRun RunTestHost(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    std::vector<std::string> args = {DIDORA_TEST_HOST, "--module", DIDORA_FILTER_MODULE};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipefd[2];
    if (pipe(pipefd) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    ProgramRun run;
    if (rc != 0) {
        close(pipefd[0]);
        throw std::runtime_error("cannot start the test host");
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buffer, sizeof buffer)) > 0)
        run.out.append(buffer, size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line))
        run.lines.push_back(line);
    return run;
}

} // namespace didora::plugin::testing
