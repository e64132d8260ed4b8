// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/MinidumpWriter.h"

#include "diagnostics/MinidumpFormat.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace Solvi
{
namespace
{
    // Nothing below may allocate: the heap may be what broke. Every buffer is static, and a
    // dump is written at most once per process (the crash handler lets one thread in).

    struct PreparedFacts
    {
        // Stays empty until prepare() has run or when the link cannot be read; write() then takes
        // no module for the application.
        char executable[PATH_MAX] = {};
        // Packed in 16-bit halves: major and minor in versionMs, build in the upper half of
        // versionLs.
        uint32_t versionMs = 0, versionLs = 0;
        uint32_t osMajor = 0, osMinor = 0, osBuild = 0;
        uint8_t processors = 0;
    };

    // Filled by prepare() at start-up and only read by write(), so the signal handler looks
    // nothing up here.
    PreparedFacts facts;

    // One mapped file, from `start` up to but not including `end`. `path` points into mapsText and
    // has no terminating null, so it is valid only until mapsText is filled again and must be used
    // with pathLength. nameOffset is 0 until write() has stored the name in the dump.
    struct Module
    {
        uint64_t start, end;
        const char* path;
        size_t pathLength;
        uint32_t nameOffset;
    };

    // Once the array is full, further files are left out of the list; the last one can still grow.
    constexpr size_t maxModules = 4096;
    Module modules[maxModules];
    size_t moduleCount = 0;

    // Text beyond this size is not read, so mappings listed after it are missing from the dump.
    char mapsText[2 * 1024 * 1024];
    // Shared by every fixed-size record: each is cleared, filled and appended before the next one
    // is begun, so nothing may be kept here across an append().
    uint8_t scratch[4 * 1024];
    // Holds the latest result of toUtf16(), which the next call overwrites.
    uint16_t utf16Name[PATH_MAX + 1];

    constexpr uint64_t redZone = 128;        // below the stack pointer, still in use on x86_64
    // Upper limit for the stack copy; it keeps the dump small when the mapping above the stack
    // pointer is large.
    constexpr uint64_t stackBytesKept = 32 * 1024;

    //==============================================================================
    void put16 (uint8_t* at, uint16_t value) { std::memcpy (at, &value, sizeof (value)); }
    void put32 (uint8_t* at, uint32_t value) { std::memcpy (at, &value, sizeof (value)); }
    // memcpy() because the target may not be aligned for its type: write() puts a 64-bit stack
    // address at byte 28 of the thread list.
    void put64 (uint8_t* at, uint64_t value) { std::memcpy (at, &value, sizeof (value)); }

    /** Appends to the dump file and remembers where each block went. */
    class Output
    {
    public:
        // `file` must be seekable and stand at its start: offsets are counted from 0 here, and the
        // dump's records use them as positions in the file.
        explicit Output (int file) : fd (file) {}

        // Once false it stays false, and the later writes are skipped, so write() can build the
        // whole dump and ask once at the end.
        bool ok() const { return good; }
        // 32 bits because the minidump records store file offsets in that width.
        uint32_t position() const { return (uint32_t) offset; }

        uint32_t append (const void* data, size_t size)
        {
            const auto start = position();
            writeFully (data, size);
            return start;
        }

        /** Copies memory that may turn out unreadable: what cannot be read is written as
            zeros, so that the blocks after it stay where the directory says. */
        uint32_t appendMemory (uint64_t address, size_t size)
        {
            const auto start = position();
            size_t done = 0;
            while (done < size && good)
            {
                // The kernel reads the memory, not this code: for an unmapped address write()
                // returns an error, where a memcpy() would fault again inside the handler.
                const auto written = ::write (fd, reinterpret_cast<const void*> (address + done), size - done);
                if (written > 0)
                {
                    done += (size_t) written;
                    offset += (uint64_t) written;
                    continue;
                }
                if (written < 0 && errno == EINTR)
                    continue;
                // `good` is left alone, since the source address may be the cause. If the file
                // itself is failing, the zeros below fail too and clear it.
                break;
            }
            zeros (size - done);
            return start;
        }

        void align (uint64_t boundary)
        {
            // At offset 92 with boundary 8 the remainder is 4, so 4 zeros lead to 96. At 96 the
            // inner part gives 8, which the outer remainder turns into 0.
            zeros ((size_t) ((boundary - offset % boundary) % boundary));
        }

        /** Leaves room for a block written later with writeAt(). */
        void reserve (size_t size) { zeros (size); }

        // Moves the file position as well as `offset`, so a later append() would overwrite what
        // follows this block. It has to be the last output.
        void writeAt (uint64_t at, const void* data, size_t size)
        {
            if (::lseek (fd, (off_t) at, SEEK_SET) != (off_t) at)
            {
                good = false;
                return;
            }
            offset = at;
            writeFully (data, size);
        }

    private:
        void zeros (size_t size)
        {
            static const uint8_t nothing[256] = {};
            while (size > 0 && good)
            {
                const auto part = size < sizeof (nothing) ? size : sizeof (nothing);
                writeFully (nothing, part);
                size -= part;
            }
        }

        void writeFully (const void* data, size_t size)
        {
            auto bytes = static_cast<const uint8_t*> (data);
            while (size > 0 && good)
            {
                const auto written = ::write (fd, bytes, size);
                if (written < 0 && errno == EINTR)
                    continue;
                // A result of 0 counts as a failure too; otherwise the loop could repeat without
                // getting any further.
                if (written <= 0)
                {
                    good = false;
                    return;
                }
                bytes += written;
                size -= (size_t) written;
                offset += (uint64_t) written;
            }
        }

        int fd;
        uint64_t offset = 0;
        bool good = true;
    };

    //==============================================================================
    const char* parseHex (const char* text, const char* end, uint64_t& value)
    {
        // Stops at the first character that is not a lower-case hex digit and returns its place:
        // "7f10-" gives 0x7f10 and a pointer to the '-'. Without any digit the value is 0.
        value = 0;
        for (; text < end; ++text)
        {
            const char c = *text;
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                break;
            value = (value << 4) | (uint64_t) digit;
        }
        return text;
    }

    // Skips the rest of the current field and the spaces after it. Called on a space, it only
    // moves to the next field; it never passes `end`.
    const char* skipField (const char* text, const char* end)
    {
        while (text < end && *text != ' ')
            ++text;
        while (text < end && *text == ' ')
            ++text;
        return text;
    }

    // Reads until end of file, an error or a full buffer, because files under /proc arrive in
    // pieces. The text gets no terminating null, and a file that cannot be opened gives length 0.
    size_t readAll (const char* path, char* buffer, size_t capacity)
    {
        const int fd = ::open (path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 0;

        size_t length = 0;
        while (length < capacity)
        {
            const auto got = ::read (fd, buffer + length, capacity - length);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            length += (size_t) got;
        }
        ::close (fd);
        return length;
    }

    /** Collects the file-backed mappings as modules (consecutive mappings of one file form
        one module) and finds the readable mapping that holds the stack pointer. */
    void readModules (uint64_t stackPointer, uint64_t& stackStart, uint64_t& stackEnd)
    {
        moduleCount = 0;
        // Both stay 0 when no readable mapping holds the stack pointer, which write() takes as "no
        // stack to store".
        stackStart = stackEnd = 0;

        const auto length = readAll ("/proc/self/maps", mapsText, sizeof (mapsText));
        const char* const end = mapsText + length;

        for (const char* line = mapsText; line < end;)
        {
            const char* lineEnd = line;
            while (lineEnd < end && *lineEnd != '\n')
                ++lineEnd;

            uint64_t start = 0, stop = 0;
            auto field = parseHex (line, lineEnd, start);
            if (field < lineEnd && *field == '-')
                field = parseHex (field + 1, lineEnd, stop);

            // `field` stands on the space after the address range, so the next character is the
            // first permission letter.
            const bool readable = field + 1 < lineEnd && field[1] == 'r';
            if (readable && stackPointer >= start && stackPointer < stop)
            {
                stackStart = start;
                stackEnd = stop;
            }

            // permissions, offset, device, inode: the path (if any) follows
            for (int i = 0; i < 5; ++i)
                field = skipField (field, lineEnd);

            // Anonymous memory has no path, and names such as [stack] or [heap] do not start with
            // a slash, so neither becomes a module.
            if (field < lineEnd && *field == '/')
            {
                const auto pathLength = (size_t) (lineEnd - field);
                auto* last = moduleCount > 0 ? &modules[moduleCount - 1] : nullptr;

                // Only the module added last is compared. Mappings without a file in between add
                // nothing, so the file's parts still join, and the module then spans the gap as
                // well.
                if (last != nullptr && last->pathLength == pathLength
                    && std::memcmp (last->path, field, pathLength) == 0)
                    last->end = stop;
                else if (moduleCount < maxModules)
                    modules[moduleCount++] = { start, stop, field, pathLength, 0 };
            }
            line = lineEnd + 1;
        }
    }

    /** UTF-8 to UTF-16; a byte that is not part of valid UTF-8 stands for itself. */
    size_t toUtf16 (const char* text, size_t length)
    {
        size_t units = 0;
        // Two entries are held back. With 4097 entries the loop goes on at 4094 units at most; a
        // surrogate pair then makes 4096, and the terminator takes the last entry, index 4096.
        const size_t capacity = sizeof (utf16Name) / sizeof (utf16Name[0]) - 2;

        for (size_t i = 0; i < length && units < capacity;)
        {
            const auto lead = (uint8_t) text[i];
            uint32_t codePoint = lead;
            // Number of continuation bytes the lead byte announces; 0 for ASCII and for a stray
            // continuation byte.
            size_t extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;

            // A sequence cut off by the end of the text is not read past `length`; its lead byte
            // is stored alone.
            if (extra > 0 && i + extra < length)
            {
                // The mask keeps the lead byte's payload bits. For e2 82 ac, 0x3f >> 2 is 0x0f and
                // leaves 2; the two following bytes make it 0x82 and then 0x20ac.
                codePoint = lead & (0x3f >> extra);
                for (size_t k = 1; k <= extra; ++k)
                {
                    const auto next = (uint8_t) text[i + k];
                    if ((next & 0xc0) != 0x80)
                    {
                        // Only the lead byte is used up, so the bytes after it are looked at again
                        // as possible starts.
                        codePoint = lead;
                        extra = 0;
                        break;
                    }
                    codePoint = (codePoint << 6) | (next & 0x3f);
                }
            }
            else
            {
                extra = 0;
            }

            if (codePoint >= 0x10000)
            {
                // Beyond 16 bits a surrogate pair is needed: 0x1f600 becomes 0xf600, whose upper
                // bits give 0xd83d and whose lower ten give 0xde00.
                codePoint -= 0x10000;
                utf16Name[units++] = (uint16_t) (0xd800 + (codePoint >> 10));
                utf16Name[units++] = (uint16_t) (0xdc00 + (codePoint & 0x3ff));
            }
            else
            {
                utf16Name[units++] = (uint16_t) codePoint;
            }
            i += extra + 1;
        }
        utf16Name[units] = 0;
        return units;
    }

    // Writes a minidump string: its length in bytes without the terminator, the UTF-16 units, then
    // a null unit. "/a" is stored with length 4. The offset returned is that of the length, which
    // is where records point. The end may be unaligned, so the caller aligns before its next
    // record.
    uint32_t appendString (Output& out, const char* text, size_t length)
    {
        out.align (4);
        const auto units = toUtf16 (text, length);
        uint8_t size[4];
        put32 (size, (uint32_t) (units * 2));
        const auto at = out.append (size, sizeof (size));
        out.append (utf16Name, (units + 1) * 2);
        return at;
    }

    //==============================================================================
    uint64_t stackPointerOf (const ucontext_t& context)
    {
#if defined(__x86_64__)
        return (uint64_t) context.uc_mcontext.gregs[REG_RSP];
#elif defined(__aarch64__)
        return context.uc_mcontext.sp;
#endif
    }

    uint64_t programCounterOf (const ucontext_t& context)
    {
#if defined(__x86_64__)
        return (uint64_t) context.uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
        return context.uc_mcontext.pc;
#endif
    }

    /** The thread's registers as the minidump's CONTEXT record of the machine. */
    size_t fillContext (const ucontext_t& context, uint8_t* record)
    {
#if defined(__x86_64__)
        // Fields that are not set below, ds and es among them, read as zero.
        std::memset (record, 0, Minidump::amd64ContextSize);
        const auto& gregs = context.uc_mcontext.gregs;
        put32 (record + 48, Minidump::amd64ContextFull);

        // The context record wants fs before gs, while the packed value holds gs in bits 16 to 31
        // and fs in bits 32 to 47, hence the crossed shifts.
        const auto segments = (uint64_t) gregs[REG_CSGSFS]; // cs, gs, fs in 16-bit parts
        put16 (record + 56, (uint16_t) segments);
        put16 (record + 62, (uint16_t) (segments >> 32));
        put16 (record + 64, (uint16_t) (segments >> 16));
        put32 (record + 68, (uint32_t) gregs[REG_EFL]);

        // The order of the context record, which is not that of the REG_ constants. From byte 120
        // on, the 17th value, rip, lands at 120 + 16 * 8 = 248 and ends where the floating-point
        // area starts, at 256.
        const int order[] = { REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                              REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15,
                              REG_RIP };
        for (size_t i = 0; i < sizeof (order) / sizeof (order[0]); ++i)
            put64 (record + 120 + i * 8, (uint64_t) gregs[order[i]]);

        // Without saved floating-point state that part of the record stays zero.
        if (context.uc_mcontext.fpregs != nullptr)
        {
            put32 (record + 52, context.uc_mcontext.fpregs->mxcsr);
            std::memcpy (record + 256, context.uc_mcontext.fpregs, 512); // the FXSAVE area
        }
        return Minidump::amd64ContextSize;
#elif defined(__aarch64__)
        std::memset (record, 0, Minidump::arm64ContextSize);
        put32 (record, Minidump::arm64ContextIntegerOnly);
        put32 (record + 4, (uint32_t) context.uc_mcontext.pstate);
        // x0 to x30 fill bytes 8 to 255, so sp follows directly at 256.
        for (size_t i = 0; i < 31; ++i)
            put64 (record + 8 + i * 8, context.uc_mcontext.regs[i]);
        put64 (record + 256, context.uc_mcontext.sp);
        put64 (record + 264, context.uc_mcontext.pc);
        return Minidump::arm64ContextSize;
#else
#error "The crash handler knows the registers of x86_64 and arm64 only"
#endif
    }

    uint16_t architecture()
    {
#if defined(__x86_64__)
        return Minidump::architectureAmd64;
#elif defined(__aarch64__)
        return Minidump::architectureArm64;
#endif
    }

    // The kernel fills si_addr for these signals. For others, such as one sent by kill(), the same
    // bytes of siginfo_t hold different data, so write() uses the program counter instead.
    bool isFaultSignal (int signal)
    {
        return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
    }

    /** "6.1.0-18-amd64" → 6, 1, 0. */
    void parseRelease (const char* text, uint32_t* numbers, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            numbers[i] = 0;
            while (*text >= '0' && *text <= '9')
                numbers[i] = numbers[i] * 10 + (uint32_t) (*text++ - '0');
            if (*text != '.')
                break;
            ++text;
        }
    }
} // namespace

//==============================================================================
void MinidumpWriter::prepare (const char* applicationVersion)
{
    // readlink() adds no terminating null, so one byte is kept free for it. A failure returns -1
    // and leaves an empty path.
    const auto length = ::readlink ("/proc/self/exe", facts.executable, sizeof (facts.executable) - 1);
    facts.executable[length > 0 ? length : 0] = 0;

    uint32_t version[3];
    parseRelease (applicationVersion, version, 3);
    // "3.0.23" gives 0x00030000 here and 0x00170000 below, since 23 is 0x17.
    facts.versionMs = (version[0] << 16) | (version[1] & 0xffff);
    facts.versionLs = version[2] << 16;

    struct utsname names;
    if (::uname (&names) == 0)
    {
        uint32_t release[3];
        parseRelease (names.release, release, 3);
        facts.osMajor = release[0];
        facts.osMinor = release[1];
        facts.osBuild = release[2];
    }

    const auto processors = ::sysconf (_SC_NPROCESSORS_ONLN);
    // The dump has one byte for the count: more than 255 processors are given as 255, and a failed
    // query as 1.
    facts.processors = (uint8_t) (processors > 255 ? 255 : processors > 0 ? processors : 1);
}

bool MinidumpWriter::write (int fd, int signal, const siginfo_t* info, const void* contextPointer)
{
    // The pointer is used unchecked, so it must be the context the handler was given, never null.
    const auto& context = *static_cast<const ucontext_t*> (contextPointer);
    Output out (fd);

    constexpr uint32_t streamCount = 5;
    // The header and directory need the offset and size of every block, so their place is filled
    // with zeros now and written at the end.
    out.reserve (Minidump::headerSize + streamCount * Minidump::directoryEntrySize);
    out.align (8);

    // system information, with an empty service-pack string
    std::memset (scratch, 0, Minidump::systemInfoSize);
    put16 (scratch, architecture());
    scratch[6] = facts.processors;
    put32 (scratch + 8, facts.osMajor);
    put32 (scratch + 12, facts.osMinor);
    put32 (scratch + 16, facts.osBuild);
    put32 (scratch + 20, Minidump::platformLinux);
    // The service-pack string follows this record directly. The record starts on a multiple of 8,
    // so appendString() pads nothing as long as systemInfoSize is a multiple of 4.
    put32 (scratch + 24, out.position() + Minidump::systemInfoSize);
    const auto systemInfoAt = out.append (scratch, Minidump::systemInfoSize);
    appendString (out, "", 0);

    // the crashing thread's registers and the top of its stack
    static uint8_t contextRecord[Minidump::amd64ContextSize];
    const auto contextSize = (uint32_t) fillContext (context, contextRecord);
    out.align (16);
    const auto contextAt = out.append (contextRecord, contextSize);

    uint64_t mapStart = 0, mapEnd = 0;
    const auto stackPointer = stackPointerOf (context);
    // Also fills `modules`, which the module list further down is written from.
    readModules (stackPointer, mapStart, mapEnd);

    uint64_t stackStart = 0, stackSize = 0;
    if (mapEnd > mapStart)
    {
        // Starts 128 bytes below the stack pointer to include the red zone, but not below the
        // mapping: with the pointer 64 bytes above mapStart the copy starts at mapStart, and the
        // test avoids a subtraction that would leave the mapping.
        stackStart = stackPointer >= mapStart + redZone ? stackPointer - redZone : mapStart;
        stackSize = mapEnd - stackStart < stackBytesKept ? mapEnd - stackStart : stackBytesKept;
    }
    out.align (16);
    // With no stack found the size is 0, and this writes nothing.
    const auto stackAt = out.appendMemory (stackStart, (size_t) stackSize);

    // The handler runs on the thread that crashed, so the calling thread's id is the one wanted.
    const auto threadId = (uint32_t) ::syscall (SYS_gettid);

    // thread list: the crashing thread alone
    out.align (8);
    std::memset (scratch, 0, 4 + Minidump::threadSize);
    // The list starts with its 4-byte count, so the thread's own fields are at 4 plus their offset
    // in the record.
    put32 (scratch, 1);
    put32 (scratch + 4, threadId);
    put64 (scratch + 4 + 24, stackStart);
    put32 (scratch + 4 + 32, (uint32_t) stackSize);
    put32 (scratch + 4 + 36, stackAt);
    put32 (scratch + 4 + 40, contextSize);
    put32 (scratch + 4 + 44, contextAt);
    const auto threadListAt = out.append (scratch, 4 + Minidump::threadSize);

    // memory list: the same stack bytes, where debuggers look for memory
    out.align (8);
    std::memset (scratch, 0, 4 + Minidump::memoryDescriptorSize);
    put32 (scratch, stackSize > 0 ? 1 : 0);
    put64 (scratch + 4, stackStart);
    put32 (scratch + 12, (uint32_t) stackSize);
    put32 (scratch + 16, stackAt);
    // Without a stack the stream is just its count of 0, and its directory entry must give the
    // same size.
    const uint32_t memoryListSize = stackSize > 0 ? 4 + Minidump::memoryDescriptorSize : 4;
    const auto memoryListAt = out.append (scratch, memoryListSize);

    // exception: the signal as the code, si_code as the flags, the faulting address
    out.align (8);
    std::memset (scratch, 0, Minidump::exceptionStreamSize);
    put32 (scratch, threadId);
    put32 (scratch + 8, (uint32_t) signal);
    put32 (scratch + 12, info != nullptr ? (uint32_t) info->si_code : 0);
    const auto faultAddress = info != nullptr && isFaultSignal (signal) ? (uint64_t) info->si_addr
                                                                         : programCounterOf (context);
    put64 (scratch + 24, faultAddress);
    put32 (scratch + 160, contextSize);
    put32 (scratch + 164, contextAt);
    const auto exceptionAt = out.append (scratch, Minidump::exceptionStreamSize);

    // module list: names first, then the records that point at them
    for (size_t i = 0; i < moduleCount; ++i)
        modules[i].nameOffset = appendString (out, modules[i].path, modules[i].pathLength);

    // The names end at any even offset, so the list has to be aligned again.
    out.align (8);
    uint8_t count[4];
    put32 (count, (uint32_t) moduleCount);
    // The records must follow the count without padding: readers step through them by size, and
    // moduleListSize is computed that way.
    const auto moduleListAt = out.append (count, sizeof (count));
    const auto executableLength = std::strlen (facts.executable);

    for (size_t i = 0; i < moduleCount; ++i)
    {
        const auto& module = modules[i];
        std::memset (scratch, 0, Minidump::moduleSize);
        put64 (scratch, module.start);
        put32 (scratch + 8, (uint32_t) (module.end - module.start));
        put32 (scratch + 20, module.nameOffset);

        // The lengths are compared first, because module.path runs on into the rest of the maps
        // text and memcmp() needs an equal length.
        const bool isApplication = executableLength > 0 && module.pathLength == executableLength
                                   && std::memcmp (module.path, facts.executable, executableLength) == 0;
        if (isApplication)
        {
            put32 (scratch + 24, Minidump::fixedFileInfoSignature);
            put32 (scratch + 28, 0x00010000);
            put32 (scratch + Minidump::moduleFileVersionMs, facts.versionMs);
            put32 (scratch + Minidump::moduleFileVersionLs, facts.versionLs);
            put32 (scratch + 40, facts.versionMs); // product version
            put32 (scratch + 44, facts.versionLs);
        }
        out.append (scratch, Minidump::moduleSize);
    }
    const auto moduleListSize = 4 + (uint32_t) moduleCount * Minidump::moduleSize;

    // header and directory last, now that every block has its place
    std::memset (scratch, 0, Minidump::headerSize + streamCount * Minidump::directoryEntrySize);
    put32 (scratch, Minidump::signature);
    put32 (scratch + 4, Minidump::formatVersion);
    put32 (scratch + Minidump::headerStreamCount, streamCount);
    put32 (scratch + Minidump::headerDirectoryOffset, Minidump::headerSize);
    struct timespec now = {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    put32 (scratch + 20, (uint32_t) now.tv_sec);

    const uint32_t streams[streamCount][3] = {
        { Minidump::systemInfoStream, Minidump::systemInfoSize, systemInfoAt },
        { Minidump::exceptionStream, Minidump::exceptionStreamSize, exceptionAt },
        { Minidump::threadListStream, 4 + Minidump::threadSize, threadListAt },
        { Minidump::memoryListStream, memoryListSize, memoryListAt },
        { Minidump::moduleListStream, moduleListSize, moduleListAt },
    };
    for (uint32_t i = 0; i < streamCount; ++i)
    {
        auto* entry = scratch + Minidump::headerSize + i * Minidump::directoryEntrySize;
        put32 (entry, streams[i][0]);
        put32 (entry + 4, streams[i][1]);
        put32 (entry + 8, streams[i][2]);
    }
    // Until this write the file begins with zeros, so a dump broken off earlier has no signature
    // and is not taken for a minidump.
    out.writeAt (0, scratch, Minidump::headerSize + streamCount * Minidump::directoryEntrySize);
    return out.ok();
}
} // namespace Solvi
