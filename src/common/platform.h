#pragma once

// The two families of systems whose path, line-ending and file-name forms differ. Functions that
// depend on the platform take it as a parameter, so that tests check both forms on any system;
// the program passes `current`, chosen here and nowhere else.
namespace platform {

enum class Platform { Windows, Posix };

#ifdef _WIN32
constexpr Platform current = Platform::Windows;
#else
constexpr Platform current = Platform::Posix;
#endif

} // namespace platform
