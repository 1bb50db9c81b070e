// blreg: the command-line editor of the registry store (see platform/Registry.h).
// Exit status: 0 success, 1 key or value missing, 2 usage error, 3 the store failed.
#include "platform/Registry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

using namespace Platform;

namespace {

// Every path out of main returns one of these codes. UsageError supplies 2, and ExitCodeOf maps
// store results to 0, 1 or 3.
constexpr int ExitOk = 0;
constexpr int ExitMissing = 1;
constexpr int ExitUsage = 2;
constexpr int ExitStoreFailed = 3;

// Printed to stdout by --help. It describes the rules enforced by ParseKey, ParseDword, Quote and
// main, so a change to one of those belongs in this text as well.
constexpr char UsageText[] =
    "Usage: blreg COMMAND KEY [ARGUMENTS]\n"
    "Reads and writes the registry of this system.\n"
    "\n"
    "Commands:\n"
    "  get KEY NAME                       print the data of a value\n"
    "  set KEY NAME VALUE [--type TYPE]   write a value, creating KEY when needed;\n"
    "                                     TYPE is sz (default), expand_sz or dword\n"
    "  delete KEY [NAME]                  delete a value, or KEY with all its subkeys\n"
    "  list KEY                           print the subkeys and values of KEY\n"
    "  create KEY                         create KEY and its missing parents\n"
    "  --help                             print this text\n"
    "\n"
    "KEY begins with its hive, HKEY_CURRENT_USER (HKCU) or HKEY_LOCAL_MACHINE (HKLM,\n"
    "read-only), followed by the key path with backslashes, for example\n"
    "  HKCU\\SOFTWARE\\Brenlow\\Viewer\\DebugLog\n"
    "Key and value names are compared without regard to case. NAME \"\" is the key's\n"
    "default value. A dword VALUE is decimal or hexadecimal with 0x (0 to 4294967295).\n"
    "\n"
    "list prints one line per entry, fields separated by TAB:\n"
    "  key<TAB>NAME\n"
    "  value<TAB>NAME<TAB>TYPE<TAB>DATA\n"
    "TYPE is REG_SZ, REG_EXPAND_SZ or REG_DWORD (DATA decimal). In NAME and DATA a\n"
    "backslash, TAB, CR and LF are written as \\\\, \\t, \\r and \\n.\n"
    "\n"
    "Exit status: 0 success, 1 key or value missing, 2 usage error,\n"
    "3 the registry could not be read or written.\n";

// Writes UTF-8 bytes with no newline added; callers add their own.
void Print(FILE* Stream, const QString& Text) {
    const QByteArray bytes = Text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), Stream);
}

// Prefixes "blreg: ", ends the line, writes to stderr and passes Code back, so callers can write
// `return Fail(...)`.
int Fail(int Code, const QString& Message) {
    Print(stderr, QStringLiteral("blreg: ") + Message + u'\n');
    return Code;
}

// Adds a second line pointing to --help. For example, "Unknown option --x" is followed by "Try
// 'blreg --help'." and the exit status is 2.
int UsageError(const QString& Message) {
    return Fail(ExitUsage, Message + QStringLiteral("\nTry 'blreg --help'."));
}

// A successful result returns 0 and prints nothing. stNotFound returns 1, and any other failure
// returns 3. In both failure cases the store's ErrorText goes to stderr.
int ExitCodeOf(const TResult& Result) {
    if (Result)
        return ExitOk;
    return Fail(Result.Status == TStatus::stNotFound ? ExitMissing : ExitStoreFailed, Result.ErrorText);
}

struct TKeyArgument {
    TRegRootKey RootKey = TRegRootKey::rkCurrentUser;
    QString Path;  // below the hive, backslash-separated, without a leading backslash
};

// Compares the text before the first backslash, case-insensitively, with the full and short hive
// names. "hkcu\SOFTWARE\X" gives the current user with path "SOFTWARE\X", and "HKLM" alone gives
// local machine with an empty path. "HKCUX\A" is rejected. The path after the hive is passed on
// unchanged, so doubled or trailing backslashes remain.
std::optional<TKeyArgument> ParseKey(const QString& Text) {
    const struct {
        const char* Name;
        TRegRootKey RootKey;
    } hives[] = {
        {"HKEY_CURRENT_USER", TRegRootKey::rkCurrentUser},
        {"HKCU", TRegRootKey::rkCurrentUser},
        {"HKEY_LOCAL_MACHINE", TRegRootKey::rkLocalMachine},
        {"HKLM", TRegRootKey::rkLocalMachine},
    };
    // If there is no backslash, section returns the whole text, so a bare hive name still matches.
    const QString hive = Text.section(u'\\', 0, 0);
    for (const auto& candidate : hives) {
        if (hive.compare(QLatin1String(candidate.Name), Qt::CaseInsensitive) == 0) {
            const qsizetype separator = Text.indexOf(u'\\');
            return TKeyArgument{candidate.RootKey, separator < 0 ? QString() : Text.mid(separator + 1)};
        }
    }
    return std::nullopt;
}

// The enum has just these two hives here, so anything other than the current user is named as
// local machine. Used only in messages.
QString HiveName(TRegRootKey RootKey) {
    return RootKey == TRegRootKey::rkCurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                                 : QStringLiteral("HKEY_LOCAL_MACHINE");
}

// Escapes the backslash too, so the output can be read back unambiguously. A real TAB becomes \t,
// while a literal backslash followed by t becomes \\t.
QString Quote(const QString& Text) {
    QString result;
    for (QChar c : Text) {
        switch (c.unicode()) {
        case '\\': result += QStringLiteral("\\\\"); break;
        case '\t': result += QStringLiteral("\\t"); break;
        case '\r': result += QStringLiteral("\\r"); break;
        case '\n': result += QStringLiteral("\\n"); break;
        default: result += c;
        }
    }
    return result;
}

QString TypeName(TRegDataType Type) {
    switch (Type) {
    case TRegDataType::rdString: return QStringLiteral("REG_SZ");
    case TRegDataType::rdExpandString: return QStringLiteral("REG_EXPAND_SZ");
    case TRegDataType::rdInteger: return QStringLiteral("REG_DWORD");
    }
    // Reached only for a value outside the three enumerators, which is also printed as REG_SZ.
    return QStringLiteral("REG_SZ");
}

// The number is parsed as 64 bits so that values above 32 bits can be rejected. "4294967296"
// fails, while "0xFFFFFFFF" gives 4294967295. The 0x prefix is case-insensitive, and "0x" alone
// leaves nothing to parse, so it is rejected.
std::optional<quint32> ParseDword(const QString& Text) {
    bool ok = false;
    const qulonglong value = Text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                 ? Text.mid(2).toULongLong(&ok, 16)
                                 : Text.toULongLong(&ok, 10);
    // toULongLong accepts a sign and surrounding blanks; a dword is digits only.
    if (!ok || value > 0xFFFFFFFFull || Text.trimmed() != Text || Text.contains(u'+') || Text.contains(u'-'))
        return std::nullopt;
    return static_cast<quint32>(value);
}

// A failed open goes through ExitCodeOf. A missing value exits 1, with the message naming the hive
// and the opened path. Only the value's text is printed.
int CommandGet(const TKeyArgument& Key, const QString& Name) {
    TRegistry registry(Key.RootKey);
    if (TResult result = registry.OpenKeyReadOnly(Key.Path); !result)
        return ExitCodeOf(result);
    const std::optional<TRegValue> value = registry.ReadValue(Name);
    if (!value)
        return Fail(ExitMissing, QStringLiteral("The value \"%1\" does not exist in %2\\%3")
                                     .arg(Name, HiveName(Key.RootKey), registry.CurrentPath()));
    Print(stdout, value->Text + u'\n');
    return ExitOk;
}

// The type and the dword are checked before the registry is touched, so a bad argument exits 2 and
// changes nothing.
int CommandSet(const TKeyArgument& Key, const QString& Name, const QString& Text, const QString& Type) {
    TRegValue value;
    if (Type == QLatin1String("sz")) {
        value = {TRegDataType::rdString, Text, 0};
    } else if (Type == QLatin1String("expand_sz")) {
        value = {TRegDataType::rdExpandString, Text, 0};
    } else if (Type == QLatin1String("dword")) {
        const std::optional<quint32> number = ParseDword(Text);
        if (!number)
            return UsageError(QStringLiteral("\"%1\" is not a dword (0 to 4294967295, or 0x0 to 0xFFFFFFFF)").arg(Text));
        // A dword keeps both forms, the number and its decimal text, so "0x10" is stored as 16
        // with the text "16". The string types carry 0 as their number.
        value = {TRegDataType::rdInteger, QString::number(*number), *number};
    } else {
        return UsageError(QStringLiteral("Unknown type \"%1\" (sz, expand_sz or dword)").arg(Type));
    }
    TRegistry registry(Key.RootKey);
    if (TResult result = registry.OpenKey(Key.Path, true); !result)
        return ExitCodeOf(result);
    return ExitCodeOf(registry.WriteValue(Name, value));
}

// Without NAME, the whole key is deleted. A path that is empty or made only of backslashes would
// mean the hive itself, so it is refused before DeleteKey. With NAME, which may be "" for the
// default value, the key is opened and only that value is deleted.
int CommandDelete(const TKeyArgument& Key, const std::optional<QString>& Name) {
    TRegistry registry(Key.RootKey);
    if (!Name) {
        if (Key.Path.split(u'\\', Qt::SkipEmptyParts).isEmpty())
            return UsageError(QStringLiteral("A hive cannot be deleted"));
        return ExitCodeOf(registry.DeleteKey(u'\\' + Key.Path));
    }
    if (TResult result = registry.OpenKey(Key.Path, false); !result)
        return ExitCodeOf(result);
    return ExitCodeOf(registry.DeleteValue(*Name));
}

// Subkeys are listed before values. The output is collected first and written once at the end.
int CommandList(const TKeyArgument& Key) {
    TRegistry registry(Key.RootKey);
    if (TResult result = registry.OpenKeyReadOnly(Key.Path); !result)
        return ExitCodeOf(result);
    QString output;
    for (const QString& name : registry.GetKeyNames())
        output += QStringLiteral("key\t") + Quote(name) + u'\n';
    for (const QString& name : registry.GetValueNames()) {
        // A value deleted by another process between the two reads is simply not listed.
        if (const std::optional<TRegValue> value = registry.ReadValue(name))
            output += QStringLiteral("value\t%1\t%2\t%3\n").arg(Quote(name), TypeName(value->Type), Quote(value->Text));
    }
    Print(stdout, output);
    return ExitOk;
}

// Uses the same guard as delete, so "HKCU" or "HKCU\" exits 2 instead of reaching CreateKey.
int CommandCreate(const TKeyArgument& Key) {
    if (Key.Path.split(u'\\', Qt::SkipEmptyParts).isEmpty())
        return UsageError(QStringLiteral("No key below the hive given"));
    TRegistry registry(Key.RootKey);
    return ExitCodeOf(registry.CreateKey(u'\\' + Key.Path));
}

}  // namespace

// Options may appear anywhere before "--". After it, every argument is positional, so a name
// beginning with "--" can still be given. Single-dash arguments are always positional. --help ends
// the run at once with status 0.
int main(int argc, char** argv) {
    QStringList positional;
    QString type = QStringLiteral("sz");
    bool typeGiven = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        // Arguments are decoded with the local 8-bit encoding.
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (optionsEnded || !argument.startsWith(QLatin1String("--"))) {
            positional.append(argument);
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--help")) {
            Print(stdout, QString::fromLatin1(UsageText));
            return ExitOk;
        } else if (argument == QLatin1String("--type") && i + 1 < argc) {
            type = QString::fromLocal8Bit(argv[++i]);
            typeGiven = true;
        } else if (argument.startsWith(QLatin1String("--type="))) {
            type = argument.mid(7);
            typeGiven = true;
        } else {
            return UsageError(QStringLiteral("Unknown option %1").arg(argument));
        }
    }
    if (positional.isEmpty())
        return UsageError(QStringLiteral("No command given"));
    const QString command = positional.takeFirst();
    // The argument counts cover the positional arguments after the command, KEY included. Writes
    // marks the commands that are refused on the local machine.
    struct TCommand {
        const char* Name;
        int MinArguments;
        int MaxArguments;
        bool Writes;
    };
    const TCommand commands[] = {
        {"get", 2, 2, false}, {"set", 3, 3, true}, {"delete", 1, 2, true},
        {"list", 1, 1, false}, {"create", 1, 1, true},
    };
    const TCommand* found = nullptr;
    for (const TCommand& candidate : commands)
        if (command == QLatin1String(candidate.Name))
            found = &candidate;
    if (!found)
        return UsageError(QStringLiteral("Unknown command \"%1\"").arg(command));
    // For example, "get HKCU\X" has one argument where get needs two, so it exits 2.
    if (positional.size() < found->MinArguments || positional.size() > found->MaxArguments)
        return UsageError(QStringLiteral("Wrong number of arguments for %1").arg(command));
    // Checked only after the command is known, so "list HKCU --type dword" exits 2.
    if (typeGiven && command != QLatin1String("set"))
        return UsageError(QStringLiteral("--type belongs to set only"));
    const std::optional<TKeyArgument> key = ParseKey(positional[0]);
    if (!key)
        return UsageError(QStringLiteral("\"%1\" does not begin with HKEY_CURRENT_USER, HKCU, "
                                         "HKEY_LOCAL_MACHINE or HKLM").arg(positional[0]));
    // Refused before any registry object is created.
    if (found->Writes && key->RootKey == TRegRootKey::rkLocalMachine)
        return UsageError(QStringLiteral("HKEY_LOCAL_MACHINE is read-only"));

    if (command == QLatin1String("get"))
        return CommandGet(*key, positional[1]);
    if (command == QLatin1String("set"))
        return CommandSet(*key, positional[1], positional[2], type);
    if (command == QLatin1String("delete"))
        return CommandDelete(*key, positional.size() > 1 ? std::optional<QString>(positional[1]) : std::nullopt);
    if (command == QLatin1String("list"))
        return CommandList(*key);
    // The command table has already been matched, so create is the only command left.
    return CommandCreate(*key);
}
