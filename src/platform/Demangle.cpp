#include "platform/Demangle.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Platform {

namespace {

// The runtime's demangling of Name (a symbol or a type name); empty when it is none.
QString Demangle(const char* Name) {
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(Name, nullptr, nullptr, &status),
                                                           &std::free);
    return status == 0 && demangled ? QString::fromUtf8(demangled.get()) : QString();
}

}  // namespace

QString DemangledSymbol(const char* Name) {
    if (!Name || !*Name)
        return QString();
    // Only "_Z" names are mangled symbols: the demangler would read a C function named "f" as the
    // type float.
    if (Name[0] == '_' && Name[1] == 'Z') {
        const QString demangled = Demangle(Name);
        if (!demangled.isEmpty())
            return demangled;
    }
    return QString::fromUtf8(Name);
}

QString DemangledTypeName(const std::type_info& Type) {
    const QString demangled = Demangle(Type.name());
    return demangled.isEmpty() ? QString::fromLatin1(Type.name()) : demangled;
}

}  // namespace Platform
