#pragma once

// This process's memory as the kernel counts it, for the benchmarks' memory figures.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace knt::bench {

// A field of /proc/self/status in MB: "VmRSS:" (resident now), "VmHWM:" (peak resident).
inline double statusMB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0)
            return std::atof(line.c_str() + n) / 1024.0;
    return 0;
}

inline double residentMB()
{
    return statusMB("VmRSS:");
}

} // namespace knt::bench
