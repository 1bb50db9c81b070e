// langgen: writes the C++ source of one language library from the translation tables.
//
//   langgen --master de.txt --table en.txt --version 1.0.0 --output lang_en.cpp
//           [--offset 4000] [--with-sources]
//
// A table is UTF-8 text, one entry per line: the German source text as written in the code (without
// its "!!" mark), a TAB, the display text. "\t", "\n", "\r" and "\\" stand for those characters.
// Lines starting with "#" are comments; "@Name<TAB>value" lines give the library's facts (SPK,
// SpkId, FullName, Author, Description). The master table (German) numbers the strings in its line
// order, 1 to n; every other table's entry gets the number of its source text there, so all libraries
// agree on the numbers. With --with-sources (the German library) the source texts are also stored at
// offset + 1 to offset + n, the offset doubled once when n reaches it, as the loader expects. The
// facts and strings are written twice: as exported functions, and as data in the ELF section
// ".rqcat_lang", which is all the program reads (it never loads a language library as code).
// Exit code 0, or 1 with a message naming the file and line of the fault.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct TEntry {
    std::string Source;
    std::string Text;
};

struct TTable {
    std::map<std::string, std::string> Facts;
    std::vector<TEntry> Entries;  // in file order
};

class EUsage : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Where(const std::string& FileName, int Line) { return FileName + ":" + std::to_string(Line) + ": "; }

std::string Unescape(const std::string& Text, const std::string& Place) {
    std::string result;
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\\') {
            result += Text[i];
            continue;
        }
        if (++i == Text.size())
            throw std::runtime_error(Place + "a line must not end with a single backslash");
        switch (Text[i]) {
        case 't': result += '\t'; break;
        case 'n': result += '\n'; break;
        case 'r': result += '\r'; break;
        case '\\': result += '\\'; break;
        default: throw std::runtime_error(Place + "unknown escape \\" + std::string(1, Text[i]));
        }
    }
    return result;
}

TTable ReadTable(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    if (!in)
        throw std::runtime_error(FileName + ": cannot be opened");
    TTable table;
    std::map<std::string, int> seen;  // source text -> line, to name both lines of a duplicate
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string place = Where(FileName, number);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            throw std::runtime_error(place + "no TAB between source text and translation");
        const std::string key = line.substr(0, tab);
        const std::string value = Unescape(line.substr(tab + 1), place);
        if (key.size() > 1 && key[0] == '@') {
            table.Facts[key.substr(1)] = value;
            continue;
        }
        const std::string source = Unescape(key, place);
        if (source.empty() || value.empty())
            throw std::runtime_error(place + "empty source text or translation");
        if (const auto [it, added] = seen.emplace(source, number); !added)
            throw std::runtime_error(place + "source text already given in line " + std::to_string(it->second));
        table.Entries.push_back({source, value});
    }
    return table;
}

// A C string literal that any compiler reads the same whatever its source character set.
std::string Literal(const std::string& Text) {
    std::string result = "\"";
    for (const unsigned char c : Text) {
        if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            result += escaped;
        } else {
            result += static_cast<char>(c);
        }
    }
    return result + "\"";
}

// The loader reads the 8-bit facts in the ANSI code page (Windows-1252). The table is UTF-8: letters
// up to U+00FF are the same bytes in both once decoded; anything else has no place in those texts.
std::string ToAnsi(const std::string& Utf8, const std::string& Place) {
    std::string result;
    for (size_t i = 0; i < Utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(Utf8[i]);
        if (c < 0x80) {
            result += static_cast<char>(c);
            continue;
        }
        const auto next = i + 1 < Utf8.size() ? static_cast<unsigned char>(Utf8[i + 1]) : 0u;
        const unsigned codePoint = ((c & 0x1Fu) << 6) | (next & 0x3Fu);
        if ((c != 0xC2 && c != 0xC3) || (next & 0xC0u) != 0x80 || codePoint < 0xA0)
            throw std::runtime_error(Place + "only Latin-1 letters fit into the 8-bit texts");
        result += static_cast<char>(codePoint);
        ++i;
    }
    return result;
}

std::string Fact(const TTable& Table, const std::string& Name, const std::string& FileName) {
    const auto it = Table.Facts.find(Name);
    if (it == Table.Facts.end())
        throw std::runtime_error(FileName + ": the line @" + Name + " is missing");
    return it->second;
}

struct TOptions {
    std::string Master, Table, Version, Output;
    int Offset = 4000;
    bool WithSources = false;
};

TOptions ParseArguments(int argc, char** argv) {
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--with-sources") {
            options.WithSources = true;
            continue;
        }
        if (i + 1 >= argc)
            throw EUsage(name + " needs a value");
        const std::string value = argv[++i];
        if (name == "--master") options.Master = value;
        else if (name == "--table") options.Table = value;
        else if (name == "--version") options.Version = value;
        else if (name == "--output") options.Output = value;
        else if (name == "--offset") options.Offset = std::stoi(value);
        else throw EUsage("unknown option " + name);
    }
    if (options.Master.empty() || options.Table.empty() || options.Version.empty() || options.Output.empty())
        throw EUsage("--master, --table, --version and --output are required");
    if (options.Offset <= 0)
        throw EUsage("--offset must be positive");
    return options;
}

std::string Generate(const TOptions& Options) {
    const TTable master = ReadTable(Options.Master);
    const TTable table = Options.Table == Options.Master ? master : ReadTable(Options.Table);
    std::map<std::string, int> numbers;
    for (size_t i = 0; i < master.Entries.size(); ++i)
        numbers[master.Entries[i].Source] = static_cast<int>(i) + 1;

    const int count = static_cast<int>(master.Entries.size());
    std::map<int, std::string> strings;
    for (const TEntry& entry : table.Entries) {
        const auto it = numbers.find(entry.Source);
        if (it == numbers.end())
            throw std::runtime_error(Options.Table + ": \"" + entry.Source + "\" is not in the German table " + Options.Master);
        strings[it->second] = entry.Text;
    }
    if (Options.WithSources) {
        // The loader's rule: the offset doubles once when the table reaches it.
        int offset = Options.Offset;
        if (count >= offset)
            offset *= 2;
        if (count >= offset)
            throw std::runtime_error(Options.Master + ": " + std::to_string(count) +
                                     " texts do not fit below twice the offset; give a larger --offset");
        for (int i = 0; i < count; ++i)
            strings[offset + i + 1] = master.Entries[i].Source;
    }

    // The library is built with hidden symbols; these are the ones the loader looks up.
    const std::string exported = "extern \"C\" __attribute__((visibility(\"default\"))) ";
    const auto ansiFact = [&](const std::string& Name) {
        return Literal(ToAnsi(Fact(table, Name, Options.Table), Options.Table + ": @" + Name + ": "));
    };
    // The same facts and strings as data, in the section the program reads: it never runs a
    // language library's code. Little endian: magic, SpkId, MaxEntry, five texts (length + bytes:
    // Author, Description, SPK in ANSI, FullName and the version in UTF-8), count, then count
    // entries of number, length and UTF-8 bytes.
    std::string blob("RQLANG\x01", 8);
    const auto number = [&blob](long long Value) {
        for (int i = 0; i < 4; ++i)
            blob += static_cast<char>((static_cast<unsigned long long>(Value) >> (8 * i)) & 0xFF);
    };
    const auto text = [&](const std::string& Text) {
        number(static_cast<long long>(Text.size()));
        blob += Text;
    };
    number(std::stoi(Fact(table, "SpkId", Options.Table)));
    number(count);
    for (const char* name : {"Author", "Description", "SPK"})
        text(ToAnsi(Fact(table, name, Options.Table), Options.Table + ": @" + name + ": "));
    text(Fact(table, "FullName", Options.Table));
    text(Options.Version);
    number(static_cast<long long>(strings.size()));
    for (const auto& [stringNumber, stringText] : strings) {
        number(stringNumber);
        text(stringText);
    }

    std::ostringstream out;
    out << "// Generated by langgen from " << Options.Table.substr(Options.Table.rfind('/') + 1) << "; do not edit.\n"
        << "#include <algorithm>\n#include <iterator>\n\n"
        << "namespace {\n\nstruct TString {\n    int Number;\n    const char* Text;\n};\n\n"
        << "// Ascending by number.\nconstexpr TString Strings[] = {\n";
    for (const auto& [number, text] : strings)
        out << "    {" << number << ", " << Literal(text) << "},\n";
    if (strings.empty())
        out << "    {0, \"\"},\n";
    out << "};\n\n// What the program reads, as data; the functions below are never called by it.\n"
        << "[[gnu::section(\".rqcat_lang\"), gnu::used]] const char LanguageTable[] = " << Literal(blob) << ";\n"
        << "\n}  // namespace\n\n"
        << exported << "const char* GetAuthor() { return " << ansiFact("Author") << "; }\n"
        << exported << "const char* GetDescription() { return " << ansiFact("Description") << "; }\n"
        << exported << "const char* GetSPK() { return " << ansiFact("SPK") << "; }\n"
        << exported << "const char* GetFullNameUTF8() { return " << Literal(Fact(table, "FullName", Options.Table)) << "; }\n"
        << exported << "int GetSpkId() { return " << std::stoi(Fact(table, "SpkId", Options.Table)) << "; }\n"
        << exported << "int GetMaxEntry() { return " << count << "; }\n"
        << exported << "const char* GetFileVersion() { return " << Literal(Options.Version) << "; }\n"
        << "// The string with this number as UTF-8; \"\" when the library has none.\n"
        << exported << "const char* GetStringUTF8(int Number) {\n"
        << "    const auto it = std::lower_bound(std::begin(Strings), std::end(Strings), Number,\n"
        << "                                     [](const TString& S, int N) { return S.Number < N; });\n"
        << "    return it != std::end(Strings) && it->Number == Number && Number > 0 ? it->Text : \"\";\n"
        << "}\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const TOptions options = ParseArguments(argc, argv);
        const std::string source = Generate(options);
        std::ofstream out(options.Output, std::ios::binary | std::ios::trunc);
        out << source;
        if (!out)
            throw std::runtime_error(options.Output + ": cannot be written");
        return 0;
    } catch (const EUsage& error) {
        std::cerr << "langgen: " << error.what() << "\n"
                  << "usage: langgen --master DE.txt --table XX.txt --version V --output OUT.cpp"
                     " [--offset N] [--with-sources]\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "langgen: " << error.what() << "\n";
        return 1;
    }
}
