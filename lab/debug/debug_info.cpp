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

// A type DIE that defines what it names, for the casts an author writes.
struct FoundType {
    Dwarf_Die die;
    std::string scope;
};

struct Walk {
    DwarfScopes scopes;
    std::unordered_map<std::string, std::uint32_t> scopeNumbers;
    std::vector<FoundVariable> variables;
    std::vector<FunctionBody> functions;
    std::vector<FoundType> types;
    std::vector<FoundVariable> declaredOnly;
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
            if (const char* name = dwarf_diename(&child)) {
                if (!FlagSet(&child, DW_AT_declaration)) walk->types.push_back({child, scope});
                WalkScope(walk, &child, scope + name + "::", unitFile);
            }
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
            if (dwarf_diename(&child) && !FlagSet(&child, DW_AT_declaration)) walk->types.push_back({child, scope});
            break;
        case DW_TAG_base_type:
            if (dwarf_diename(&child)) walk->types.push_back({child, scope});
            break;
        case DW_TAG_variable:
            record();
            if (!FlagSet(&child, DW_AT_declaration)) {
                walk->variables.push_back({child, scope, "", "", unitFile});
            } else if (!FlagSet(&child, DW_AT_external)) {
                // A variable of this unit's own, declared and never defined:
                // the compiler dropped its storage (a static nothing reads).
                walk->declaredOnly.push_back({child, scope, "", "", unitFile});
            }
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

std::uint64_t SizeOfType(const DebugInfo& info, int type) {
    const int resolved = ResolvedType(info.types, type);
    return resolved < 0 ? 0 : info.types[static_cast<std::size_t>(resolved)].size;
}

int AddPointerType(DebugInfo* info, int target) {
    DebugType pointer;
    pointer.kind = DebugTypeKind::kPointer;
    pointer.name = DebugTypeName(info->types, target) + "*";
    pointer.size = sizeof(void*);
    pointer.target = target;
    info->types.push_back(std::move(pointer));
    return static_cast<int>(info->types.size()) - 1;
}

int AddType(DebugInfo* info, DebugType type) {
    info->types.push_back(std::move(type));
    return static_cast<int>(info->types.size()) - 1;
}

// The bench's records as the plug-in's header lays them out, for a build
// whose debug information does not describe them (or has none).
int AddBenchRecord(DebugInfo* info, const char* name) {
    DebugType integer;
    integer.kind = DebugTypeKind::kSigned;
    integer.name = "int";
    integer.size = 4;
    integer.isSigned = true;
    const int intType = AddType(info, integer);
    const int intPointer = AddPointerType(info, intType);
    const auto entity = [&](DebugType* record) {
        const char* names[] = {"x", "y", "width", "height", "hitWidth", "hitHeight", "active"};
        for (int i = 0; i < 7; ++i) record->fields.push_back({names[i], static_cast<std::uint64_t>(4 * i), intType});
        record->fields.push_back({"graphic", 32, intPointer});
        record->fields.push_back({"param", 40, intType});
    };
    DebugType record;
    record.kind = DebugTypeKind::kRecord;
    record.name = name;
    record.size = 64;
    entity(&record);
    if (std::strcmp(name, "Shot") == 0) {
        record.size = 48;
        record.fields.push_back({"param2", 44, intType});
        return AddType(info, std::move(record));
    }
    const DebugNamedType* shot = FindNamedType(*info, "Shot");
    const int shotType = shot != nullptr ? shot->type : AddBenchRecord(info, "Shot");
    record.fields.push_back({"shots", 48, AddPointerType(info, shotType)});
    record.fields.push_back({"shotCount", 56, intType});
    return AddType(info, std::move(record));
}

bool IsRecordNamed(const DebugInfo& info, int type, const std::string& name) {
    const int resolved = ResolvedType(info.types, type);
    return resolved >= 0 && info.types[static_cast<std::size_t>(resolved)].kind == DebugTypeKind::kRecord &&
           info.types[static_cast<std::size_t>(resolved)].name == name;
}

// A record whose first member or base, at offset 0, is a Boss: what the
// Boss* the bench holds points into.
bool BeginsWithBoss(const DebugInfo& info, int type) {
    const int resolved = ResolvedType(info.types, type);
    if (resolved < 0) return false;
    const DebugType& record = info.types[static_cast<std::size_t>(resolved)];
    if (record.kind != DebugTypeKind::kRecord || record.name == "Boss" || record.fields.empty()) return false;
    const DebugField& first = record.fields.front();
    return first.offset == 0 && first.bitSize == 0 && IsRecordNamed(info, first.type, "Boss");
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
    if (!HasDebugInfoSection(elf.get())) {
        FindBenchRecords(info);
        return true;
    }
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
    std::unordered_set<std::string> placed;
    std::vector<std::string> unitFiles;
    std::vector<DebugOptimizedOut> dropped;
    for (FoundVariable& found : walk.variables) {
        std::uint64_t address = 0;
        const bool hasAddress = StaticAddress(&found.die, &address);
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
        if (!hasAddress) {
            // A namespace-scope variable with no location and no constant
            // value: the compiler kept no place for it (a thread-local has a
            // location of its own).
            Dwarf_Attribute attribute;
            if (found.function.empty() && !dwarf_attr(&found.die, DW_AT_location, &attribute) &&
                !dwarf_attr_integrate(&found.die, DW_AT_const_value, &attribute)) {
                DebugOptimizedOut out{variable.name, "", 0};
                if (const char* file = dwarf_decl_file(&declaration)) out.file = file;
                dwarf_decl_line(&declaration, &out.line);
                dropped.push_back(std::move(out));
            }
            continue;
        }
        placed.insert(variable.name);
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
    for (FoundVariable& found : walk.declaredOnly) {
        const char* name = dwarf_diename(&found.die);
        if (!name) continue;
        DebugOptimizedOut out{ScopeOfDeclaration(walk, &found.die, found.scope) + name, "", 0};
        if (IsInternal(&found.die, out.name) || IsConstant(&found.die)) continue;
        if (const char* file = dwarf_decl_file(&found.die)) out.file = file;
        dwarf_decl_line(&found.die, &out.line);
        dropped.push_back(std::move(out));
    }

    // The plug-in's own types, for casts: not the standard library's, not
    // what the system's headers declare.
    std::vector<std::pair<std::string, int>> named;
    for (FoundType& found : walk.types) {
        const char* name = dwarf_diename(&found.die);
        const std::string qualified = found.scope + name;
        if (InLibraryNamespace(qualified) || IsReservedName(name)) continue;
        if (const char* file = dwarf_decl_file(&found.die)) {
            const std::string_view path = file;
            if (path.substr(0, 5) == "/usr/") continue;
        }
        named.emplace_back(qualified, ConvertDwarfType(&types, &found.die));
    }
    CompleteDwarfDeclarations(&types);
    MakeNamesUnique(&info->variables, unitFiles);
    std::sort(info->variables.begin(), info->variables.end(),
              [](const DebugVariable& a, const DebugVariable& b) { return a.name < b.name; });
    // A variable with a place in one unit and none in another is not gone.
    for (DebugOptimizedOut& out : dropped)
        if (!placed.count(out.name)) info->optimizedOut.push_back(std::move(out));
    // One entry a name: the first that is complete.
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, type] : named) {
        if (!info->namedTypes.empty() && info->namedTypes.back().name == name) {
            DebugNamedType& kept = info->namedTypes.back();
            if (SizeOfType(*info, kept.type) == 0 && SizeOfType(*info, type) > 0) kept.type = type;
            continue;
        }
        info->namedTypes.push_back({name, type, -1});
    }
    for (DebugNamedType& entry : info->namedTypes) entry.pointer = AddPointerType(info, entry.type);
    FindBenchRecords(info);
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

const DebugNamedType* FindNamedType(const DebugInfo& info, const std::string& name) {
    std::string wanted = name;
    for (std::size_t at; (at = wanted.find(kAnonymousNamespace)) != std::string::npos;)
        wanted.erase(at, kAnonymousNamespace.size());
    const auto found = std::lower_bound(
        info.namedTypes.begin(), info.namedTypes.end(), wanted,
        [](const DebugNamedType& type, const std::string& key) { return type.name < key; });
    return found != info.namedTypes.end() && found->name == wanted ? &*found : nullptr;
}

void FindBenchRecords(DebugInfo* info) {
    const auto named = [&](const char* name) {
        const DebugNamedType* found = FindNamedType(*info, name);
        return found != nullptr && IsRecordNamed(*info, found->type, name) ? found->type : -1;
    };
    const auto add = [&](const char* name) {
        const int type = AddBenchRecord(info, name);
        DebugNamedType entry{name, type, AddPointerType(info, type)};
        const auto at = std::lower_bound(info->namedTypes.begin(), info->namedTypes.end(), entry,
                                         [](const DebugNamedType& a, const DebugNamedType& b) { return a.name < b.name; });
        info->namedTypes.insert(at, std::move(entry));
        return type;
    };
    if (named("Shot") < 0) add("Shot");
    int boss = named("Boss");
    if (boss < 0) boss = add("Boss");
    info->playerType = named("Player") >= 0 ? named("Player") : add("Player");
    // Each struct once, by its own name rather than a typedef's where it has one.
    std::vector<const DebugNamedType*> own;
    std::unordered_set<int> seen;
    for (const bool aliases : {false, true}) {
        for (const DebugNamedType& type : info->namedTypes) {
            const int resolved = ResolvedType(info->types, type.type);
            if ((resolved != type.type) != aliases || !BeginsWithBoss(*info, resolved)) continue;
            if (seen.insert(resolved).second) own.push_back(&type);
        }
    }
    info->bossType = boss;
    if (own.size() == 1) {
        info->bossType = own[0]->type;
        info->bossNote = "boss is the plug-in's " + own[0]->name + ", which begins with the Boss";
    } else if (own.size() > 1) {
        std::string names;
        for (const DebugNamedType* type : own) names += (names.empty() ? "" : ", ") + type->name;
        info->bossNote = "boss is a Boss: " + names + " all begin with one; write (" + own[0]->name +
                         "*)boss for the one it is";
    } else {
        info->bossNote = "boss is the Boss: no struct of the plug-in begins with one";
    }
}
