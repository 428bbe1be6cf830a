#include "lab/commands/boss_project.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// C11's and C++20's keywords and alternative tokens.
constexpr std::string_view kKeywords[] = {
    "_Alignas", "_Alignof", "_Atomic", "_Bool", "_Complex", "_Generic", "_Imaginary", "_Noreturn",
    "_Static_assert", "_Thread_local", "alignas", "alignof", "and", "and_eq", "asm", "auto",
    "bitand", "bitor", "bool", "break", "case", "catch", "char", "char8_t", "char16_t", "char32_t",
    "class", "co_await", "co_return", "co_yield", "compl", "concept", "const", "const_cast",
    "consteval", "constexpr", "constinit", "continue", "decltype", "default", "delete", "do",
    "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float",
    "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new",
    "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected",
    "public", "register", "reinterpret_cast", "requires", "restrict", "return", "short", "signed",
    "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this",
    "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned",
    "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq"};

// The files whose text names the template; everything else (the images,
// the recording) is copied byte for byte.
bool IsTemplateText(const fs::path& file) {
    static const std::string_view kExtensions[] = {".cpp", ".cc", ".c", ".h", ".hpp", ".txt",
                                                   ".md", ".cmake", ".json", ".in"};
    const std::string name = file.filename().string();
    if (name == "Makefile" || name == "gitignore") return true;
    const std::string extension = file.extension().string();
    return std::find(std::begin(kExtensions), std::end(kExtensions), extension) != std::end(kExtensions);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string ReplaceAll(std::string text, std::string_view from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

bool ReadWhole(const fs::path& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream whole;
    whole << in.rdbuf();
    *text = whole.str();
    return !in.bad();
}

bool WriteWhole(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// The template's own name for a file, made the project's. Its gitignore
// becomes .gitignore only in the project: a package holds no files of a
// version control system.
fs::path ProjectPath(const fs::path& relative, const std::string& name) {
    if (relative == "gitignore") return ".gitignore";
    return RenameTemplateText(relative.string(), name);
}

// Builds under the top-level of a template that was itself built in place
// are not part of it (the install leaves them out as well).
bool IsBuildFolder(const fs::path& relative) {
    const std::string first = relative.begin()->string();
    return first.rfind("build", 0) == 0;
}

bool CopyTemplate(const fs::path& from, const fs::path& to, const std::string& name, std::string* error) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(from);
        if (IsBuildFolder(relative)) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        entries.push_back(relative);
    }
    if (ec) {
        *error = "cannot read the boss template " + from.string() + ": " + ec.message();
        return false;
    }
    // Parents before their contents, the same order on every machine.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& relative : entries) {
        const fs::path source = from / relative;
        const fs::path target = to / ProjectPath(relative, name);
        if (fs::is_directory(source, ec)) {
            if (!fs::create_directory(target, ec) && ec) {
                *error = "cannot make " + target.string() + ": " + ec.message();
                return false;
            }
            continue;
        }
        if (IsTemplateText(relative)) {
            std::string text;
            if (!ReadWhole(source, &text)) {
                *error = "cannot read the boss template's " + source.string();
                return false;
            }
            if (!WriteWhole(target, RenameTemplateText(text, name))) {
                *error = "cannot write " + target.string();
                return false;
            }
            // The template is installed read-only for users; the copy is theirs.
            fs::permissions(target, fs::status(source).permissions() | fs::perms::owner_write, ec);
        } else if (!fs::copy_file(source, target, ec)) {
            *error = "cannot copy " + source.string() + ": " + ec.message();
            return false;
        } else {
            fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
        }
    }
    return true;
}

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

bool IsBossName(const std::string& name) {
    if (name.empty()) return false;
    const auto first = static_cast<unsigned char>(name[0]);
    if (!std::isalpha(first) && first != '_') return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u > 127 || (!std::isalnum(u) && c != '_')) return false;
    }
    return std::find(std::begin(kKeywords), std::end(kKeywords), name) == std::end(kKeywords);
}

std::string RenameTemplateText(const std::string& text, const std::string& name) {
    const std::string lower = Lower(name);
    std::string out = ReplaceAll(text, "template_boss.cpp", name + ".cpp");
    out = ReplaceAll(std::move(out), "template_boss.png", lower + ".png");
    out = ReplaceAll(std::move(out), "template_shot.png", lower + "_shot.png");
    return ReplaceAll(std::move(out), "TemplateBoss", name);
}

bool MakeBossProject(const std::string& templateDirectory, const std::string& directory,
                     const std::string& name, std::string* error) {
    std::error_code ec;
    const fs::path target = fs::absolute(directory, ec).lexically_normal();
    const fs::path folder = target.has_filename() ? target : target.parent_path();
    const fs::path parent = folder.parent_path();
    if (!fs::create_directories(parent, ec) && ec) {
        *error = "cannot make " + parent.string() + ": " + ec.message();
        return false;
    }
    std::string pattern = (parent / ("." + folder.filename().string() + ".new-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        *error = "cannot make a folder in " + parent.string() + ": " + std::strerror(errno);
        return false;
    }
    const fs::path staging = pattern;
    // mkdtemp makes it for the owner only; the project gets the usual rights.
    chmod(staging.c_str(), 0777 & ~CurrentUmask());
    bool made = CopyTemplate(templateDirectory, staging, name, error);
    // A folder that is there and empty is replaced in one step as well.
    if (made && rename(staging.c_str(), folder.c_str()) != 0) {
        *error = "cannot make " + folder.string() + ": " + std::strerror(errno);
        made = false;
    }
    if (!made) fs::remove_all(staging, ec);
    return made;
}
