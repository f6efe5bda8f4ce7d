// Reads a Windows program's PE headers on any system and checks what Windows reads at start:
//   test_windows_pe <program.exe> gui|console <manifest file>|-
// the subsystem (GUI: no console window; console: a console to write to) and the application
// manifest, resource 1 of type 24, byte for byte the given file ("-": no manifest at all).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::optional<Bytes> read_file(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian fields; out-of-range reads give nullopt rather than reading past the file.
struct Image {
    const Bytes &bytes;

    std::optional<std::uint32_t> u(std::size_t offset, int size) const
    {
        if (offset + size > bytes.size())
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | bytes[offset + i];
        return value;
    }
};

struct Pe {
    std::uint32_t subsystem = 0;
    std::optional<Bytes> manifest; // resource 24/1, any language
    std::string error;
};

Pe inspect(const Bytes &bytes)
{
    Pe pe;
    const Image image{bytes};
    const auto pe_offset = image.u(0x3c, 4);
    if (image.u(0, 2) != 0x5a4d || !pe_offset || image.u(*pe_offset, 4) != 0x4550) {
        pe.error = "not a PE file";
        return pe;
    }
    const std::size_t coff = *pe_offset + 4;
    const auto sections = image.u(coff + 2, 2);
    const auto optional_size = image.u(coff + 16, 2);
    const std::size_t optional_header = coff + 20;
    const auto magic = image.u(optional_header, 2);
    if (!sections || !optional_size || (magic != 0x10b && magic != 0x20b)) {
        pe.error = "damaged headers";
        return pe;
    }
    pe.subsystem = image.u(optional_header + 68, 2).value_or(0);
    const std::size_t directories = optional_header + (magic == 0x20b ? 112 : 96);
    const auto resource_rva = image.u(directories + 2 * 8, 4).value_or(0);
    if (resource_rva == 0)
        return pe;

    // Section table: RVA to file offset.
    const std::size_t table = optional_header + *optional_size;
    auto to_offset = [&](std::uint32_t rva) -> std::optional<std::size_t> {
        for (std::uint32_t i = 0; i < *sections; ++i) {
            const std::size_t s = table + i * 40;
            const auto size = image.u(s + 8, 4), address = image.u(s + 12, 4), raw = image.u(s + 20, 4);
            if (size && address && raw && rva >= *address && rva < *address + *size)
                return std::size_t(*raw) + (rva - *address);
        }
        return std::nullopt;
    };
    const auto root = to_offset(resource_rva);
    if (!root) {
        pe.error = "resource directory outside every section";
        return pe;
    }
    // A resource directory: named entries first, then ID entries, 8 bytes each.
    auto find_entry = [&](std::size_t directory, std::optional<std::uint32_t> id) -> std::optional<std::uint32_t> {
        const auto named = image.u(directory + 12, 2), ids = image.u(directory + 14, 2);
        if (!named || !ids)
            return std::nullopt;
        for (std::uint32_t i = 0; i < *named + *ids; ++i) {
            const std::size_t entry = directory + 16 + i * 8;
            const auto name = image.u(entry, 4), target = image.u(entry + 4, 4);
            if (name && target && (!id || (!(*name & 0x80000000u) && *name == *id)))
                return *target;
        }
        return std::nullopt;
    };
    const auto type = find_entry(*root, 24u);
    if (!type || !(*type & 0x80000000u))
        return pe;
    const auto name = find_entry(*root + (*type & 0x7fffffffu), 1u);
    if (!name || !(*name & 0x80000000u))
        return pe;
    const auto language = find_entry(*root + (*name & 0x7fffffffu), std::nullopt);
    if (!language || (*language & 0x80000000u))
        return pe;
    const std::size_t data_entry = *root + *language;
    const auto data_rva = image.u(data_entry, 4), data_size = image.u(data_entry + 4, 4);
    const auto data = data_rva ? to_offset(*data_rva) : std::nullopt;
    if (!data || !data_size || *data + *data_size > bytes.size()) {
        pe.error = "manifest resource outside the file";
        return pe;
    }
    pe.manifest = Bytes(bytes.begin() + std::ptrdiff_t(*data), bytes.begin() + std::ptrdiff_t(*data + *data_size));
    return pe;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || (std::strcmp(argv[2], "gui") != 0 && std::strcmp(argv[2], "console") != 0)) {
        std::fprintf(stderr, "usage: test_windows_pe <program.exe> gui|console <manifest file>|-\n");
        return 2;
    }
    int passed = 0;
    int failed = 0;
    auto check = [&](bool ok, const std::string &name, const std::string &detail) {
        ok ? ++passed : ++failed;
        std::printf(ok ? "PASS   : %s\n" : "FAIL!  : %s -- %s\n", name.c_str(), detail.c_str());
    };

    const auto program = read_file(argv[1]);
    if (!program) {
        std::printf("FAIL!  : %s cannot be read\n0 passed, 1 failed\n", argv[1]);
        return 1;
    }
    const Pe pe = inspect(*program);
    check(pe.error.empty(), "PE headers read", pe.error);

    const std::uint32_t wanted = std::strcmp(argv[2], "gui") == 0 ? 2 : 3;
    check(pe.subsystem == wanted, std::string(argv[2]) + " subsystem",
          "subsystem " + std::to_string(pe.subsystem) + ", expected " + std::to_string(wanted));

    if (std::strcmp(argv[3], "-") == 0) {
        check(!pe.manifest, "no manifest", "a manifest is embedded");
    } else {
        const auto manifest = read_file(argv[3]);
        check(manifest && pe.manifest && *pe.manifest == *manifest, "manifest embedded as resource 1",
              !pe.manifest ? "no manifest resource" : "it differs from " + std::string(argv[3]));
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
