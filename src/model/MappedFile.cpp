#include "model/MappedFile.h"

#include <atomic>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace knt {

namespace {

// The one guarded mapping and what the bus-error handler needs, all read without locks from the
// handler.
std::atomic<bool> g_inUse{false};
std::atomic<char*> g_begin{nullptr};
std::atomic<std::size_t> g_length{0};
std::atomic<bool> g_faulted{false};
std::size_t g_pageSize = 4096;
struct sigaction g_previous = {};

void onBusError(int, siginfo_t* info, void*)
{
    char* const begin = g_begin.load();
    const std::size_t length = g_length.load();
    char* const at = static_cast<char*>(info->si_addr);
    if (begin && at >= begin && at < begin + length) {
        // Zero pages from the missing one to the end of the mapping: the touch is retried and reads
        // zeros, which no document holds.
        char* const from = begin + std::size_t(at - begin) / g_pageSize * g_pageSize;
        if (::mmap(from, std::size_t(begin + length - from), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                   0) != MAP_FAILED) {
            g_faulted.store(true);
            return;
        }
    }
    // Not this mapping's: the touch is retried under the action there was before.
    ::sigaction(SIGBUS, &g_previous, nullptr);
}

} // namespace

MappedFile::MappedFile(const std::string& path)
{
    bool expected = false;
    if (!g_inUse.compare_exchange_strong(expected, true))
        return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st = {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        g_inUse.store(false);
        return;
    }
    m_size = std::size_t(st.st_size);
    void* data = m_size > 0 ? ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    ::close(fd);
    if (data == MAP_FAILED) {
        m_size = 0;
        g_inUse.store(false);
        return;
    }
    m_data = static_cast<const char*>(data);
    g_pageSize = std::size_t(::sysconf(_SC_PAGESIZE));
    g_faulted.store(false);
    g_begin.store(static_cast<char*>(data));
    g_length.store(m_size);
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous);
    m_guarded = true;
}

MappedFile::~MappedFile()
{
    if (!m_guarded)
        return;
    ::sigaction(SIGBUS, &g_previous, nullptr);
    g_begin.store(nullptr);
    g_length.store(0);
    if (m_data)
        ::munmap(const_cast<char*>(m_data), m_size);
    g_inUse.store(false);
}

bool MappedFile::changed() const
{
    return m_guarded && g_faulted.load();
}

} // namespace knt
