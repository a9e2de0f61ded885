#pragma once

#include <stdexcept>

// A failure the user can fix (bad bundle, unknown parameter, unreadable file):
// reported on stderr with a non-zero exit, never as a crash.
struct HostError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
