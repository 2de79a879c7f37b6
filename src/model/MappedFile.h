#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace knt {

// A file's bytes mapped read-only for one reading, so a file of gigabytes need not be copied into the
// program's own memory: its pages stay the system's file cache.
//
// A mapped file that another program shrinks while it is read would kill the program when a page past
// its new end is touched (SIGBUS). While a MappedFile lives, such a touch reads zero bytes instead and
// `changed()` says so afterwards; the reader then reports the file as changed rather than trusting
// what it read. One file is guarded at a time: a second MappedFile made while one lives is not mapped
// (`mapped()` false) and its caller reads the file the ordinary way.
class MappedFile {
public:
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool mapped() const { return m_data != nullptr || (m_guarded && m_size == 0); }
    std::string_view text() const { return {m_data, m_size}; }
    // Whether a page was found missing while the file was read: the file shrank under the reading.
    bool changed() const;

private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_guarded = false;
};

} // namespace knt
