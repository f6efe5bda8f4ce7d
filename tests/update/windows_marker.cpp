// A stand-in for the new program in the helper's Windows test: writes its working directory
// into the file "started" there.
#include <filesystem>
#include <fstream>

int main()
{
    std::ofstream("started") << std::filesystem::current_path().string() << "\n";
}
