/*
 * Checks the two demangling helpers against tables whose rows are each traced by name.
 * DemangledSymbol turns a mangled linker symbol into its readable form and hands any other text
 * back unchanged, while empty or null input gives an empty string. DemangledTypeName renders a
 * std::type_info with its full namespace path.
 */
#include "TestSupport.h"
#include "platform/Demangle.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace Platform;

namespace {
// Declared in an anonymous namespace, so its demangled name must carry the "(anonymous
// namespace)::" prefix.
struct TProbe {};
}  // namespace

TEST(Demangle, SymbolsAreDemangledOnlyWhenMangled) {
    struct Row { const char* Name; const char* Symbol; QString Expected; };
    const Row rows[] = {
        {"member function", "_ZN4TFoo3BarEi", QStringLiteral("TFoo::Bar(int)")},
        {"C function", "main", QStringLiteral("main")},
        // Read as a type name, "f" would come back as "float".
        {"one-letter C function", "f", QStringLiteral("f")},
        {"broken mangling stays as it is", "_Z3", QStringLiteral("_Z3")},
        {"empty", "", QString()},
        {"null", nullptr, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(DemangledSymbol(row.Symbol), row.Expected);
    }
}

TEST(Demangle, TypeNamesKeepTheirNamespaces) {
    struct Row { const char* Name; const std::type_info& Type; QString Expected; };
    const Row rows[] = {
        {"standard class", typeid(std::runtime_error), QStringLiteral("std::runtime_error")},
        {"built-in type", typeid(int), QStringLiteral("int")},
        {"anonymous namespace", typeid(TProbe), QStringLiteral("(anonymous namespace)::TProbe")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(DemangledTypeName(row.Type), row.Expected);
    }
}
