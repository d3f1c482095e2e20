/*
 * Clock readings and file removal, mapped onto the C++ steady clock and POSIX unlink, with no
 * state kept between calls.
 */
#include "winapi/System.h"

#include <chrono>
#include <unistd.h>

DWORD timeGetTime()
{
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<DWORD>(static_cast<std::uint64_t>(ms));
}

BOOL DeleteFile(const std::string& fileName) { return ::unlink(fileName.c_str()) == 0 ? TRUE : FALSE; }
