// Demangle.h: C++ names as the source spells them, for stack traces and log texts. The one place
// that asks the C++ runtime's demangler. Any thread; nothing throws but a failed allocation. Not
// for signal handlers (the demangler allocates).
#pragma once
#include <QString>
#include <typeinfo>

namespace Platform {

// A linker symbol: "_ZN4TFoo3BarEi" becomes "TFoo::Bar(int)"; a symbol that is not a mangled C++
// name ("main", "memcpy") comes back as it is, empty for null.
QString DemangledSymbol(const char* Name);
// A type's full name with its namespaces ("std::runtime_error", "(anonymous namespace)::TProbe").
QString DemangledTypeName(const std::type_info& Type);

}  // namespace Platform
