/*
 * Starts a child process with its stdout and stderr sent to two files, waits for it to end, and
 * reports whether it started, whether it crashed and its exit code. The Windows and POSIX paths
 * are separate. On Windows each argument is quoted for the C runtime, the joined line goes to
 * CreateProcessW, and the child inherits the two file handles. Elsewhere posix_spawnp opens the
 * files onto descriptors 1 and 2 in the child. fileAtPath maps build paths, adding Z: in front of
 * absolute Linux paths on Windows builds.
 */
#include "RunProgram.h"

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>

extern char** environ;
#endif

namespace hosttest
{
#if JUCE_WINDOWS
namespace
{
// Quoted so that the C runtime's parser gives the program this argument back.
juce::String quoted (const juce::String& argument)
{
    // An empty argument must be quoted as "" or it would vanish from the command line.
    if (argument.isNotEmpty() && ! argument.containsAnyOf (" \t\n\v\""))
        return argument;

    juce::String result ("\"");
    // Backslashes are held back and counted, because how many to write depends on whether a quote
    // follows them.
    int backslashes = 0;

    for (auto c : argument)
    {
        if (c == '\\')
        {
            ++backslashes;
            continue;
        }

        // Backslashes double only before a quote, which itself gets one.
        result << juce::String::repeatedString ("\\", c == '"' ? 2 * backslashes + 1 : backslashes) << juce::String::charToString (c);
        // Example: the characters a\"b become a\\\"b inside the outer quotes, that is 2·1+1 = 3
        // backslashes before the quote.
        backslashes = 0;
    }

    return result + juce::String::repeatedString ("\\", 2 * backslashes) + "\"";
}

HANDLE createInheritable (const juce::File& file)
{
    // bInheritHandle TRUE lets the child receive these handles when CreateProcessW is called with
    // inheritance on.
    SECURITY_ATTRIBUTES inherited { (DWORD) sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    return CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, FILE_SHARE_READ,
                        &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}
} // namespace

ProgramEnd runProgram (const juce::StringArray& commandLine, const juce::File& stdoutFile, const juce::File& stderrFile)
{
    ProgramEnd end;
    juce::StringArray arguments;

    for (const auto& argument : commandLine)
        arguments.add (quoted (argument));

    // Copied into a mutable wstring because CreateProcessW may write into its command-line buffer.
    std::wstring line (arguments.joinIntoString (" ").toWideCharPointer());
    const auto out = createInheritable (stdoutFile), err = createInheritable (stderrFile);

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process {};

    // If either file failed to open, no process is started and end.started stays false.
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE
        && CreateProcessW (nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process))
    {
        // Waits with no timeout, so a child that never ends blocks the test.
        WaitForSingleObject (process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess (process.hProcess, &code);
        CloseHandle (process.hThread);
        CloseHandle (process.hProcess);

        // An unhandled exception ends a process with its exception code, an
        // error NTSTATUS; the C runtime's abort() ends it with 3.
        end.started = true;
        end.crashed = code >= 0xC0000000u || code == 3;
        end.exitCode = end.crashed ? -1 : (int) code;
    }

    // The parent's copies of the file handles are closed whether or not the child ran.
    for (auto handle : { out, err })
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle (handle);

    return end;
}

// Wine shows the Linux root as drive Z:.
juce::File fileAtPath (const juce::String& path)
{
    return juce::File (path.startsWithChar ('/') ? "Z:" + path : path);
}
#else
ProgramEnd runProgram (const juce::StringArray& commandLine, const juce::File& stdoutFile, const juce::File& stderrFile)
{
    std::vector<std::string> strings;
    for (const auto& argument : commandLine)
        strings.push_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Descriptors 1 and 2 in the child are opened with truncation, so every run starts with empty
    // files.
    posix_spawn_file_actions_addopen (&actions, 1, stdoutFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, stderrFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    ProgramEnd end;
    pid_t pid = 0;
    // posix_spawnp searches PATH when argv[0] contains no slash; a nonzero return means nothing
    // ran.
    end.started = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);

    if (end.started)
    {
        int status = 0;
        waitpid (pid, &status, 0);
        // A child ended by a signal counts as crashed and has no exit code, so exitCode stays -1.
        end.crashed = WIFSIGNALED (status);
        end.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    return end;
}

juce::File fileAtPath (const juce::String& path)
{
    // On POSIX builds the path is used as given.
    return juce::File (path);
}
#endif
} // namespace hosttest
