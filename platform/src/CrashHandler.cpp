#include "platform/CrashHandler.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform
{
namespace
{
// Exception codes the report table knows, by the values the report prints.
enum : uint32_t
{
    kCodeGuardPage = 0x80000001u,
    kCodeMisalignment = 0x80000002u,
    kCodeBreakpoint = 0x80000003u,
    kCodeSingleStep = 0x80000004u,
    kCodeAccessViolation = 0xC0000005u,
    kCodeInPageError = 0xC0000006u,
    kCodeInvalidHandle = 0xC0000008u,
    kCodeIllegalInstruction = 0xC000001Du,
    kCodeNonContinuable = 0xC0000025u,
    kCodeInvalidDisposition = 0xC0000026u,
    kCodeArrayBounds = 0xC000008Cu,
    kCodeFltDenormal = 0xC000008Du,
    kCodeFltDivideByZero = 0xC000008Eu,
    kCodeFltInexact = 0xC000008Fu,
    kCodeFltInvalid = 0xC0000090u,
    kCodeFltOverflow = 0xC0000091u,
    kCodeFltStackCheck = 0xC0000092u,
    kCodeFltUnderflow = 0xC0000093u,
    kCodeIntDivideByZero = 0xC0000094u,
    kCodeIntOverflow = 0xC0000095u,
    kCodePrivInstruction = 0xC0000096u,
    kCodeStackOverflow = 0xC00000FDu,
    kCodeAbort = 0x40000015u, // not in the table: printed as a bare code
};

struct ExceptionName
{
    uint32_t m_code;
    const char* m_name;
};

// Searched in this order.
const ExceptionName kExceptionNames[] = {
    {kCodeAccessViolation, "Access violation"},
    {kCodeMisalignment, "Data misalignment"},
    {kCodeBreakpoint, "A breakpoint was encountered"},
    {kCodeSingleStep, "Single step"},
    {kCodeArrayBounds, "Array bounds exceeded"},
    {kCodeFltDenormal, "Floating point denormal"},
    {kCodeFltDivideByZero, "Floating point division by zero"},
    {kCodeFltInexact, "Floating point inexact result"},
    {kCodeFltInvalid, "Floating point invalid operation"},
    {kCodeFltOverflow, "Floating point overflow"},
    {kCodeFltStackCheck, "Floating point stack overflow or underflow"},
    {kCodeFltUnderflow, "Floating point underflow"},
    {kCodeIntDivideByZero, "Integer divide by zero"},
    {kCodeIntOverflow, "Integer overflow"},
    {kCodePrivInstruction, "Priviledged instruction"},
    {kCodeInPageError, "Page error"},
    {kCodeIllegalInstruction, "Illegal instruction"},
    {kCodeNonContinuable, "Non continuable"},
    {kCodeStackOverflow, "Stack overflow"},
    {kCodeInvalidDisposition, "Invalid disposition"},
    {kCodeGuardPage, "Guard page"},
    {kCodeInvalidHandle, "Invalid handle"},
};

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr uint32_t kMaxPrefix = 400;
constexpr uint32_t kReportCapacity = 32768;
constexpr uint32_t kStackCapacity = 28000;
constexpr int kMaxFrames = 64;

// Everything the handler uses is static: it must not allocate.
char s_prefix[kMaxPrefix + 1];
CrashNotify s_notify = nullptr;
bool s_installed = false;
long s_utcOffsetSeconds = 0;
volatile sig_atomic_t s_inHandler = 0;
char s_report[kReportCapacity];
char s_stack[kStackCapacity + 1];
char s_reportPath[kMaxPrefix + 64];
char s_dumpPath[kMaxPrefix + 64];
char s_mapsBuffer[4096];
alignas(16) char s_altStack[64 * 1024];

// A bounded text builder that only copies bytes.
struct SafeText
{
    char* m_out;
    uint32_t m_capacity;
    uint32_t m_length;

    void Add(const char* text)
    {
        while (text && *text && m_length + 1 < m_capacity)
            m_out[m_length++] = *text++;
        m_out[m_length] = '\0';
    }
    void AddChars(const char* text, uint32_t count)
    {
        for (uint32_t i = 0; i < count && m_length + 1 < m_capacity; ++i)
            m_out[m_length++] = text[i];
        m_out[m_length] = '\0';
    }
    void AddHex(uint32_t value, int digits)
    {
        char text[9];
        for (int i = digits - 1; i >= 0; --i)
        {
            text[i] = "0123456789abcdef"[value & 15];
            value >>= 4;
        }
        AddChars(text, uint32_t(digits));
    }
    void AddDecimal(uint32_t value, int minDigits)
    {
        char text[12];
        int n = 0;
        do
        {
            text[n++] = char('0' + value % 10);
            value /= 10;
        } while (value);
        while (n < minDigits && n < 12)
            text[n++] = '0';
        while (n > 0)
            AddChars(&text[--n], 1);
    }
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CrashCivilFromDays(long days, int* year, int* month, int* day)
{
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long doe = days - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    *day = int(doy - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = int(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

CrashTime CrashNow()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    const long local = long(ts.tv_sec) + s_utcOffsetSeconds;
    long days = local / 86400;
    long seconds = local % 86400;
    if (seconds < 0)
    {
        seconds += 86400;
        --days;
    }
    CrashTime t;
    CrashCivilFromDays(days, &t.m_year, &t.m_month, &t.m_day);
    t.m_hour = int(seconds / 3600);
    t.m_minute = int(seconds / 60 % 60);
    t.m_second = int(seconds % 60);
    return t;
}

void CrashWriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

// "module+0xoffset" for an address, from /proc/self/maps (read with plain
// system calls); "?" when no mapping holds it.
void CrashDescribeAddress(uint32_t address, SafeText& out)
{
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        out.Add("?");
        return;
    }
    char line[512];
    uint32_t used = 0;
    bool found = false;
    for (;;)
    {
        const ssize_t n = read(fd, s_mapsBuffer, sizeof(s_mapsBuffer));
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n && !found; ++i)
        {
            const char c = s_mapsBuffer[i];
            if (c != '\n')
            {
                if (used + 1 < sizeof(line))
                    line[used++] = c;
                continue;
            }
            line[used] = '\0';
            used = 0;
            // "start-end perms offset dev inode path"
            uint32_t start = 0, end = 0, offset = 0;
            const char* p = line;
            auto hex = [&p](uint32_t& v) {
                v = 0;
                for (; *p; ++p)
                {
                    const char d = *p;
                    if (d >= '0' && d <= '9')
                        v = v * 16 + uint32_t(d - '0');
                    else if (d >= 'a' && d <= 'f')
                        v = v * 16 + uint32_t(d - 'a' + 10);
                    else
                        break;
                }
            };
            hex(start);
            if (*p == '-')
                ++p;
            hex(end);
            if (address < start || address >= end)
                continue;
            while (*p == ' ')
                ++p;
            while (*p && *p != ' ')
                ++p; // permissions
            while (*p == ' ')
                ++p;
            hex(offset);
            const char* path = std::strchr(p, '/');
            const char* name = path ? std::strrchr(path, '/') + 1 : "?";
            out.Add(name);
            out.Add("+0x");
            out.AddHex(address - start + offset, 8);
            found = true;
        }
        if (found)
            break;
    }
    close(fd);
    if (!found)
        out.Add("?");
}

// The stack walk: the faulting instruction first, then the callers the
// unwinder finds past the signal frame.
void CrashWalkStack(uint32_t eip, void** frames, int count)
{
    SafeText stack = {s_stack, sizeof(s_stack), 0};
    int first = 0;
    for (int i = 0; i < count; ++i)
    {
        if (uint32_t(uintptr_t(frames[i])) == eip)
        {
            first = i;
            break;
        }
        first = count; // not found: the unwinder's list starts in the handler
    }
    auto line = [&stack](uint32_t pc) {
        // Each line needs its symbol text plus 101 characters.
        if (stack.m_length + 101 + 128 >= kStackCapacity)
            return false;
        stack.Add("0x");
        stack.AddHex(pc, 8);
        stack.Add(": ");
        CrashDescribeAddress(pc, stack);
        stack.Add("\r\n");
        return true;
    };
    if (first >= count)
        line(eip);
    for (int i = first < count ? first : 0; i < count && first < count; ++i)
    {
        const uint32_t pc = uint32_t(uintptr_t(frames[i]));
        if (pc == 0 || !line(pc))
            break;
    }
}

void CrashHandler(int signal, siginfo_t* info, void* context)
{
    if (s_inHandler)
    {
        // A fault while handling a fault: end at once.
        std::signal(signal, SIG_DFL);
        raise(signal);
        _exit(128 + signal);
    }
    s_inHandler = 1;

    CrashInfo crash;
    std::memset(&crash, 0, sizeof(crash));
    crash.m_signal = signal;
    crash.m_signalCode = info ? info->si_code : 0;
    crash.m_exceptionCode = GetExceptionCode(signal, crash.m_signalCode);
    if (info && (signal == SIGSEGV || signal == SIGBUS))
        crash.m_faultAddress = uint32_t(uintptr_t(info->si_addr));
#if defined(__i386__)
    if (const ucontext_t* uc = static_cast<const ucontext_t*>(context))
    {
        const greg_t* r = uc->uc_mcontext.gregs;
        crash.m_eax = uint32_t(r[REG_EAX]);
        crash.m_ebx = uint32_t(r[REG_EBX]);
        crash.m_ecx = uint32_t(r[REG_ECX]);
        crash.m_edx = uint32_t(r[REG_EDX]);
        crash.m_esi = uint32_t(r[REG_ESI]);
        crash.m_edi = uint32_t(r[REG_EDI]);
        crash.m_eip = uint32_t(r[REG_EIP]);
        crash.m_esp = uint32_t(r[REG_ESP]);
        crash.m_ebp = uint32_t(r[REG_EBP]);
        // Page-fault error code bit 1: the access was a write.
        crash.m_isWrite = signal == SIGSEGV && (r[REG_ERR] & 2) != 0;
    }
#else
    (void)context;
#endif

    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    CrashWalkStack(crash.m_eip, frames, count);

    const CrashTime time = CrashNow();
    const uint32_t length = FormatCrashReport(crash, time, s_stack, s_report, sizeof(s_report));

    SafeText stamp = {s_reportPath, sizeof(s_reportPath), 0};
    stamp.Add(s_prefix);
    stamp.Add("_");
    stamp.AddDecimal(uint32_t(time.m_year), 4);
    stamp.AddDecimal(uint32_t(time.m_month), 2);
    stamp.AddDecimal(uint32_t(time.m_day), 2);
    stamp.AddDecimal(uint32_t(time.m_hour), 2);
    stamp.AddDecimal(uint32_t(time.m_minute), 2);
    stamp.AddDecimal(uint32_t(time.m_second), 2);
    std::memcpy(s_dumpPath, s_reportPath, stamp.m_length + 1);
    SafeText dumpName = {s_dumpPath, sizeof(s_dumpPath), stamp.m_length};
    stamp.Add("_report.txt");
    dumpName.Add(".crashdump");

    int fd = open(s_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
    {
        CrashWriteAll(fd, s_report, length);
        close(fd);
    }

    fd = open(s_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
    {
        SafeText head = {s_stack, sizeof(s_stack), 0}; // the stack text is in the report already
        head.Add("crash dump 1\nsignal: ");
        head.AddDecimal(uint32_t(signal), 1);
        head.Add("\nsignal code: ");
        head.AddDecimal(uint32_t(crash.m_signalCode), 1);
        head.Add("\nexception code: 0x");
        head.AddHex(crash.m_exceptionCode, 8);
        head.Add("\nfault address: 0x");
        head.AddHex(crash.m_faultAddress, 8);
        head.Add(crash.m_isWrite ? " (write)" : "");
        const struct
        {
            const char* m_name;
            uint32_t m_value;
        } regs[] = {{"\neax: 0x", crash.m_eax}, {"\nebx: 0x", crash.m_ebx}, {"\necx: 0x", crash.m_ecx},
                    {"\nedx: 0x", crash.m_edx}, {"\nesi: 0x", crash.m_esi}, {"\nedi: 0x", crash.m_edi},
                    {"\neip: 0x", crash.m_eip}, {"\nesp: 0x", crash.m_esp}, {"\nebp: 0x", crash.m_ebp}};
        for (const auto& reg : regs)
        {
            head.Add(reg.m_name);
            head.AddHex(reg.m_value, 8);
        }
        head.Add("\nstack:\n");
        CrashWriteAll(fd, s_stack, head.m_length);
        backtrace_symbols_fd(frames, count, fd);
        CrashWriteAll(fd, "modules:\n", 9);
        const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        if (maps >= 0)
        {
            ssize_t n;
            while ((n = read(maps, s_mapsBuffer, sizeof(s_mapsBuffer))) > 0)
                CrashWriteAll(fd, s_mapsBuffer, size_t(n));
            close(maps);
        }
        close(fd);
    }

    static const char kWrote[] = "Crash report written: ";
    CrashWriteAll(2, kWrote, sizeof(kWrote) - 1);
    CrashWriteAll(2, s_reportPath, std::strlen(s_reportPath));
    CrashWriteAll(2, "\n", 1);

    if (s_notify)
        s_notify(s_report, s_reportPath, s_dumpPath);

    std::signal(signal, SIG_DFL);
    raise(signal);
}
} // namespace

uint32_t GetExceptionCode(int signal, int signalCode)
{
    switch (signal)
    {
    case SIGSEGV: return kCodeAccessViolation;
    case SIGBUS: return signalCode == BUS_ADRALN ? kCodeMisalignment : kCodeInPageError;
    case SIGILL: return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? kCodePrivInstruction
                                                                              : kCodeIllegalInstruction;
    case SIGTRAP: return signalCode == TRAP_TRACE ? kCodeSingleStep : kCodeBreakpoint;
    case SIGFPE:
        switch (signalCode)
        {
        case FPE_INTDIV: return kCodeIntDivideByZero;
        case FPE_INTOVF: return kCodeIntOverflow;
        case FPE_FLTDIV: return kCodeFltDivideByZero;
        case FPE_FLTOVF: return kCodeFltOverflow;
        case FPE_FLTUND: return kCodeFltUnderflow;
        case FPE_FLTRES: return kCodeFltInexact;
        case FPE_FLTSUB: return kCodeArrayBounds;
        default: return kCodeFltInvalid;
        }
    default: return kCodeAbort;
    }
}

const char* GetExceptionName(uint32_t exceptionCode)
{
    for (const ExceptionName& entry : kExceptionNames)
    {
        if (entry.m_code == exceptionCode)
            return entry.m_name;
    }
    return nullptr;
}

uint32_t FormatCrashReport(const CrashInfo& info, const CrashTime& time, const char* stack, char* out,
                           uint32_t capacity)
{
    if (!out || capacity == 0)
        return 0;
    SafeText t = {out, capacity, 0};
    out[0] = '\0';
    t.Add("Exception at: ");
    t.AddDecimal(uint32_t(time.m_day), 2);
    t.Add("/");
    t.AddDecimal(uint32_t(time.m_month), 2);
    t.Add("/");
    t.AddDecimal(uint32_t(time.m_year), 1);
    t.Add(" at ");
    t.AddDecimal(uint32_t(time.m_hour), 2);
    t.Add(":");
    t.AddDecimal(uint32_t(time.m_minute), 2);
    t.Add(":");
    t.AddDecimal(uint32_t(time.m_second), 2);
    t.Add("\r\n");
    if (const char* name = GetExceptionName(info.m_exceptionCode))
    {
        t.Add("Exception code: ");
        t.Add(name);
        t.Add(" (");
        t.AddHex(info.m_exceptionCode, 8);
        t.Add("): ");
        if (info.m_exceptionCode == kCodeAccessViolation)
        {
            t.Add(info.m_isWrite ? " (Write to address: " : " (Read of address: ");
            t.Add("0x");
            t.AddHex(info.m_faultAddress, 8);
            t.Add(")\r\n");
        }
    }
    else
    {
        t.Add("Exception code: 0x");
        t.AddHex(info.m_exceptionCode, 8);
        t.Add("\r\n");
    }
    t.Add("Exception address: 0x");
    t.AddHex(info.m_eip, 8);
    t.Add("\r\n\r\n");
    t.Add(stack);
    t.Add("\r\n");
    const struct
    {
        const char* m_name;
        uint32_t m_value;
    } regs[] = {{"EAX", info.m_eax}, {"EBX", info.m_ebx}, {"ECX", info.m_ecx}, {"EDX", info.m_edx},
                {"ESI", info.m_esi}, {"EDI", info.m_edi}, {"EIP", info.m_eip}, {"ESP", info.m_esp},
                {"EBP", info.m_ebp}};
    t.Add("CPU info:\r\n---------\r\n");
    for (const auto& reg : regs)
    {
        t.Add(reg.m_name);
        t.Add(" = 0x");
        t.AddHex(reg.m_value, 8);
        t.Add("\r\n");
    }
    t.Add("\r\n");
    return t.m_length;
}

bool InstallCrashHandler(const char* filePrefix, CrashNotify notify)
{
    if (!filePrefix || std::strlen(filePrefix) > kMaxPrefix)
        return false;
    std::memcpy(s_prefix, filePrefix, std::strlen(filePrefix) + 1);
    s_notify = notify;
    // The local time's offset now (reading the zone is not signal-safe).
    const time_t now = time(nullptr);
    tm local;
    if (localtime_r(&now, &local))
        s_utcOffsetSeconds = local.tm_gmtoff;
    if (s_installed)
        return true;
    // The unwinder loads its library on first use; do that now, not in the handler.
    void* warm[2];
    backtrace(warm, 2);

    stack_t alt;
    std::memset(&alt, 0, sizeof(alt));
    alt.ss_sp = s_altStack;
    alt.ss_size = sizeof(s_altStack);
    if (sigaltstack(&alt, nullptr) != 0)
        return false;
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = CrashHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kCrashSignals)
    {
        if (sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    s_installed = true;
    return true;
}

void UninstallCrashHandler()
{
    if (!s_installed)
        return;
    for (int signal : kCrashSignals)
        std::signal(signal, SIG_DFL);
    s_installed = false;
}
} // namespace platform
