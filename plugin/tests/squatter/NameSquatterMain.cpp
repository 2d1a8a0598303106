// Another local user who tries to stop the plug-in by taking the names of
// its shared objects first, for the plug-in's tests. Started as root, it
// becomes the user given and then, in the shared-memory folder (where every
// user may create files), makes every name it can foresee:
//   - at once, the names that follow from the host's process id alone
//     ("SetParams<pid>0", "GetParams<pid>0");
//   - whenever one of our objects appears, the names that would follow from
//     it: the other queue and the server's queues of a channel (for the next
//     few hundred process ids), the server's buffers of that channel, a
//     buffer's next counter, each with and without a queue's part suffixes.
// Its files are mode 0600, so the plug-in can neither use nor remove them.
//
//   plugin_name_squatter <uid> <host pid>
// Prints "ready" once it watches; on the line "stop" on stdin it removes
// every file it made and prints "made <n>" (how many names it took).

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>

namespace {

const std::string kFolder = "/dev/shm/";
const std::string kPrefix = "didora7-";
std::set<std::string> made;

void Take(const std::string& name)
{
    const std::string path = kFolder + kPrefix + name;
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ::close(fd);
    made.insert(path);
}

void TakeWithParts(const std::string& name)
{
    for (const char* part : {"", "_mutex", "_sentCond", "_receivedCond"})
        Take(name + part);
}

bool StartsWith(const std::string& s, const std::string& head)
{
    return s.compare(0, head.size(), head) == 0;
}

// The names that would follow from one name of ours.
void Foresee(const std::string& name, const std::string& hostPid)
{
    for (const char* queue : {"kwipcreq", "kwipcrsp"}) {
        if (!StartsWith(name, queue))
            continue;
        // <channel><host pid>, perhaps with a token after it.
        std::string digits;
        for (size_t i = 8; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
            digits.push_back(name[i]);
        if (digits.size() <= hostPid.size() || digits.compare(digits.size() - hostPid.size(), hostPid.size(), hostPid))
            continue;
        const std::string channel = digits.substr(0, digits.size() - hostPid.size());
        TakeWithParts("kwipcreq" + channel + hostPid);
        TakeWithParts("kwipcrsp" + channel + hostPid);
        const long first = std::atol(hostPid.c_str());
        for (long pid = first + 1; pid < first + 300; ++pid) {
            TakeWithParts("kwipcreq" + channel + std::to_string(pid));
            TakeWithParts("kwipcrsp" + channel + std::to_string(pid));
        }
        for (const char* buffer : {"In", "OutData", "CCOutBuffer", "CCInBuffer", "MaskBuffer"})
            for (int counter = 0; counter < 3; ++counter)
                Take(buffer + channel + std::to_string(counter));
        Take("imagecnvcolor" + channel);
    }
    // A buffer's next mapping: the counter before the token (or at the end) plus one.
    const size_t underscore = name.find('_');
    const std::string head = underscore == std::string::npos ? name : name.substr(0, underscore);
    const std::string tail = underscore == std::string::npos ? std::string() : name.substr(underscore);
    size_t digitsAt = head.size();
    while (digitsAt > 0 && std::isdigit(static_cast<unsigned char>(head[digitsAt - 1])))
        --digitsAt;
    if (digitsAt < head.size() && head.size() - digitsAt < 4) {
        const long counter = std::atol(head.c_str() + digitsAt);
        Take(head.substr(0, digitsAt) + std::to_string(counter + 1) + tail);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const uid_t uid = static_cast<uid_t>(std::atol(argv[1]));
    const std::string hostPid = argv[2];
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0 || ::getuid() != uid)
        return 3;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, kFolder.c_str(), IN_CREATE) < 0)
        return 4;
    Take("SetParams" + hostPid + "0");
    Take("GetParams" + hostPid + "0");
    std::cout << "ready" << std::endl;

    alignas(inotify_event) char events[64 * 1024];
    for (;;) {
        pollfd fds[2] = {{watch, POLLIN, 0}, {0, POLLIN, 0}};
        if (::poll(fds, 2, 1000) < 0)
            continue;
        if (fds[1].revents & (POLLIN | POLLHUP))
            break; // "stop" or the end of stdin
        if (!(fds[0].revents & POLLIN))
            continue;
        const ssize_t n = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            const std::string file = e->len ? e->name : "";
            if (!StartsWith(file, kPrefix))
                continue;
            const std::string name = file.substr(kPrefix.size());
            if (made.count(kFolder + file) == 0)
                Foresee(name, hostPid);
        }
    }
    for (const std::string& path : made)
        ::unlink(path.c_str());
    std::cout << "made " << made.size() << std::endl;
    return 0;
}
