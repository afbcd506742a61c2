// Reading an arm-none-eabi ELF image into the flash it programs.
#include <elf.h>

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "stm32f412_address_map.h"
#include "vmcu/image.h"

namespace vmcu {

namespace {

// Copies a T out of the file image, or returns false and leaves `out` untouched when it would run
// past the end. The size test subtracts from the file size rather than adding to `offset`, so a
// huge offset cannot wrap round and pass. The memcpy matters because a file offset need not be
// aligned for T.
template <typename T>
bool readAt(const std::vector<std::uint8_t>& file, std::uint64_t offset, T& out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

}  // namespace

// Returns null with `error` set when the headers or the segments are unusable. The symbol table
// comes last and is optional: trouble there only leaves names out, and the image still loads.
std::unique_ptr<FirmwareImage> FirmwareImage::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the image";
        return nullptr;
    }
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": cannot read the image";
        return nullptr;
    }
    Elf32_Ehdr eh{};
    if (!readAt(file, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
        error = path + ": not an ELF file (give the .elf of the chip build)";
        return nullptr;
    }
    if (eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_machine != EM_ARM ||
        eh.e_type != ET_EXEC) {
        error = path + ": not a 32-bit little-endian ARM executable";
        return nullptr;
    }
    auto image = std::unique_ptr<FirmwareImage>(new FirmwareImage);
    image->path_ = path;
    // Erased flash reads as 0xFF, so gaps between segments and the space after the last one look
    // unprogrammed.
    image->flash_.assign(stm32f412::kFlash.size, 0xFF);
    bool any = false;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf32_Phdr ph{};
        // The 64-bit sum keeps large header values from wrapping to a small offset that would pass
        // readAt's check.
        if (!readAt(file, std::uint64_t{eh.e_phoff} + std::uint64_t{i} * eh.e_phentsize, ph)) {
            error = path + ": truncated program header";
            return nullptr;
        }
        // A segment without file bytes, such as a .bss in RAM, has nothing to program and would
        // fail the flash range check below.
        if (ph.p_type != PT_LOAD || ph.p_filesz == 0) continue;
        // The physical address is used because initialised data is stored in flash but runs from
        // RAM. 0x0800C000 gives `at` = 0xC000. For an address below the flash the subtraction
        // wraps, so `at` means something only once contains() has passed, which the condition
        // below tests first.
        const std::uint32_t at = ph.p_paddr - stm32f412::kFlash.base;
        if (!stm32f412::kFlash.contains(ph.p_paddr) || ph.p_filesz > stm32f412::kFlash.size - at ||
            ph.p_offset > file.size() || ph.p_filesz > file.size() - ph.p_offset) {
            error = path + ": a loadable segment lies outside the flash (0x08000000, 512 KiB)";
            return nullptr;
        }
        std::memcpy(image->flash_.data() + at, file.data() + ph.p_offset, ph.p_filesz);
        any = true;
    }
    if (!any) {
        error = path + ": nothing to load into the flash";
        return nullptr;
    }
    // The symbol table, for measurements by function name.
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Elf32_Shdr sh{};
        if (!readAt(file, std::uint64_t{eh.e_shoff} + std::uint64_t{i} * eh.e_shentsize, sh)) break;
        if (sh.sh_type != SHT_SYMTAB || sh.sh_entsize != sizeof(Elf32_Sym)) continue;
        Elf32_Shdr strings{};
        if (!readAt(file, std::uint64_t{eh.e_shoff} + std::uint64_t{sh.sh_link} * eh.e_shentsize, strings))
            break;
        for (std::uint32_t off = 0; off + sizeof(Elf32_Sym) <= sh.sh_size; off += sizeof(Elf32_Sym)) {
            Elf32_Sym sym{};
            if (!readAt(file, std::uint64_t{sh.sh_offset} + off, sym)) break;
            const unsigned type = ELF32_ST_TYPE(sym.st_info);
            if ((type != STT_FUNC && type != STT_OBJECT) || sym.st_name >= strings.sh_size) continue;
            const std::uint64_t nameAt = std::uint64_t{strings.sh_offset} + sym.st_name;
            if (nameAt >= file.size()) continue;
            const char* name = reinterpret_cast<const char*>(file.data() + nameAt);
            const std::size_t room = file.size() - nameAt;
            // The length stops at the end of the file, so a name without its terminating zero is
            // not read beyond the buffer.
            const std::string mangled(name, strnlen(name, room));
            // Bit 0 of a function's symbol value marks Thumb state and is not part of the address:
            // 0x08000401 becomes 0x08000400.
            const Symbol symbol{sym.st_value & ~1u, sym.st_size};
            image->symbols_[mangled] = symbol;
            // C++ functions also by their demangled name ("UartCls::puts(char const*)") and by their plain
            // name ("UartCls::puts"), the first one seen.
            int status = 0;
            // Gives null for a name that is not a mangled one, so a C function such as main is
            // filed only under its own name. The result is allocated with malloc, hence the free
            // below, which accepts null.
            char* plain = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
            if (plain && status == 0) {
                std::string qualified(plain);
                image->symbols_.emplace(qualified, symbol);
                std::size_t open = qualified.find('(');
                // The parenthesis that opens the parameter list is wanted, not the one in
                // "(anonymous namespace)", which is 21 characters long. For "(anonymous
                // namespace)::Foo::bar(int)" the search skips position 0 and stops after "bar".
                while (open != std::string::npos && qualified.compare(open, 21, "(anonymous namespace)") == 0)
                    open = qualified.find('(', open + 21);
                // Without a parameter list `open` is npos and the whole name stays.
                qualified = qualified.substr(0, open);
                image->symbols_.emplace(qualified, symbol);
            }
            std::free(plain);
        }
    }
    return image;
}

// Accepts the mangled, the full demangled or the plain name. For overloads the plain name gives
// the one met first in the symbol table.
std::optional<FirmwareImage::Symbol> FirmwareImage::symbol(const std::string& name) const {
    auto it = symbols_.find(name);
    if (it == symbols_.end()) return std::nullopt;
    return it->second;
}

}  // namespace vmcu
