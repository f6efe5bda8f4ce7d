#include "updater/updater.h"

#include <iostream>

// updater <installed-program> <new-program>
#ifdef _WIN32
int wmain(int argc, wchar_t *argv[])
#else
int main(int argc, char *argv[])
#endif
{
    std::vector<std::filesystem::path> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return updater::run(arguments, std::cout, std::cerr);
}
