#include "lab/debug/debug_info.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <gelf.h>
#include <libelf.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "lab/debug/dwarf_types.h"

namespace {

constexpr std::string_view kAnonymousNamespace = "(anonymous namespace)::";

struct ElfCloser {
    void operator()(Elf* elf) const { elf_end(elf); }
};
struct DwarfCloser {
    void operator()(Dwarf* dwarf) const { dwarf_end(dwarf); }
};

// A variable found in the walk, resolved once every compile unit's scopes
// are known.
struct FoundVariable {
    Dwarf_Die die;
    std::string scope;     // namespaces and classes around it, "quorvane::"
    std::string function;  // for a function static: "Sweep()"
    std::string fullFunction;  // ...and "Sweep(int)"
    std::string unitFile;  // the compile unit's source file name, for names left ambiguous
};

struct FunctionBody {
    Dwarf_Die die;
    std::string scope;
    std::string unitFile;
};

struct Walk {
    DwarfScopes scopes;
    std::unordered_map<std::string, std::uint32_t> scopeNumbers;
    std::vector<FoundVariable> variables;
    std::vector<FunctionBody> functions;
};

bool FlagSet(Dwarf_Die* die, unsigned name) {
    Dwarf_Attribute attribute;
    bool flag = false;
    return dwarf_attr(die, name, &attribute) && dwarf_formflag(&attribute, &flag) == 0 && flag;
}

const char* NameOf(Dwarf_Die* die) {
    Dwarf_Attribute attribute;
    return dwarf_formstring(dwarf_attr_integrate(die, DW_AT_name, &attribute));
}

std::string BaseName(const char* path) {
    if (!path) return "";
    const std::string_view text = path;
    const std::size_t slash = text.rfind('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

std::uint32_t ScopeNumber(Walk* walk, const std::string& scope) {
    const auto [found, added] =
        walk->scopeNumbers.emplace(scope, static_cast<std::uint32_t>(walk->scopes.names.size()));
    if (added) walk->scopes.names.push_back(scope);
    return found->second;
}

// Records the scope of every DIE that a type or a later definition may
// refer to (types, declarations, functions), and collects variable
// definitions and function bodies.
void WalkScope(Walk* walk, Dwarf_Die* parent, const std::string& scope, const std::string& unitFile) {
    Dwarf_Die child;
    if (dwarf_child(parent, &child) != 0) return;
    const std::uint32_t number = ScopeNumber(walk, scope);
    const auto record = [&] { walk->scopes.byDie.emplace(dwarf_dieoffset(&child), number); };
    do {
        const int tag = dwarf_tag(&child);
        switch (tag) {
        case DW_TAG_namespace: {
            const char* name = dwarf_diename(&child);
            // The anonymous namespace is left out of names: it is how an
            // author writes "this file's own", not part of what they call it.
            WalkScope(walk, &child, name ? scope + name + "::" : scope, unitFile);
            break;
        }
        case DW_TAG_structure_type:
        case DW_TAG_class_type:
        case DW_TAG_union_type: {
            record();
            if (const char* name = dwarf_diename(&child))
                WalkScope(walk, &child, scope + name + "::", unitFile);
            break;
        }
        case DW_TAG_member:
            // A static data member's declaration (DWARF 4); ordinary data
            // members are never referred to from outside their class.
            if (FlagSet(&child, DW_AT_declaration)) record();
            break;
        case DW_TAG_enumeration_type:
        case DW_TAG_typedef:
            record();
            break;
        case DW_TAG_variable:
            record();
            if (!FlagSet(&child, DW_AT_declaration)) walk->variables.push_back({child, scope, "", "", unitFile});
            break;
        case DW_TAG_subprogram:
            record();
            if (dwarf_haschildren(&child) && !FlagSet(&child, DW_AT_declaration))
                walk->functions.push_back({child, scope, unitFile});
            break;
        default:
            break;
        }
    } while (dwarf_siblingof(&child, &child) == 0);
}

const std::string& ScopeOfDeclaration(const Walk& walk, Dwarf_Die* die, const std::string& fallback) {
    Dwarf_Die declaration = DwarfDeclarationOf(die);
    return DwarfScopeOf(walk.scopes, dwarf_dieoffset(&declaration), fallback);
}

// The address of a variable that has one fixed address: a location that is
// DW_OP_addr alone. Thread-locals and register or stack locations have none.
bool StaticAddress(Dwarf_Die* die, std::uint64_t* address) {
    Dwarf_Attribute attribute;
    Dwarf_Op* ops = nullptr;
    size_t count = 0;
    if (!dwarf_attr(die, DW_AT_location, &attribute) ||
        dwarf_getlocation(&attribute, &ops, &count) != 0 || count != 1 || ops[0].atom != DW_OP_addr)
        return false;
    *address = ops[0].number;
    return true;
}

// Static variables of a function body, in nested blocks too; not those of
// calls inlined into it, which belong to the inlined function.
void CollectStatics(Dwarf_Die* parent, const FoundVariable& function,
                    std::vector<FoundVariable>* statics) {
    std::uint64_t address = 0;
    Dwarf_Die child;
    if (dwarf_child(parent, &child) != 0) return;
    do {
        const int tag = dwarf_tag(&child);
        if (tag == DW_TAG_lexical_block) {
            CollectStatics(&child, function, statics);
        } else if (tag == DW_TAG_variable && StaticAddress(&child, &address)) {
            FoundVariable found = function;
            found.die = child;
            statics->push_back(std::move(found));
        }
    } while (dwarf_siblingof(&child, &child) == 0);
}

// A constant cannot change: watching one only adds noise (every boss would
// list the playfield bounds). const at the top, or of an array's elements.
bool IsConstant(Dwarf_Die* variable) {
    Dwarf_Attribute attribute;
    Dwarf_Die type;
    if (!dwarf_attr_integrate(variable, DW_AT_type, &attribute) || !dwarf_formref_die(&attribute, &type))
        return false;
    for (int hops = 0; hops < 16; ++hops) {
        const int tag = dwarf_tag(&type);
        if (tag == DW_TAG_const_type) return true;
        if (tag != DW_TAG_typedef && tag != DW_TAG_volatile_type && tag != DW_TAG_array_type) return false;
        if (!dwarf_attr(&type, DW_AT_type, &attribute) || !dwarf_formref_die(&attribute, &type)) return false;
    }
    return false;
}

bool IsReservedName(std::string_view name) {
    return name.size() >= 2 && name[0] == '_' && (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'));
}

bool InLibraryNamespace(std::string_view qualifiedName) {
    for (const std::string_view internal : {"std::", "__gnu_cxx::", "__cxxabiv1::", "__gnu_debug::"})
        if (qualifiedName.substr(0, internal.size()) == internal) return true;
    return false;
}

// Compiler and library internals: the standard library's namespaces,
// reserved names, artificial variables, and what the system's headers declare.
bool IsInternal(Dwarf_Die* die, const std::string& qualifiedName) {
    if (InLibraryNamespace(qualifiedName)) return true;
    std::size_t start = 0;
    while (start < qualifiedName.size()) {
        std::size_t end = qualifiedName.find("::", start);
        if (end == std::string::npos) end = qualifiedName.size();
        if (IsReservedName(std::string_view(qualifiedName).substr(start, end - start))) return true;
        start = end + 2;
    }
    if (FlagSet(die, DW_AT_artificial)) return true;
    const char* file = dwarf_decl_file(die);
    if (file) {
        const std::string_view path = file;
        for (const std::string_view system : {"/usr/include/", "/usr/lib/"})
            if (path.substr(0, system.size()) == system) return true;
    }
    return false;
}

// "Sweep()" and "Sweep(Boss*, int)" for the function a static belongs to.
void FunctionNames(DwarfTypeTable* types, const Walk& walk, FunctionBody& body, std::string* shortName,
                   std::string* fullName) {
    Dwarf_Die declaration = DwarfDeclarationOf(&body.die);
    const char* name = NameOf(&body.die);
    const std::string scope = ScopeOfDeclaration(walk, &body.die, body.scope);
    *shortName = scope + (name ? name : "?") + "()";
    std::string parameters;
    Dwarf_Die child;
    if (dwarf_child(&declaration, &child) == 0) {
        do {
            if (dwarf_tag(&child) == DW_TAG_unspecified_parameters) {
                parameters += parameters.empty() ? "..." : ", ...";
            } else if (dwarf_tag(&child) == DW_TAG_formal_parameter && !FlagSet(&child, DW_AT_artificial)) {
                const int type = DwarfTypeOf(types, &child);
                parameters += (parameters.empty() ? "" : ", ") +
                              (type < 0 ? std::string("void") : (*types->types)[type].name);
            }
        } while (dwarf_siblingof(&child, &child) == 0);
    }
    *fullName = scope + (name ? name : "?") + "(" + parameters + ")";
}

// Gives every listed name to one variable only: a function static whose
// short name is shared takes its function's parameter types; a name still
// shared takes its source file; the rest are numbered.
void MakeNamesUnique(std::vector<DebugVariable>* variables, const std::vector<std::string>& unitFiles) {
    const auto clashes = [&] {
        std::map<std::string, std::vector<std::size_t>> byName;
        for (std::size_t i = 0; i < variables->size(); ++i) byName[(*variables)[i].name].push_back(i);
        std::vector<std::vector<std::size_t>> shared;
        for (auto& [name, indices] : byName)
            if (indices.size() > 1) shared.push_back(std::move(indices));
        return shared;
    };
    for (const auto& group : clashes())
        for (const std::size_t i : group)
            if (!(*variables)[i].fullName.empty()) (*variables)[i].name = (*variables)[i].fullName;
    for (const auto& group : clashes()) {
        for (const std::size_t i : group) {
            DebugVariable& variable = (*variables)[i];
            const std::string file = "'" + unitFiles[i] + "'::";
            variable.name = file + variable.name;
            if (!variable.fullName.empty()) variable.fullName = file + variable.fullName;
        }
    }
    for (const auto& group : clashes())
        for (std::size_t n = 1; n < group.size(); ++n)
            (*variables)[group[n]].name.append("#").append(std::to_string(n + 1));
}

// Whether the library carries DWARF at all: without it there is nothing to
// list, and that is the author's build, not a broken file.
bool HasDebugInfoSection(Elf* elf) {
    size_t names = 0;
    if (elf_getshdrstrndx(elf, &names) != 0) return false;
    for (Elf_Scn* section = elf_nextscn(elf, nullptr); section; section = elf_nextscn(elf, section)) {
        GElf_Shdr header;
        if (!gelf_getshdr(section, &header)) continue;
        const char* name = elf_strptr(elf, names, header.sh_name);
        if (name && (std::strcmp(name, ".debug_info") == 0 || std::strcmp(name, ".zdebug_info") == 0))
            return true;
    }
    return false;
}

}  // namespace

bool ReadDebugInfo(int fd, DebugInfo* info, std::string* error) {
    *info = DebugInfo{};
    elf_version(EV_CURRENT);
    std::unique_ptr<Elf, ElfCloser> elf(elf_begin(fd, ELF_C_READ_MMAP, nullptr));
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) {
        *error = "not a shared library (no ELF header)";
        return false;
    }
    if (!HasDebugInfoSection(elf.get())) return true;
    std::unique_ptr<Dwarf, DwarfCloser> dwarf(dwarf_begin_elf(elf.get(), DWARF_C_READ, nullptr));
    if (!dwarf) {
        *error = std::string("cannot read the debug information: ") + dwarf_errmsg(-1);
        return false;
    }

    Walk walk;
    Dwarf_Off offset = 0;
    Dwarf_Off next = 0;
    size_t headerSize = 0;
    while (dwarf_nextcu(dwarf.get(), offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
        Dwarf_Die unit;
        if (dwarf_offdie(dwarf.get(), offset + headerSize, &unit) &&
            dwarf_tag(&unit) == DW_TAG_compile_unit) {
            info->hasDebugInfo = true;
            WalkScope(&walk, &unit, "", BaseName(dwarf_diename(&unit)));
        }
        offset = next;
    }

    DwarfTypeTable types;
    types.types = &info->types;
    types.scopes = &walk.scopes;
    // Function statics, now that every function's declaration has a scope.
    // Only functions that have any are named: naming takes their parameter
    // types, and most functions (the standard library's above all) have none.
    for (FunctionBody& body : walk.functions) {
        if (InLibraryNamespace(ScopeOfDeclaration(walk, &body.die, body.scope))) continue;
        FoundVariable function;
        function.unitFile = body.unitFile;
        std::vector<FoundVariable> statics;
        CollectStatics(&body.die, function, &statics);
        if (statics.empty()) continue;
        FunctionNames(&types, walk, body, &function.function, &function.fullFunction);
        for (FoundVariable& found : statics) {
            found.function = function.function;
            found.fullFunction = function.fullFunction;
            walk.variables.push_back(std::move(found));
        }
    }

    std::unordered_set<std::uint64_t> seen;
    std::vector<std::string> unitFiles;
    for (FoundVariable& found : walk.variables) {
        std::uint64_t address = 0;
        if (!StaticAddress(&found.die, &address)) continue;
        Dwarf_Die declaration = DwarfDeclarationOf(&found.die);
        const char* name = dwarf_diename(&declaration);
        if (!name) continue;
        DebugVariable variable;
        if (found.function.empty()) {
            variable.name = ScopeOfDeclaration(walk, &found.die, found.scope) + name;
        } else {
            variable.name = found.function + "::" + name;
            variable.fullName = found.fullFunction + "::" + name;
        }
        if (IsInternal(&declaration, variable.name) || IsConstant(&found.die)) continue;
        // One variable defined in several units (an inline variable, a
        // template's static member) is listed once.
        if (!seen.insert(address).second) continue;
        variable.type = DwarfTypeOf(&types, &found.die);
        variable.address = address;
        if (const char* file = dwarf_decl_file(&declaration)) variable.file = file;
        dwarf_decl_line(&declaration, &variable.line);
        if (variable.fullName == variable.name) variable.fullName.clear();
        info->variables.push_back(std::move(variable));
        unitFiles.push_back(found.unitFile);
    }
    CompleteDwarfDeclarations(&types);
    MakeNamesUnique(&info->variables, unitFiles);
    std::sort(info->variables.begin(), info->variables.end(),
              [](const DebugVariable& a, const DebugVariable& b) { return a.name < b.name; });
    return true;
}

const DebugVariable* FindVariable(const DebugInfo& info, const std::string& name) {
    std::string wanted = name;
    for (std::size_t at; (at = wanted.find(kAnonymousNamespace)) != std::string::npos;)
        wanted.erase(at, kAnonymousNamespace.size());
    const auto found = std::lower_bound(
        info.variables.begin(), info.variables.end(), wanted,
        [](const DebugVariable& variable, const std::string& key) { return variable.name < key; });
    if (found != info.variables.end() && found->name == wanted) return &*found;
    for (const DebugVariable& variable : info.variables)
        if (!variable.fullName.empty() && variable.fullName == wanted) return &variable;
    return nullptr;
}
