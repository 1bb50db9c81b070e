#include "platform/StackTrace.h"
#include "platform/StackTrace_p.h"

#include <QStringList>
#include <backtrace.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Demangle.h"
#include "platform/SignalSafeText.h"

namespace Platform {

namespace {

constexpr int MaxFrames = 128;

// Set once by InitializeStackTrace; read by the signal-safe path without any lock.
std::atomic<backtrace_state*> GState{nullptr};

void IgnoreError(void*, const char*, int) {}

struct TFrame {
    uintptr_t Pc = 0;
    std::string Function;  // as libbacktrace names it (mangled for C++)
    std::string File;
    int Line = 0;
};

const char* BaseName(const char* Path) {
    const char* slash = std::strrchr(Path, '/');
    return slash ? slash + 1 : Path;
}

struct TSymbol {
    std::string Name;
    uintptr_t Start = 0;
};

void SymInfoCallback(void* Data, uintptr_t, const char* SymName, uintptr_t SymVal, uintptr_t) {
    auto* symbol = static_cast<TSymbol*>(Data);
    if (SymName) {
        symbol->Name = SymName;
        symbol->Start = SymVal;
    }
}

QString FormatFrame(int Index, uintptr_t Pc, const std::string& Module, const QString& Function,
                    uintptr_t Offset, const std::string& File, int Line) {
    QString line = QStringLiteral("#%1 0x%2").arg(QString::number(Index), QStringLiteral("%1").arg(quint64(Pc), 16, 16, QLatin1Char('0')));
    if (!Module.empty())
        line += u' ' + QString::fromStdString(Module) + u':';
    line += u' ' + (Function.isEmpty() ? QStringLiteral("??") : Function);
    if (Offset != 0)
        line += QStringLiteral(" + 0x%1").arg(quint64(Offset), 0, 16);
    if (!File.empty())
        line += QStringLiteral(" (%1:%2)").arg(QString::fromStdString(File), QString::number(Line));
    return line;
}

std::string ModuleOf(uintptr_t Pc, Dl_info& Info) {
    if (::dladdr(reinterpret_cast<void*>(Pc), &Info) && Info.dli_fname && *Info.dli_fname)
        return BaseName(Info.dli_fname);
    return std::string();
}

int CollectFrame(void* Data, uintptr_t Pc, const char* FileName, int LineNo, const char* Function) {
    auto* frames = static_cast<std::vector<TFrame>*>(Data);
    if (Pc == 0 || Pc == uintptr_t(-1))
        return 0;
    frames->push_back({Pc, Function ? Function : "", FileName ? FileName : "", LineNo});
    return frames->size() >= MaxFrames ? 1 : 0;
}

QString FormatFrames(const std::vector<TFrame>& Frames) {
    backtrace_state* state = GState.load();
    QStringList lines;
    for (std::size_t i = 0; i < Frames.size(); ++i) {
        const TFrame& frame = Frames[i];
        // libbacktrace reports inlined calls as extra frames with the same pc before the real one;
        // only the real (last) one has an offset into its symbol.
        const bool physical = i + 1 == Frames.size() || Frames[i + 1].Pc != frame.Pc;
        Dl_info info{};
        const std::string module = ModuleOf(frame.Pc, info);
        QString function = DemangledSymbol(frame.Function.c_str());
        uintptr_t offset = 0;
        if (physical) {
            TSymbol symbol;
            if (state)
                backtrace_syminfo(state, frame.Pc, SymInfoCallback, IgnoreError, &symbol);
            if (symbol.Name.empty() && info.dli_sname) {
                symbol.Name = info.dli_sname;
                symbol.Start = reinterpret_cast<uintptr_t>(info.dli_saddr);
            }
            if (!symbol.Name.empty() && symbol.Start <= frame.Pc) {
                offset = frame.Pc - symbol.Start;
                // The debug information names a member function without its class and
                // parameters; the symbol table has the full name.
                function = DemangledSymbol(symbol.Name.c_str());
            }
        }
        lines.append(FormatFrame(static_cast<int>(i), frame.Pc, module, function, offset, frame.File,
                                 frame.Line));
    }
    return lines.join(u'\n');
}

// The frame walk's state: the text so far and which frames are still to be dropped.
struct TSignalSafeWalk {
    TSignalSafeText Text;
    int Index = 0;
    int Skip = 0;
    uintptr_t StartPc = 0;  // drop frames until this pc is seen; 0 = no such filter
};

int SignalSafeFrame(void* Data, uintptr_t Pc, const char* FileName, int LineNo, const char* Function) {
    auto* walk = static_cast<TSignalSafeWalk*>(Data);
    if (Pc == 0 || Pc == uintptr_t(-1))
        return 0;
    if (walk->StartPc != 0) {
        // libbacktrace leaves the pc of a signal frame as it is and lowers return addresses by
        // one; accept both forms of the interrupted instruction.
        if (Pc != walk->StartPc && Pc + 1 != walk->StartPc)
            return 0;
        walk->StartPc = 0;
    }
    if (walk->Skip > 0) {
        --walk->Skip;
        return 0;
    }
    TSignalSafeText& text = walk->Text;
    if (walk->Index > 0)
        text.Append("\n");
    text.Append("#");
    text.AppendNumber(static_cast<std::uint64_t>(walk->Index++), 10);
    text.Append(" 0x");
    text.AppendNumber(Pc, 16, 16);
    text.Append(" ");
    text.Append(Function ? Function : "??");
    if (FileName) {
        text.Append(" (");
        text.Append(FileName);
        text.Append(":");
        text.AppendNumber(static_cast<std::uint64_t>(LineNo < 0 ? 0 : LineNo), 10);
        text.Append(")");
    }
    return walk->Index >= MaxFrames || text.Full() ? 1 : 0;
}

}  // namespace

void InitializeStackTrace(bool LoadDebugInformation) {
    static std::once_flag created;
    std::call_once(created, [] { GState.store(backtrace_create_state(nullptr, 1, IgnoreError, nullptr)); });
    if (!LoadDebugInformation)
        return;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        backtrace_state* state = GState.load();
        if (!state)
            return;
        // The first lookup reads the debug information of the executable and of every loaded
        // library, the symbol tables on the first symbol lookup.
        std::vector<TFrame> frames;
        const auto self = reinterpret_cast<uintptr_t>(&InitializeStackTrace);
        backtrace_pcinfo(state, self, CollectFrame, IgnoreError, &frames);
        TSymbol symbol;
        backtrace_syminfo(state, self, SymInfoCallback, IgnoreError, &symbol);
    });
}

__attribute__((noinline)) QString StackTraceText(int SkipFrames) {
    InitializeStackTrace();
    std::vector<TFrame> frames;
    if (backtrace_state* state = GState.load())
        // One more for this function; libbacktrace skips its own frame itself.
        backtrace_full(state, SkipFrames + 1, CollectFrame, IgnoreError, &frames);
    if (frames.empty())
        return ExecinfoStackTraceText(SkipFrames + 1);
    return FormatFrames(frames);
}

QString StackTraceText(void* const* ReturnAddresses, int Count) {
    InitializeStackTrace();
    std::vector<TFrame> frames;
    backtrace_state* state = GState.load();
    for (int i = 0; i < Count; ++i) {
        // A return address points after the call; one less lies inside it (as backtrace_full does).
        const auto pc = reinterpret_cast<uintptr_t>(ReturnAddresses[i]) - 1;
        const std::size_t before = frames.size();
        if (state)
            backtrace_pcinfo(state, pc, CollectFrame, IgnoreError, &frames);
        if (frames.size() == before)
            frames.push_back({pc, "", "", 0});
    }
    return FormatFrames(frames);
}

__attribute__((noinline)) QString ExecinfoStackTraceText(int SkipFrames) {
    void* addresses[MaxFrames];
    const int count = ::backtrace(addresses, MaxFrames);
    QStringList lines;
    // addresses[0] is this function.
    for (int i = 1 + (SkipFrames > 0 ? SkipFrames : 0); i < count; ++i) {
        // Return addresses point after the call; one less lies inside it.
        const auto pc = reinterpret_cast<uintptr_t>(addresses[i]) - 1;
        Dl_info info{};
        const std::string module = ModuleOf(pc, info);
        QString function;
        uintptr_t offset = 0;
        if (info.dli_sname && info.dli_saddr) {
            function = DemangledSymbol(info.dli_sname);
            offset = pc - reinterpret_cast<uintptr_t>(info.dli_saddr);
        }
        lines.append(FormatFrame(static_cast<int>(lines.size()), pc, module, function, offset,
                                 std::string(), 0));
    }
    return lines.join(u'\n');
}

__attribute__((noinline)) std::size_t StackTraceSignalSafe(char* Buffer, std::size_t Size,
                                                          int SkipFrames, const void* StartAddress) {
    if (!Buffer || Size == 0)
        return 0;
    TSignalSafeWalk walk{TSignalSafeText(Buffer, Size), 0, SkipFrames > 0 ? SkipFrames : 0,
                         reinterpret_cast<uintptr_t>(StartAddress)};
    backtrace_state* state = GState.load();
    if (!state) {
        walk.Text.Append("(no stack trace: not initialised)");
        return walk.Text.Length();
    }
    backtrace_full(state, 1, SignalSafeFrame, IgnoreError, &walk);
    if (walk.StartPc != 0) {
        // The interrupted instruction was not on the stack walked (a signal sent by another
        // process, or an unwinder that cannot step through the signal frame): give the whole stack.
        walk.StartPc = 0;
        walk.Skip = SkipFrames > 0 ? SkipFrames : 0;
        backtrace_full(state, 1, SignalSafeFrame, IgnoreError, &walk);
    }
    return walk.Text.Length();
}

}  // namespace Platform
