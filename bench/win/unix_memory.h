// What the Unix process under Wine holds, read from its /proc files through
// Wine's Z: drive, so a harness can say whose memory a figure is.
//
// Under Wine, GetProcessMemoryInfo's PagefileUsage is the Unix process's
// RssAnon + VmSwap (resident anonymous pages), not a sum of Windows
// commitments: pages freed inside a Unix allocator but kept by it, and the GL
// driver's own allocations, count there while no VirtualQuery walk sees them.
// Each mapping of /proc/<pid>/smaps is put in one group by asking VirtualQuery
// about its first page: inside a Windows allocation (Wine's views), or the
// Unix side's (the C library's brk heap, its other anonymous mappings, code
// written at run time, copy-on-write pages of shared objects).
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace unix_memory {

struct FIGURES {
    bool Read = false;  // false outside Wine (no Z:\proc) or when the files cannot be read
    // /proc/<pid>/status, MiB
    double RssAnon = 0, VmRss = 0, VmData = 0, VmSwap = 0, RssFile = 0, RssShmem = 0;
    // Anonymous resident pages of /proc/<pid>/smaps by owner, MiB
    double Windows = 0;      // inside Wine's views: the Windows heaps, VirtualAlloc, images' written pages
    double UnixHeap = 0;     // the C library's brk heap ("[heap]")
    double UnixAnon = 0;     // other anonymous Unix mappings: malloc's large blocks and arenas, stacks
    double UnixCode = 0;     // anonymous executable Unix mappings: code generated at run time
    double UnixFile = 0;     // copy-on-write pages of the shared objects' mappings
    double UnixLow = 0;      // of the Unix groups, the part below 2 GiB (inside a 32-bit game's address space)
    int Pid = 0;  // the Unix process's
};

inline double KiBToMiB(unsigned long kib) { return static_cast<double>(kib) / 1024.0; }

// Wine reports memory it did not allocate itself (the Unix side's) as
// reserved private memory that is never committed; a mapping whose first
// page is committed, or belongs to an image or a mapped view, is Windows
// memory. (Reserved Windows regions hold no resident pages to count.)
inline bool InWindowsView(unsigned long start) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(reinterpret_cast<const void*>(start), &info, sizeof info) != sizeof info) return false;
    if (info.State == MEM_COMMIT) return true;
    if (info.State == MEM_RESERVE && (info.Type == MEM_IMAGE || info.Type == MEM_MAPPED)) return true;
    return false;
}

// Wine opens files in its server, so Z:\proc\self is the server's. The
// process's own entry is found by its command line (the program's file name)
// and its environment (the Wine prefix), so runs in other prefixes are not
// taken for it. 0 when not found.
inline int PidFind() {
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, sizeof module);
    const char* base = module;
    for (const char* c = module; *c; ++c)
        if (*c == '\\' || *c == '/') base = c + 1;
    char prefix[MAX_PATH + 16] = "WINEPREFIX=";
    const DWORD prefixLength = GetEnvironmentVariableA("WINEPREFIX", prefix + 11, MAX_PATH);
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int pid = 0;
    static char buffer[1 << 16];
    do {
        const int candidate = std::atoi(found.cFileName);
        if (candidate <= 0) continue;
        char path[64];
        std::snprintf(path, sizeof path, "Z:\\proc\\%d\\cmdline", candidate);
        std::FILE* file = std::fopen(path, "rb");
        if (!file) continue;
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
        std::fclose(file);
        buffer[n] = 0;
        const char* first = buffer;
        for (const char* c = buffer; *c; ++c)
            if (*c == '\\' || *c == '/') first = c + 1;
        if (_stricmp(first, base) != 0) continue;
        if (prefixLength > 0 && prefixLength < MAX_PATH) {
            std::snprintf(path, sizeof path, "Z:\\proc\\%d\\environ", candidate);
            file = std::fopen(path, "rb");
            if (!file) continue;
            const size_t m = std::fread(buffer, 1, sizeof buffer - 1, file);
            std::fclose(file);
            buffer[m] = 0;
            bool same = false;
            for (size_t at = 0; at < m; at += std::strlen(buffer + at) + 1)
                if (std::strcmp(buffer + at, prefix) == 0) same = true;
            if (!same) continue;
        }
        pid = candidate;
        break;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return pid;
}

inline FIGURES Read(std::FILE* dump = nullptr) {
    FIGURES f;
    char line[512];
    static const int pid = PidFind();
    if (pid == 0) return f;
    f.Pid = pid;
    char path[64];
    std::snprintf(path, sizeof path, "Z:\\proc\\%d\\status", pid);
    if (std::FILE* status = std::fopen(path, "r")) {
        unsigned long v = 0;
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "RssAnon: %lu", &v) == 1) f.RssAnon = KiBToMiB(v);
            else if (std::sscanf(line, "VmRSS: %lu", &v) == 1) f.VmRss = KiBToMiB(v);
            else if (std::sscanf(line, "VmData: %lu", &v) == 1) f.VmData = KiBToMiB(v);
            else if (std::sscanf(line, "VmSwap: %lu", &v) == 1) f.VmSwap = KiBToMiB(v);
            else if (std::sscanf(line, "RssFile: %lu", &v) == 1) f.RssFile = KiBToMiB(v);
            else if (std::sscanf(line, "RssShmem: %lu", &v) == 1) f.RssShmem = KiBToMiB(v);
        }
        std::fclose(status);
        f.Read = true;
    }
    std::snprintf(path, sizeof path, "Z:\\proc\\%d\\smaps", pid);
    std::FILE* maps = std::fopen(path, "r");
    if (!maps) {
        f.Read = false;
        return f;
    }
    // One mapping's header, then its "Key: value kB" lines.
    unsigned long start = 0, end = 0;
    char perms[8] = {}, name[256] = {};
    bool windows = false;
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long a = 0, b = 0;
        char p[8] = {};
        int consumed = 0;
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s%n", &a, &b, p, &consumed) == 3 && std::strchr(line, ':') &&
            line[8] == '-') {
            start = a;
            end = b;
            std::memcpy(perms, p, sizeof perms);
            const char* rest = line + consumed;
            while (*rest == ' ') ++rest;
            std::snprintf(name, sizeof name, "%s", rest);
            if (char* nl = std::strchr(name, '\n')) *nl = 0;
            windows = InWindowsView(start);
            continue;
        }
        unsigned long kib = 0;
        if (std::sscanf(line, "Anonymous: %lu kB", &kib) != 1) continue;
        if (kib == 0) continue;
        const double mib = KiBToMiB(kib);
        const char* group;
        if (windows) {
            f.Windows += mib;
            group = "windows";
        } else {
            if (std::strcmp(name, "[heap]") == 0) {
                f.UnixHeap += mib;
                group = "unix_heap";
            } else if (name[0] == '/') {
                f.UnixFile += mib;
                group = "unix_file";
            } else if (std::strchr(perms, 'x')) {
                f.UnixCode += mib;
                group = "unix_code";
            } else {
                f.UnixAnon += mib;
                group = "unix_anon";
            }
            if (start < 0x80000000ul) f.UnixLow += mib;
        }
        if (dump) std::fprintf(dump, "%08lx-%08lx %s %9lu kB %-9s %s\n", start, end, perms, kib, group, name);
    }
    std::fclose(maps);
    return f;
}

}  // namespace unix_memory
