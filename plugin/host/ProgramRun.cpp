/*
 * Starts a child process with its standard output on a pipe, reads that to the end, then collects
 * the exit status and splits the text into lines. The line filters pick out tagged lines from such
 * output or from a file.
 */
#include "plugin/host/ProgramRun.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace didora::testhost {

std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    // The space is part of the match: prefix "abort" takes "abort 1" and yields "1", but skips
    // "aborted 1".
    for (const std::string& l : lines)
        if (l.compare(0, prefix.size() + 1, prefix + " ") == 0)
            found.push_back(l.substr(prefix.size() + 1));
    return found;
}

std::vector<std::string> FileLinesWith(const std::string& path, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return LinesWith(lines, prefix);
}

std::vector<std::string> ProgramRun::With(const std::string& prefix) const
{
    return LinesWith(lines, prefix);
}

ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    ProgramRun run;
    if (arguments.empty())
        return run;
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    // Pointers are taken only once `env` is complete, because growing it could move the strings.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipefd[2];
    if (pipe(pipefd) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    pid_t pid = 0;
    // There is no PATH search, so the first argument must be a usable path.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go, or the read loop would never see end of file.
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return run;
    }
    char buffer[4096];
    ssize_t n;
    // Reading comes before waitpid: a child that fills the pipe would otherwise block while the
    // parent waits for it.
    while ((n = read(pipefd[0], buffer, sizeof buffer)) > 0)
        run.out.append(buffer, size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream text(run.out);
    std::string line;
    while (std::getline(text, line))
        run.lines.push_back(line);
    return run;
}

} // namespace didora::testhost
