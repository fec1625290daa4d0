#include "batch/OutputFiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "base/Files.h"

namespace {

const char kPrefix[] = ".wavorin.";
const char kSuffix[] = ".part";

// Asked once: every temporary name and every stale check needs it.
const std::string& HostName()
{
    static const std::string name = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0 || !host[0])
            return std::string("localhost");
        // The name is one file-name field: no "/" in it.
        std::string h(host);
        for (char& c : h)
            if (c == '/')
                c = '_';
        return h;
    }();
    return name;
}

// Field 22 of /proc/PID/stat: when the process started, in clock ticks since
// boot. A pid that is in use again by another process has another start.
// `state` gets field 3 (Z: a zombie, killed but not yet reaped; in a
// container whose first process reaps nothing it stays one).
std::string StartOf(long pid, char* state = nullptr)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')'); // the command name may hold spaces
    if (paren == std::string::npos)
        return {};
    std::istringstream fields(text.substr(paren + 1));
    std::string field;
    for (int i = 3; i <= 22 && (fields >> field); ++i) {
        if (i == 3 && state)
            *state = field.empty() ? '?' : field[0];
        if (i == 22)
            return field;
    }
    return {};
}

const std::string& OwnStart()
{
    static const std::string start = StartOf(long(::getpid()));
    return start;
}

struct TempName {
    long pid = 0;
    std::string start, host;
};

bool ParseTempName(const std::string& name, TempName& out)
{
    const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kSuffix) != 0)
        return false;
    const std::string middle = name.substr(prefix, name.size() - prefix - suffix);
    // pid.start.n.host (the host may hold dots)
    size_t a = middle.find('.');
    size_t b = a == std::string::npos ? a : middle.find('.', a + 1);
    size_t c = b == std::string::npos ? b : middle.find('.', b + 1);
    if (c == std::string::npos || c + 1 >= middle.size())
        return false;
    const std::string pid = middle.substr(0, a);
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9)
        return false;
    out.pid = std::stol(pid);
    out.start = middle.substr(a + 1, b - a - 1);
    out.host = middle.substr(c + 1);
    return true;
}

// Whether the process that named a temporary file may still write it.
bool OwnerMayRun(const TempName& t)
{
    if (t.host != HostName())
        return true; // another machine's: it alone knows
    if (::kill(pid_t(t.pid), 0) != 0 && errno == ESRCH)
        return false;
    char state = '?';
    const std::string start = StartOf(t.pid, &state);
    if (state == 'Z' || state == 'X')
        return false; // ended; only its parent has not looked yet
    return start.empty() || start == t.start;
}

std::mutex g_ownMutex;
std::set<std::string> g_own; // temporary outputs in use by this process

} // namespace

int CreateTempOutput(const std::string& folder, std::string& path)
{
    static std::atomic<unsigned long> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder + kPrefix + std::to_string(::getpid()) + "." + OwnStart() + "." +
               std::to_string(counter.fetch_add(1)) + "." + HostName() + kSuffix;
        const int fd = CreateNewFile(path);
        if (fd >= 0) {
            std::lock_guard<std::mutex> lock(g_ownMutex);
            g_own.insert(path);
            return fd;
        }
        if (errno != EEXIST)
            return fd;
    }
    return -1;
}

void ForgetTempOutput(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_ownMutex);
    g_own.erase(path);
}

void RemoveOwnTempOutputs()
{
    std::lock_guard<std::mutex> lock(g_ownMutex);
    for (const std::string& path : g_own)
        ::unlink(path.c_str());
    g_own.clear();
}

bool IsTempOutputName(const std::string& name)
{
    TempName t;
    return ParseTempName(name, t);
}

int RemoveStaleTempOutputs(const std::string& folder)
{
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return 0;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        TempName t;
        if (ParseTempName(e->d_name, t) && !OwnerMayRun(t))
            stale.push_back(e->d_name);
    }
    ::closedir(d);
    int removed = 0;
    for (const std::string& name : stale)
        removed += ::unlink((folder + name).c_str()) == 0;
    return removed;
}
