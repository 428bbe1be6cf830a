// Symbolizing one pc: module, function, file:line, and the calls inlined at
// that pc, from the module's symbol table and DWARF.
#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>

#include <cstdlib>
#include <cstring>

#include "lab/debug/dwarf_types.h"
#include "lab/debug/process_modules.h"

namespace {

std::string Demangle(const char* name) {
    if (!name) return "";
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !demangled) return name;
    std::string text = demangled;
    std::free(demangled);
    return text;
}

std::string BaseName(const char* path) {
    if (!path) return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// "Tick(int) [clone .cold]" -> "Tick(int)": GCC's names for the parts it
// split off a function.
std::string WithoutCloneSuffix(const std::string& name) {
    const std::size_t clone = name.find(" [clone ");
    return clone == std::string::npos ? name : name.substr(0, clone);
}

// "ns::Class::Name" from the namespaces and classes around the declaration.
std::string QualifiedPlainName(Dwarf_Die* scope) {
    Dwarf_Die declaration = DwarfDeclarationOf(scope);
    const char* plain = dwarf_diename(&declaration);
    if (!plain) return "";
    std::string name = plain;
    Dwarf_Die* parents = nullptr;
    const int count = dwarf_getscopes_die(&declaration, &parents);
    for (int i = 1; i < count; ++i) {
        const int tag = dwarf_tag(&parents[i]);
        if (tag != DW_TAG_namespace && tag != DW_TAG_class_type && tag != DW_TAG_structure_type &&
            tag != DW_TAG_union_type)
            continue;
        const char* outer = dwarf_diename(&parents[i]);
        name = std::string(outer ? outer : "(anonymous namespace)") + "::" + name;
    }
    std::free(parents);
    return name;
}

// The function a subprogram or inlined-call DIE stands for, demangled from
// its linkage name (through the abstract origin or the declaration). GCC
// gives none to functions of internal linkage; those take the symbol's name
// when there is one for this very function, else their qualified plain name.
std::string ScopeFunctionName(Dwarf_Die* scope, const std::string& symbolName) {
    Dwarf_Attribute attribute;
    for (const unsigned name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
        if (dwarf_attr_integrate(scope, name, &attribute))
            if (const char* linkage = dwarf_formstring(&attribute)) return Demangle(linkage);
    }
    if (!symbolName.empty()) return symbolName;
    return QualifiedPlainName(scope);
}

bool IsFunctionScope(Dwarf_Die* scope) {
    const int tag = dwarf_tag(scope);
    return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine ||
           tag == DW_TAG_entry_point;
}

// Where an inlined call was written: its DW_AT_call_file and DW_AT_call_line.
void CallSite(Dwarf_Die* cu, Dwarf_Die* inlined, std::string* file, int* line) {
    Dwarf_Attribute attribute;
    Dwarf_Word value = 0;
    *line = 0;
    file->clear();
    if (dwarf_formudata(dwarf_attr(inlined, DW_AT_call_line, &attribute), &value) == 0)
        *line = static_cast<int>(value);
    Dwarf_Files* files = nullptr;
    size_t count = 0;
    if (dwarf_formudata(dwarf_attr(inlined, DW_AT_call_file, &attribute), &value) == 0 &&
        dwarf_getsrcfiles(cu, &files, &count) == 0 && value < count) {
        if (const char* name = dwarf_filesrc(files, value, nullptr, nullptr)) *file = name;
    }
}

}  // namespace

void AppendCodeFrames(Dwfl* dwfl, const BossImage& boss, std::uint64_t pc, bool isActivation,
                      std::vector<CodeFrame>* frames) {
    const Dwarf_Addr lookup = (isActivation || pc == 0) ? pc : pc - 1;
    CodeFrame frame;
    frame.pc = pc;
    frame.moduleAddress = pc;
    Dwfl_Module* module = dwfl_addrmodule(dwfl, lookup);
    if (!module) {
        frames->push_back(std::move(frame));
        return;
    }
    void** userdata = nullptr;
    Dwarf_Addr start = 0;
    const char* moduleName = dwfl_module_info(module, &userdata, &start, nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
    frame.inBoss = userdata && *userdata == &boss;
    frame.module = frame.inBoss ? boss.displayName : BaseName(moduleName);
    GElf_Addr elfBias = 0;
    frame.moduleAddress = dwfl_module_getelf(module, &elfBias) ? pc - elfBias : pc - start;

    GElf_Off symbolOffset = 0;
    GElf_Sym symbol;
    const char* symbolName = dwfl_module_addrinfo(module, lookup, &symbolOffset, &symbol, nullptr,
                                                  nullptr, nullptr);
    frame.function = Demangle(symbolName);
    if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
        int lineNumber = 0;
        if (const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr)) {
            frame.file = file;
            frame.line = lineNumber;
        }
    }

    Dwarf_Addr dwarfBias = 0;
    Dwarf_Die* cu = dwfl_module_addrdie(module, lookup, &dwarfBias);
    Dwarf_Die* scopes = nullptr;
    const int scopeCount = cu ? dwarf_getscopes(cu, lookup - dwarfBias, &scopes) : 0;
    // The innermost function scope at the pc, then the DIEs that contain it
    // in the tree. (dwarf_getscopes itself goes on from an inlined call into
    // the inlined function's own definition, which is not its caller.)
    Dwarf_Die* lineage = nullptr;
    int lineageCount = 0;
    for (int i = 0; i < scopeCount; ++i) {
        if (IsFunctionScope(&scopes[i])) {
            lineageCount = dwarf_getscopes_die(&scopes[i], &lineage);
            break;
        }
    }
    // The function scopes, innermost first, up to the one that is not an
    // inlined call: each inlined call is a frame of its own, placed at the
    // line where the next one out called it.
    std::vector<Dwarf_Die*> chain;
    for (int i = 0; i < lineageCount; ++i) {
        if (!IsFunctionScope(&lineage[i])) continue;
        chain.push_back(&lineage[i]);
        if (dwarf_tag(&lineage[i]) != DW_TAG_inlined_subroutine) break;
    }
    if (chain.empty()) {
        frames->push_back(std::move(frame));
    } else {
        std::string file = frame.file;
        int line = frame.line;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            CodeFrame level = frame;
            // DWARF names the whole function where the symbol table names
            // only a piece of it ("Sweep(Boss*) [clone .cold]"); the symbol
            // names only the outermost, physical function.
            const bool outermost = i + 1 == chain.size();
            level.function =
                ScopeFunctionName(chain[i], outermost ? WithoutCloneSuffix(frame.function) : "");
            if (level.function.empty() && outermost) level.function = frame.function;
            level.file = file;
            level.line = line;
            level.inlined = i + 1 < chain.size();
            if (level.inlined) CallSite(cu, chain[i], &file, &line);
            frames->push_back(std::move(level));
        }
    }
    std::free(lineage);
    std::free(scopes);
}
