#pragma once

// A failing disk for one test, put between the file layer and the operating system. Faults touch
// only the native paths that contain the given text, so the log and the test's own files work.

#include "common/platform/file.h"

#include <cerrno>
#include <csignal>
#include <string>

class DiskFaults : public velm::platform::FileFaults {
public:
    explicit DiskFaults(std::string pathPart = "") : m_part(std::move(pathPart))
    {
        m_previous = velm::platform::setFileFaults(this);
    }
    ~DiskFaults() override { velm::platform::setFileFaults(m_previous); }
    DiskFaults(const DiskFaults&) = delete;
    DiskFaults& operator=(const DiskFaults&) = delete;

    // Bytes that may still be written before the disk is full (a write across the limit is cut
    // short there); negative for no limit.
    long long writeBudget = -1;
    int readError = 0;
    int openError = 0;
    bool failSync = false;
    bool failRename = false;

    int onOpen(const std::string& path, bool) override { return touches(path) ? openError : 0; }
    int onRead(const std::string& path, std::size_t&) override { return touches(path) ? readError : 0; }
    int onWrite(const std::string& path, std::size_t& bytes) override
    {
        if (!touches(path) || writeBudget < 0)
            return 0;
        if (writeBudget == 0)
            return ENOSPC;
        if (static_cast<long long>(bytes) > writeBudget)
            bytes = static_cast<std::size_t>(writeBudget);
        writeBudget -= static_cast<long long>(bytes);
        return 0;
    }
    int onSync(const std::string& path) override { return touches(path) && failSync ? EIO : 0; }
    int onRename(const std::string& from, const std::string&) override
    {
        return touches(from) && failRename ? EIO : 0;
    }

protected:
    const std::string& part() const { return m_part; }

private:
    bool touches(const std::string& path) const { return path.find(m_part) != std::string::npos; }

    std::string m_part;
    FileFaults* m_previous = nullptr;
};

// A disk on which the process dies (SIGKILL) at the nth write, flush or rename of the files it
// watches: a save killed there leaves its new file half made. For a forked child.
class KillingDisk : public DiskFaults {
public:
    enum Moment { AtWrite, AtSync, AtRename };
    KillingDisk(std::string pathPart, Moment moment, int nth = 1)
        : DiskFaults(std::move(pathPart)), m_moment(moment), m_left(nth)
    {
    }
    int onWrite(const std::string& path, std::size_t& bytes) override
    {
        count(AtWrite, path);
        return DiskFaults::onWrite(path, bytes);
    }
    int onSync(const std::string& path) override
    {
        count(AtSync, path);
        return DiskFaults::onSync(path);
    }
    int onRename(const std::string& from, const std::string& to) override
    {
        count(AtRename, from);
        return DiskFaults::onRename(from, to);
    }

private:
    void count(Moment moment, const std::string& path)
    {
        if (moment == m_moment && path.find(part()) != std::string::npos && --m_left == 0)
            ::raise(SIGKILL);
    }
    Moment m_moment;
    int m_left;
};
