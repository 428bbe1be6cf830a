#include "faulting_host.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "plugin/boss_plugin.h"

namespace {

CapturedFault* g_capture = nullptr;
int g_notifyFd = -1;
std::uintptr_t g_bossLow = 0;
std::uintptr_t g_bossHigh = 0;

void OnFault(int signal, siginfo_t*, void* ucontext) {
    if (signal == SIGUSR1) {
        // A hang is taken only while the boss's own code runs, so the test
        // knows where the backtrace must start.
        const auto* context = static_cast<const ucontext_t*>(ucontext);
        const auto pc = static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
        if (pc < g_bossLow || pc >= g_bossHigh) return;
    }
    CaptureThreadRegisters(ucontext, &g_capture->regs);
    void* pcs[64];
    const int count = backtrace(pcs, 64);
    for (int i = 0; i < count; ++i) g_capture->pcs[i] = reinterpret_cast<std::uintptr_t>(pcs[i]);
    g_capture->pcCount = count;
    g_capture->signal = signal;
    const char captured = 'c';
    (void)!write(g_notifyFd, &captured, 1);
    for (;;) pause();
}

int FindBossRange(dl_phdr_info* info, size_t, void*) {
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, "/proc/self/fd/")) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const std::uintptr_t low = info->dlpi_addr + segment.p_vaddr;
        const std::uintptr_t high = low + segment.p_memsz;
        if (g_bossLow == 0 || low < g_bossLow) g_bossLow = low;
        if (high > g_bossHigh) g_bossHigh = high;
    }
    return 1;
}

[[noreturn]] void ChildFails(int notifyFd) {
    const char failed = 'e';
    (void)!write(notifyFd, &failed, 1);
    _exit(1);
}

[[noreturn]] void RunChild(int bossFd, CapturedFault* capture, int notifyFd) {
    g_capture = capture;
    g_notifyFd = notifyFd;
    // backtrace() loads libgcc_s on first use: do that here, not in the handler.
    void* warm[4];
    backtrace(warm, 4);

    static char alternateStack[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGUSR1})
        sigaction(signal, &action, nullptr);

    const std::string path = "/proc/self/fd/" + std::to_string(bossFd);
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) ChildFails(notifyFd);
    dl_iterate_phdr(FindBossRange, nullptr);
    auto create = reinterpret_cast<decltype(&DLL_Create)>(dlsym(library, "_Z10DLL_CreatePiS_"));
    auto update = reinterpret_cast<decltype(&DLL_Update)>(
        dlsym(library, "_Z10DLL_UpdateP4BossP6Player"));
    if (!create || !update || g_bossHigh == 0) ChildFails(notifyFd);
    int bossSlot = 0;
    int shotSlot = 0;
    Player player{};
    Boss* boss = create(&bossSlot, &shotSlot);
    const char ready = 'r';
    (void)!write(notifyFd, &ready, 1);
    update(boss, &player);
    ChildFails(notifyFd);
}

// Waits for one byte from the child, nudging it with SIGUSR1 meanwhile when
// `nudge` is set.
bool AwaitByte(const FaultingHost& host, bool nudge, char* byte) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (nudge) kill(host.pid, SIGUSR1);
        pollfd ready{host.notifyFd, POLLIN, 0};
        if (poll(&ready, 1, nudge ? 20 : 100) == 1) return read(host.notifyFd, byte, 1) == 1;
    }
    return false;
}

}  // namespace

int SealedMemfdOf(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    if (bytes.empty()) {
        *error = path + ": cannot read";
        return -1;
    }
    const int fd = memfd_create(kBossMemfdName, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        *error = std::string("memfd: ") + std::strerror(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

bool FaultingHostStart(FaultingHost* host, const std::string& bossPath, bool hang,
                       std::string* error) {
    host->bossFd = SealedMemfdOf(bossPath, error);
    if (host->bossFd < 0) return false;
    void* shared = mmap(nullptr, sizeof(CapturedFault), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        *error = "mmap failed";
        return false;
    }
    host->capture = static_cast<CapturedFault*>(shared);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        *error = "pipe failed";
        return false;
    }
    host->pid = fork();
    if (host->pid == 0) {
        close(pipeFds[0]);
        RunChild(host->bossFd, host->capture, pipeFds[1]);
    }
    close(pipeFds[1]);
    host->notifyFd = pipeFds[0];
    if (host->pid < 0) {
        *error = "fork failed";
        return false;
    }
    char byte = 0;
    if (!AwaitByte(*host, false, &byte) || byte != 'r') {
        *error = "the child did not load the boss";
        return false;
    }
    if (!AwaitByte(*host, hang, &byte) || byte != 'c') {
        *error = "the child's handler did not capture the fault";
        return false;
    }
    return true;
}

void FaultingHostStop(FaultingHost* host) {
    if (host->pid > 0) {
        kill(host->pid, SIGKILL);
        waitpid(host->pid, nullptr, 0);
        host->pid = -1;
    }
    if (host->notifyFd >= 0) close(host->notifyFd);
    if (host->bossFd >= 0) close(host->bossFd);
    if (host->capture) munmap(host->capture, sizeof(CapturedFault));
    host->notifyFd = host->bossFd = -1;
    host->capture = nullptr;
}
